// End-to-end checks of canpanel.exe through its windows, run under Wine or on Windows.
//
//   canpanel_gui_test missing-library  <canpanel.exe>
//   canpanel_gui_test missing-function <canpanel.exe> <stand-in Brenlo.dll without cpSetBusParam>
//   canpanel_gui_test no-card          <canpanel.exe> <Brenlo.dll> [screenshot.bmp]
//
// no-card saves Form1 as screenshot.bmp and the channel input box as screenshot.bmp.input.bmp.
// no-card expects a library that opens no channel: no card driver running. Exit code 0 when every
// check passed; each failed check is printed.
#include <windows.h>

#include <cstdio>
#include <string>

#include "gui_driver.h"
#include "resource.h"

namespace {

const char* const kTitle = "Tolvane VB DLL Demo";
const char* const kBox = "#32770";
int failures = 0;

void check(bool ok, const std::string& what) {
    if (!ok) {
        ++failures;
        std::printf("FAIL: %s\n", what.c_str());
    }
}

void checkText(HWND window, const std::string& expected, const std::string& what) {
    const bool ok = gui::waitForText(window, expected, 3000);
    check(ok, what + ": \"" + expected + "\" expected, \"" + gui::text(window) + "\" shown");
}

// Form1's controls as laid out, in twips from the client area's top left corner.
struct ExpectedControl {
    const char* name;
    int id;
    const char* className;
    const char* caption;
    int left, top, width, height;
};

const ExpectedControl kLayout[] = {
    {"Label9", IDC_LABEL9, "Static",
     "This VB program demonstrates accessing the Tolvane Device Driver directly.", 360, 180, 3435, 615},
    {"Command4", IDC_COMMAND4, "Button", "Select Channel", 4020, 240, 1455, 375},
    {"Command5", IDC_COMMAND5, "Button", "Disable Channel", 4020, 840, 1455, 375},
    {"Label1", IDC_LABEL1, "Static", nullptr, 360, 960, 2895, 255},
    {"Label4", IDC_LABEL4, "Static", "Label1", 360, 1320, 2895, 255},
    {"Command1", IDC_COMMAND1, "Button", "Send Message", 360, 1680, 1335, 375},
    {"Command2", IDC_COMMAND2, "Button", "Blink Comms LED", 2160, 1680, 1455, 375},
    {"Command3", IDC_COMMAND3, "Button", "Blink Error LED", 4020, 1680, 1455, 375},
    {"Label2", IDC_LABEL2, "Static", "Receive Counter:", 360, 2640, 1335, 255},
    {"lblRcvCounter", IDC_LBLRCVCOUNTER, "Static", "0", 1920, 2640, 735, 255},
    {"Label3", IDC_LABEL3, "Static", "Message Data:", 360, 3000, 1335, 255},
    {"lblMsg", IDC_LBLMSG, "Static", "CAN Msg", 360, 3360, 4335, 255},
    {"Label5", IDC_LABEL5, "Static", "BUS Error Counter", 360, 3900, 1455, 255},
    {"Label7", IDC_LABEL7, "Static", "Message Overrun Counter:", 2040, 3900, 2055, 255},
    {"Command6", IDC_COMMAND6, "Button", "Reset Counters", 4080, 4140, 1395, 375},
    {"Label6", IDC_LABEL6, "Static", "0", 360, 4200, 555, 255},
    {"Label8", IDC_LABEL8, "Static", "0", 2040, 4200, 735, 255},
};

const int kFocusOrder[] = {IDC_COMMAND1, IDC_COMMAND2, IDC_COMMAND3, IDC_COMMAND4, IDC_COMMAND5, IDC_COMMAND6};

int px(int twips) { return twips / 15; }

void checkFrame(HWND form) {
    RECT client;
    GetClientRect(form, &client);
    check(client.right == px(5820) && client.bottom == px(4770),
          "client area " + std::to_string(client.right) + "x" + std::to_string(client.bottom) +
              ", 388x318 expected");
    const LONG style = GetWindowLongA(form, GWL_STYLE);
    check((style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU), "title bar with a close box");
    check(!(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)), "no minimize or maximize box");
    check(!(style & WS_THICKFRAME), "fixed frame, not resizable");
}

void checkLayout(HWND form) {
    for (const ExpectedControl& expected : kLayout) {
        const std::string name = expected.name;
        HWND control = GetDlgItem(form, expected.id);
        check(control != nullptr, name + " exists");
        if (!control) continue;
        check(gui::className(control) == expected.className, name + " is a " + expected.className);
        if (expected.caption) checkText(control, expected.caption, name + " caption");
        RECT box;
        GetWindowRect(control, &box);
        MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&box), 2);
        char shown[96];
        std::snprintf(shown, sizeof shown, "(%ld,%ld %ldx%ld)", box.left, box.top, box.right - box.left,
                      box.bottom - box.top);
        check(box.left == px(expected.left) && box.top == px(expected.top) &&
                  box.right - box.left == px(expected.width) && box.bottom - box.top == px(expected.height),
              name + " rectangle " + shown);
        if (std::string(expected.className) == "Static") {
            const LONG style = GetWindowLongA(control, GWL_STYLE);
            check((style & SS_TYPEMASK) == SS_LEFT && !(style & (WS_BORDER | SS_SUNKEN)),
                  name + " left-aligned without border");
        }
    }
}

void checkFocus(const gui::Program& program, HWND form) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    const bool known = GetGUIThreadInfo(program.threadId(), &info);
    check(known && info.hwndFocus == GetDlgItem(form, IDC_COMMAND1), "Send Message has the focus at start");

    const int count = sizeof kFocusOrder / sizeof kFocusOrder[0];
    for (int i = 0; i < count; ++i) {
        HWND from = GetDlgItem(form, kFocusOrder[i]);
        HWND next = GetNextDlgTabItem(form, from, FALSE);
        check(GetDlgCtrlID(next) == kFocusOrder[(i + 1) % count],
              "Tab after control " + std::to_string(kFocusOrder[i]) + " goes to " +
                  std::to_string(kFocusOrder[(i + 1) % count]) + ", not " + std::to_string(GetDlgCtrlID(next)));
    }
}

// Presses a button that opens a message box, checks the box and closes it with OK.
void expectMessageBox(const gui::Program& program, HWND button, const char* title, const std::string& text) {
    gui::click(button);
    HWND box = gui::waitForVisibleWindow(program.processId(), kBox, title);
    check(box != nullptr, std::string("a box titled \"") + title + "\"");
    if (!box) return;
    check(gui::messageBoxText(box) == text, "box text \"" + gui::messageBoxText(box) + "\", \"" + text + "\" expected");
    gui::press(box, IDOK);
    check(gui::waitForClose(box), "the box closes on OK");
}

// Select Channel answered with reply (nullptr: Cancel); checks the box's prompt and default reply.
// With a screenshot path, the input box is saved there first.
void selectChannel(const gui::Program& program, HWND form, const char* defaultReply, const char* reply,
                   const std::string& screenshot = "") {
    gui::click(GetDlgItem(form, IDC_COMMAND4));
    HWND box = gui::waitForVisibleWindow(program.processId(), kBox, "Select Channel");
    check(box != nullptr, "the input box titled \"Select Channel\"");
    if (!box) return;
    check(gui::text(GetDlgItem(box, IDC_INPUT_PROMPT)) == "Enter Channel number:", "input box prompt");
    check(gui::text(GetDlgItem(box, IDC_INPUT_REPLY)) == defaultReply,
          std::string("default reply ") + defaultReply);
    if (!screenshot.empty()) check(gui::saveScreenshot(box, screenshot), "screenshot " + screenshot);
    if (reply) {
        SendMessageA(GetDlgItem(box, IDC_INPUT_REPLY), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(reply));
        gui::press(box, IDOK);
    } else {
        gui::press(box, IDCANCEL);
    }
    check(gui::waitForClose(box), "the input box closes");
}

int missingLibrary(const char* exe) {
    gui::Program program;
    if (!program.start(exe, "")) return 2;
    HWND box = gui::waitForVisibleWindow(program.processId(), kBox, "DLL Missing");
    check(box != nullptr, "the \"DLL Missing\" box");
    if (box) {
        check(gui::messageBoxText(box) == "Please copy the BRENLO.DLL into Windows directory.",
              "missing-library text: \"" + gui::messageBoxText(box) + "\"");
        HWND form = gui::waitForWindow(program.processId(), nullptr, kTitle, 0);
        check(!form || !IsWindowVisible(form), "Form1 is not shown");
        gui::press(box, IDOK);
    }
    DWORD code = 0;
    check(program.waitForExit(gui::kWaitMs, code), "the program ends after OK");
    return failures ? 1 : 0;
}

int missingFunction(const char* exe, const char* library) {
    gui::Program program;
    if (!program.start(exe, library)) return 2;
    HWND box = gui::waitForVisibleWindow(program.processId(), kBox, "canpanel");
    check(box != nullptr, "a box about the missing function");
    if (box) {
        check(gui::messageBoxText(box).find("cpSetBusParam") != std::string::npos,
              "the box names cpSetBusParam: \"" + gui::messageBoxText(box) + "\"");
        gui::press(box, IDOK);
    }
    DWORD code = 0;
    check(program.waitForExit(gui::kWaitMs, code), "the program ends after OK");
    return failures ? 1 : 0;
}

int noCard(const char* exe, const char* library, const char* screenshot) {
    gui::Program program;
    if (!program.start(exe, library)) return 2;
    HWND form = gui::waitForVisibleWindow(program.processId(), nullptr, kTitle);
    check(form != nullptr, "Form1 titled \"Tolvane VB DLL Demo\" is shown");
    if (!form) return 1;

    checkText(GetDlgItem(form, IDC_LABEL1), "Channels Available = 0", "Label1");
    checkFrame(form);
    checkLayout(form);
    checkFocus(program, form);
    if (screenshot) check(gui::saveScreenshot(form, screenshot), std::string("screenshot ") + screenshot);

    HWND label4 = GetDlgItem(form, IDC_LABEL4);
    HWND send = GetDlgItem(form, IDC_COMMAND1);
    expectMessageBox(program, send, "canpanel", "Error Sending Message to Channel 0");

    selectChannel(program, form, "0", nullptr, screenshot ? std::string(screenshot) + ".input.bmp" : "");
    checkText(label4, "Label1", "Label4 after Cancel");
    selectChannel(program, form, "0", "abc");
    HWND refusal = gui::waitForVisibleWindow(program.processId(), kBox, "Select Channel");
    check(refusal && gui::messageBoxText(refusal) == "The channel number must be a whole number from 0 to 255.",
          "a bad reply is refused with a message");
    if (refusal) {
        gui::press(refusal, IDOK);
        gui::waitForClose(refusal);
    }
    checkText(label4, "Label1", "Label4 after a bad reply");

    selectChannel(program, form, "0", "25");
    checkText(label4, "Operating on Channel: 25", "Label4 after channel 25");
    expectMessageBox(program, send, "canpanel", "Error Sending Message to Channel 25");
    selectChannel(program, form, "25", " 7 ");
    checkText(label4, "Operating on Channel: 7", "Label4 after channel 7");

    // The monitor runs on a channel that did not open: the counters read 0 and nothing arrives.
    Sleep(300);
    checkText(GetDlgItem(form, IDC_LABEL6), "0", "Label6");
    checkText(GetDlgItem(form, IDC_LABEL8), "0", "Label8");
    checkText(GetDlgItem(form, IDC_LBLRCVCOUNTER), "0", "lblRcvCounter");
    checkText(GetDlgItem(form, IDC_LBLMSG), "CAN Msg", "lblMsg");

    PostMessageA(form, WM_CLOSE, 0, 0);
    DWORD code = 1;
    check(program.waitForExit(gui::kWaitMs, code) && code == 0, "closing Form1 ends the program with 0");
    return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string scenario = argc > 2 ? argv[1] : "";
    if (scenario == "missing-library" && argc == 3) return missingLibrary(argv[2]);
    if (scenario == "missing-function" && argc == 4) return missingFunction(argv[2], argv[3]);
    if (scenario == "no-card" && (argc == 4 || argc == 5)) return noCard(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    std::fprintf(stderr,
                 "usage: canpanel_gui_test missing-library <canpanel.exe>\n"
                 "       canpanel_gui_test missing-function <canpanel.exe> <stand-in Brenlo.dll>\n"
                 "       canpanel_gui_test no-card <canpanel.exe> <Brenlo.dll> [screenshot.bmp]\n");
    return 2;
}
