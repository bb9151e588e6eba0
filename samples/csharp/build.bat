@echo off
rem Builds Sample.exe with the C# compiler of the .NET Framework or Visual Studio: run it in this
rem folder from a Developer Command Prompt, "build.bat" (64-bit) or "build.bat x86" (32-bit). The
rem program is built for that architecture and Brenlo.dll and BrenloReader.dll of the same one are
rem put beside it.
set ARCH=%1
if "%ARCH%"=="" set ARCH=x64
csc /nologo /warnaserror /platform:%ARCH% /out:Sample.exe Sample.cs ..\..\dotnet\Brenlo.cs ..\..\dotnet\BrenloReader.cs || exit /b 1
copy /y ..\..\%ARCH%\Brenlo.dll . >nul
copy /y ..\..\%ARCH%\BrenloReader.dll . >nul
