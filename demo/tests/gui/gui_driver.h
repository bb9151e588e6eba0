// Drives a running canpanel from another process: start it, find its windows and controls, read
// texts, click buttons, answer the modal boxes, save a screenshot. Waits poll with a deadline, so
// a missing window fails the check instead of hanging the test.
#pragma once

#include <windows.h>

#include <string>

namespace gui {

constexpr DWORD kWaitMs = 10000;

// A program started in a fresh folder of its own (with the given files copied beside it), so
// that nothing else in that folder is found by its library search.
class Program {
public:
    ~Program();
    // Copies exe and, when not empty, library into a new folder and starts exe there.
    bool start(const std::string& exe, const std::string& library);
    // Waits for the end of the program; false if it still runs after the wait.
    bool waitForExit(DWORD ms, DWORD& exitCode);
    DWORD threadId() const { return info_.dwThreadId; }
    DWORD processId() const { return info_.dwProcessId; }

private:
    PROCESS_INFORMATION info_ = {};
    std::string folder_;
};

// The program's top-level window of that class and title (either may be null), or null after the wait.
HWND waitForWindow(DWORD processId, const char* className, const char* title, DWORD ms = kWaitMs);
// Like waitForWindow, but only once the window is visible.
HWND waitForVisibleWindow(DWORD processId, const char* className, const char* title, DWORD ms = kWaitMs);
// Waits until the window is gone.
bool waitForClose(HWND window, DWORD ms = kWaitMs);

std::string text(HWND window);  // WM_GETTEXT, across processes
bool waitForText(HWND window, const std::string& expected, DWORD ms = kWaitMs);
std::string className(HWND window);

// Clicks without waiting for what the click opens (a modal box would block SendMessage).
void click(HWND button);
// Presses a dialog's or message box's button (IDOK, IDCANCEL).
void press(HWND dialog, int id);
// The text of a message box (its static control 0xFFFF).
std::string messageBoxText(HWND box);

// The window as it is on the screen, as a PNG file.
bool saveScreenshot(HWND window, const std::string& path);

}  // namespace gui
