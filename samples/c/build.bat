@echo off
rem Builds brenlo_sample.exe with Microsoft Visual C++: run it in this folder from a Developer
rem Command Prompt of the architecture you build for, "build.bat" (x64) or "build.bat x86".
set ARCH=%1
if "%ARCH%"=="" set ARCH=x64
cl /nologo /W3 /O2 /I..\..\include brenlo_sample.c ..\..\%ARCH%\Brenlo.lib || exit /b 1
rem The program finds the DLL beside itself.
copy /y ..\..\%ARCH%\Brenlo.dll . >nul
