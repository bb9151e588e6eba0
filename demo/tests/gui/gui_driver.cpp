/*
 * Runs a program from a temporary folder and works its windows from another process. Program owns
 * the process handles and that folder, and its process id is what the window searches filter on.
 * Those searches, like the waits for a text or a close, look every 10 ms until a deadline. Clicks
 * and presses are posted, so they return before the target has handled them; a caller then waits
 * for the resulting window, text or exit. Screenshots are read from the screen and handed to
 * writePng.
 */
#include "gui_driver.h"

#include <cstdio>
#include <vector>

#include "png_writer.h"

namespace gui {

namespace {

std::string folderOf(const std::string& path) {
    const auto cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

std::string fileNameOf(const std::string& path) {
    const auto cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

struct WindowQuery {
    DWORD processId;
    const char* className;
    const char* title;
    bool visibleOnly;
    HWND found;
};

// Returning TRUE goes on to the next window and FALSE ends the enumeration at the first match. The
// owner is compared first, so that text(), which can wait up to two seconds for a hung window, is
// sent only to windows of the wanted process.
BOOL CALLBACK matchWindow(HWND window, LPARAM lParam) {
    auto* query = reinterpret_cast<WindowQuery*>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != query->processId) return TRUE;
    if (query->className && className(window) != query->className) return TRUE;
    if (query->title && text(window) != query->title) return TRUE;
    if (query->visibleOnly && !IsWindowVisible(window)) return TRUE;
    query->found = window;
    return FALSE;
}

// Looks at least once, even with ms at 0. The unsigned subtraction stays right when the tick count
// wraps: from 0xFFFFFFF0 to 0x10 gives 32 ms.
HWND pollWindow(DWORD processId, const char* className, const char* title, bool visibleOnly, DWORD ms) {
    const DWORD start = GetTickCount();
    do {
        WindowQuery query{processId, className, title, visibleOnly, nullptr};
        // The result is ignored because EnumWindows also returns FALSE when the callback stops it;
        // query.found alone tells whether a window matched.
        EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&query));
        if (query.found) return query.found;
        Sleep(10);
    } while (GetTickCount() - start < ms);
    return nullptr;
}

}  // namespace

// The process has to be gone before the folder is emptied, since Windows does not delete the file
// of a running program. TerminateProcess only begins the end, hence the wait after it.
Program::~Program() {
    if (info_.hProcess) {
        DWORD code = 0;
        if (GetExitCodeProcess(info_.hProcess, &code) && code == STILL_ACTIVE) TerminateProcess(info_.hProcess, 99);
        WaitForSingleObject(info_.hProcess, kWaitMs);
        CloseHandle(info_.hProcess);
        CloseHandle(info_.hThread);
    }
    if (!folder_.empty()) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder_ + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                // The search also yields "." and "..", for which DeleteFileA merely fails.
                // Subfolders are not descended into, and one left behind keeps RemoveDirectoryA
                // from succeeding.
                DeleteFileA((folder_ + "\\" + found.cFileName).c_str());
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        RemoveDirectoryA(folder_.c_str());
    }
}

bool Program::start(const std::string& exe, const std::string& library) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The name depends only on the calling process's id, so two Programs alive in one process
    // would collide and the second start fails.
    folder_ = std::string(temp) + "canpanel_gui_" + std::to_string(GetCurrentProcessId());
    if (!CreateDirectoryA(folder_.c_str(), nullptr)) {
        std::fprintf(stderr, "cannot create %s\n", folder_.c_str());
        // Forgetting the name keeps the destructor from emptying a folder that this object did not
        // create. After the later failures it stays set, so that partial copies are removed.
        folder_.clear();
        return false;
    }
    const std::string copy = folder_ + "\\" + fileNameOf(exe);
    if (!CopyFileA(exe.c_str(), copy.c_str(), TRUE) ||
        (!library.empty() &&
         !CopyFileA(library.c_str(), (folder_ + "\\" + fileNameOf(library)).c_str(), TRUE))) {
        std::fprintf(stderr, "cannot copy the program files into %s\n", folder_.c_str());
        return false;
    }
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // CreateProcessA takes a writable command line, so the path goes into a buffer of its own with
    // a terminating zero.
    std::vector<char> commandLine(copy.begin(), copy.end());
    commandLine.push_back('\0');
    if (!CreateProcessA(copy.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folderOf(copy).c_str(), &startup, &info_)) {
        std::fprintf(stderr, "cannot start %s: error %lu\n", copy.c_str(), GetLastError());
        return false;
    }
    return true;
}

// On a timeout exitCode is left untouched.
bool Program::waitForExit(DWORD ms, DWORD& exitCode) {
    if (WaitForSingleObject(info_.hProcess, ms) != WAIT_OBJECT_0) return false;
    return GetExitCodeProcess(info_.hProcess, &exitCode) != 0;
}

HWND waitForWindow(DWORD processId, const char* className, const char* title, DWORD ms) {
    return pollWindow(processId, className, title, false, ms);
}

HWND waitForVisibleWindow(DWORD processId, const char* className, const char* title, DWORD ms) {
    return pollWindow(processId, className, title, true, ms);
}

// The window is checked before the deadline, so one already gone gives true even with ms at 0.
bool waitForClose(HWND window, DWORD ms) {
    const DWORD start = GetTickCount();
    while (IsWindow(window)) {
        if (GetTickCount() - start >= ms) return false;
        Sleep(10);
    }
    return true;
}

// Gives at most 1023 characters, as the buffer also holds the terminating zero. A window that does
// not answer yields a placeholder instead of an error, so waitForText simply tries again.
std::string text(HWND window) {
    char buffer[1024] = {};
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer),
                             SMTO_ABORTIFHUNG, 2000, &copied)) {
        return "<no answer>";
    }
    return std::string(buffer, copied);
}

bool waitForText(HWND window, const std::string& expected, DWORD ms) {
    const DWORD start = GetTickCount();
    while (text(window) != expected) {
        if (GetTickCount() - start >= ms) return false;
        Sleep(10);
    }
    return true;
}

std::string className(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

void click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

// BN_CLICKED is 0, so for IDOK the first message parameter is just 1; the second carries the
// button's handle, as in a real click notification.
void press(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::string messageBoxText(HWND box) { return text(GetDlgItem(box, 0xFFFF)); }

// Copies screen pixels, so whatever covers the window is in the picture too.
bool saveScreenshot(HWND window, const std::string& path) {
    RECT frame;
    if (!GetWindowRect(window, &frame)) return false;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // Rows of a 24-bit bitmap are padded to a multiple of 4 bytes: width 5 needs 15 bytes and gets
    // 16, width 4 needs exactly 12.
    const int stride = (width * 3 + 3) & ~3;

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context, so it is taken out
    // first.
    SelectObject(memory, previous);

    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = -height;  // top row first
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(stride) * height);
    // At 24 bits there is no colour table, so the bare header can stand for a BITMAPINFO. The
    // result is the number of rows read, and fewer than height counts as failure.
    const bool read = GetDIBits(memory, bitmap, 0, height, pixels.data(),
                                reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS) == height;
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!read) return false;

    // The bitmap's rows are padded and its pixels blue, green, red.
    std::vector<unsigned char> rgb;
    rgb.reserve(static_cast<std::size_t>(width) * 3 * height);
    for (int y = 0; y < height; ++y) {
        const unsigned char* pixel = pixels.data() + static_cast<std::size_t>(stride) * y;
        for (int x = 0; x < width; ++x, pixel += 3) rgb.insert(rgb.end(), {pixel[2], pixel[1], pixel[0]});
    }
    return writePng(path, width, height, rgb);
}

}  // namespace gui
