// End-to-end checks of canpanel.exe through its windows, run under Wine against the virtual card
// (its control device \\.\TLVCTL must open). Each scenario first sets the card to its defaults
// (or given devices), then starts canpanel from a fresh folder with only the given library beside it.
//
//   canpanel_gui_test missing-library  <canpanel.exe>
//   canpanel_gui_test missing-function <canpanel.exe> <stand-in Brenlo.dll without cpSetBusParam>
//   canpanel_gui_test no-card          <canpanel.exe> <Brenlo.dll>   (every device absent)
//   canpanel_gui_test startup          <canpanel.exe> <Brenlo.dll> [screenshot.png of Form1]
//   canpanel_gui_test devices-2-5      <canpanel.exe> <Brenlo.dll>
//   canpanel_gui_test send             <canpanel.exe> <Brenlo.dll>
//   canpanel_gui_test receive          <canpanel.exe> <Brenlo.dll>
//   canpanel_gui_test reset-counters   <canpanel.exe> <Brenlo.dll>
//   canpanel_gui_test play             <canpanel.exe> <Brenlo.dll>
//
// Exit code 0 when every check passed; each failed check is printed.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "card_control.h"
#include "card_defaults.h"
#include "gui_driver.h"
#include "panel_texts.h"
#include "resource.h"
#include "tlvctl.h"
#include "win32_transport.h"

namespace {

const char* const kTitle = panel_texts::kWindowTitle;
const char* const kAppTitle = panel_texts::kAppTitle;  // the title of canpanel's own message boxes
// "#32770" is the window class Windows gives to dialog boxes, message boxes included, so searches
// by this class also need a title to tell one box from another.
const char* const kBox = "#32770";
// Long enough for start-up (the library waits about 350 ms after setting the bus parameters) and
// a few 100 ms ticks on a loaded machine.
const DWORD kTickWaitMs = 5000;
const std::uint32_t kDefaultDevices = tlv::kDefaultPresentDevices;
// Raised by check and turned into the exit code by result. A failed check does not stop the
// scenario, so one run can report several failures.
int failures = 0;

void check(bool ok, const std::string& what) {
    if (!ok) {
        ++failures;
        std::printf("FAIL: %s\n", what.c_str());
    }
}

void checkText(HWND window, const std::string& expected, const std::string& what) {
    // Waits for the text to appear, since the panel runs in another process and updates its labels
    // in its own time. The text in the failure message is read again after the wait, so it is what
    // the window shows at that moment.
    const bool ok = gui::waitForText(window, expected, kTickWaitMs);
    check(ok, what + ": \"" + expected + "\" expected, \"" + gui::text(window) + "\" shown");
}

// Form1's controls as laid out, in twips from the client area's top left corner.
struct ExpectedControl {
    // Used only in the printed messages; the control itself is found by id.
    const char* name;
    int id;
    const char* className;
    // nullptr leaves the caption unchecked, as for Label1, whose text depends on the number of
    // channels and is checked by startPanel.
    const char* caption;
    int left, top, width, height;
};

// Label4's caption "Label1" holds only until a channel has been selected, so this table fits a
// panel on which start-up left that label alone, as in noCard.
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

// The Tab order as a ring: after the last entry, Tab is expected to return to the first.
const int kFocusOrder[] = {IDC_COMMAND1, IDC_COMMAND2, IDC_COMMAND3, IDC_COMMAND4, IDC_COMMAND5, IDC_COMMAND6};

// A twip is 1/1440 inch, so at 96 dpi one pixel is 15 twips. The sizes in use are multiples of 15
// and divide without rounding: 5820 becomes 388 and 4770 becomes 318.
int px(int twips) { return twips / 15; }

void checkFrame(HWND form) {
    RECT client;
    GetClientRect(form, &client);
    // A client rectangle starts at 0,0, so right and bottom are its width and height.
    check(client.right == px(5820) && client.bottom == px(4770),
          "client area " + std::to_string(client.right) + "x" + std::to_string(client.bottom) +
              ", 388x318 expected");
    const LONG style = GetWindowLongA(form, GWL_STYLE);
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. Comparing with the whole mask
    // keeps a window that has only a border from passing.
    check((style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU), "title bar with a close box");
    check(!(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)), "no minimize or maximize box");
    check(!(style & WS_THICKFRAME), "fixed frame, not resizable");
}

void checkLayout(HWND form) {
    for (const ExpectedControl& expected : kLayout) {
        const std::string name = expected.name;
        HWND control = GetDlgItem(form, expected.id);
        check(control != nullptr, name + " exists");
        // Without a window handle the remaining checks have nothing to measure, so the loop goes
        // on with the next control.
        if (!control) continue;
        check(gui::className(control) == expected.className, name + " is a " + expected.className);
        if (expected.caption) checkText(control, expected.caption, name + " caption");
        RECT box;
        GetWindowRect(control, &box);
        // GetWindowRect gives screen coordinates. Mapping the rectangle as two points, top left
        // and bottom right, makes them relative to the form's client area, which is how kLayout
        // states them.
        MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&box), 2);
        char shown[96];
        std::snprintf(shown, sizeof shown, "(%ld,%ld %ldx%ld)", box.left, box.top, box.right - box.left,
                      box.bottom - box.top);
        check(box.left == px(expected.left) && box.top == px(expected.top) &&
                  box.right - box.left == px(expected.width) && box.bottom - box.top == px(expected.height),
              name + " rectangle " + shown);
        // Only labels are tested for alignment and border; the buttons skip this.
        if (std::string(expected.className) == "Static") {
            const LONG style = GetWindowLongA(control, GWL_STYLE);
            // SS_LEFT is 0, so it cannot be tested as a bit: the type field is masked out and
            // compared as a whole.
            check((style & SS_TYPEMASK) == SS_LEFT && !(style & (WS_BORDER | SS_SUNKEN)),
                  name + " left-aligned without border");
        }
    }
}

void checkFocus(const gui::Program& program, HWND form) {
    GUITHREADINFO info = {};
    // GetGUIThreadInfo fails unless cbSize holds the size of the structure.
    info.cbSize = sizeof info;
    // GetFocus reports only the calling thread's focus, so the focus in the panel's process is
    // asked for by thread id.
    const bool known = GetGUIThreadInfo(program.threadId(), &info);
    check(known && info.hwndFocus == GetDlgItem(form, IDC_COMMAND1), "Send Message has the focus at start");

    const int count = sizeof kFocusOrder / sizeof kFocusOrder[0];
    for (int i = 0; i < count; ++i) {
        HWND from = GetDlgItem(form, kFocusOrder[i]);
        // Asks the dialog manager for the next tab stop instead of sending Tab keys, so the focus
        // does not move. For i = 5 the expected control is (5 + 1) % 6 = 0, Send Message again.
        HWND next = GetNextDlgTabItem(form, from, FALSE);
        check(GetDlgCtrlID(next) == kFocusOrder[(i + 1) % count],
              "Tab after control " + std::to_string(kFocusOrder[i]) + " goes to " +
                  std::to_string(kFocusOrder[(i + 1) % count]) + ", not " + std::to_string(GetDlgCtrlID(next)));
    }
}

// Presses a button that opens a message box, checks the box and closes it with OK.
void expectMessageBox(const gui::Program& program, HWND button, const char* title, const std::string& text) {
    // The click must come back while the box is still open, because this same thread goes on to
    // find, read and close it.
    gui::click(button);
    HWND box = gui::waitForVisibleWindow(program.processId(), kBox, title);
    check(box != nullptr, std::string("a box titled \"") + title + "\"");
    if (!box) return;
    check(gui::messageBoxText(box) == text, "box text \"" + gui::messageBoxText(box) + "\", \"" + text + "\" expected");
    gui::press(box, IDOK);
    // Waiting for the box to go keeps a later search for the same class and title from finding
    // this one again.
    check(gui::waitForClose(box), "the box closes on OK");
}

// Select Channel answered with reply (nullptr: Cancel); checks the box's prompt and default reply.
void selectChannel(const gui::Program& program, HWND form, const char* defaultReply, const char* reply) {
    gui::click(GetDlgItem(form, IDC_COMMAND4));
    HWND box = gui::waitForVisibleWindow(program.processId(), kBox, "Select Channel");
    check(box != nullptr, "the input box titled \"Select Channel\"");
    if (!box) return;
    check(gui::text(GetDlgItem(box, IDC_INPUT_PROMPT)) == "Enter Channel number:", "input box prompt");
    // The default reply is the channel in use, so this also shows whether an earlier selection
    // took effect: noCard expects "25" after choosing 25.
    check(gui::text(GetDlgItem(box, IDC_INPUT_REPLY)) == defaultReply,
          std::string("default reply ") + defaultReply);
    if (reply) {
        // WM_SETTEXT replaces the whole default reply instead of adding to it, and Windows carries
        // its string over to the other process.
        SendMessageA(GetDlgItem(box, IDC_INPUT_REPLY), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(reply));
        gui::press(box, IDOK);
    } else {
        // The default reply stays in the box, so Cancel is tested with text that OK would have
        // accepted.
        gui::press(box, IDCANCEL);
    }
    check(gui::waitForClose(box), "the input box closes");
}

// The virtual card, reset to its defaults and then given the devices present.
tlv::CardControl* openCard(std::uint32_t presentDevices) {
    // The transport and card live until the program ends, so the pointer handed out stays valid
    // for the whole scenario. The device is opened once, and opened stays false after a failure,
    // so another call would try again.
    static tlv::Win32Transport transport;
    static tlv::CardControl card(transport);
    static bool opened = false;
    if (!opened && !transport.open()) {
        // This failure is printed but not counted in failures; callers see the null pointer and
        // return 1 themselves.
        std::printf("FAIL: the card's control device does not open, error %lu\n",
                    static_cast<unsigned long>(transport.lastError()));
        return nullptr;
    }
    opened = true;
    // The reset comes first so that nothing from an earlier scenario remains. The device mask is
    // then sent only when it differs from the defaults the reset has just restored.
    if (!card.resetToDefaults() ||
        (presentDevices != kDefaultDevices && !card.setPresentDevices(presentDevices))) {
        std::printf("FAIL: the card does not take its settings\n");
        return nullptr;
    }
    return &card;
}

// Starts canpanel with the library beside it and waits until start-up has set Label1 and Label4.
HWND startPanel(gui::Program& program, const char* exe, const char* library, const std::string& label1,
                const std::string& label4) {
    // A program that does not start gives nullptr here, and the callers end the scenario with 1.
    if (!program.start(exe, library)) return nullptr;
    HWND form = gui::waitForVisibleWindow(program.processId(), nullptr, kTitle);
    check(form != nullptr, std::string("Form1 titled \"") + kTitle + "\" is shown");
    if (!form) return nullptr;
    // Both labels are waited for, because the form can be visible before start-up has filled them
    // in.
    checkText(GetDlgItem(form, IDC_LABEL1), label1, "Label1");
    checkText(GetDlgItem(form, IDC_LABEL4), label4, "Label4");
    return form;
}

// The card at its defaults, and canpanel started on it operating on channel 0 of 2.
HWND startOnDefaultCard(gui::Program& program, const char* exe, const char* library, tlv::CardControl*& card) {
    // The card has to be set before the program starts, since start-up counts the channels it can
    // open. The pointer goes back through card so that the scenario can drive the card while the
    // panel runs.
    card = openCard(kDefaultDevices);
    if (!card) return nullptr;
    return startPanel(program, exe, library, "Channels Available = 2", "Operating on Channel: 0");
}

void closePanel(gui::Program& program, HWND form) {
    // Posted, not sent, so this call does not wait for the form to handle the close; the wait for
    // the process follows.
    PostMessageA(form, WM_CLOSE, 0, 0);
    // Starts at 1 so that a code that was never filled in does not read as success.
    DWORD code = 1;
    check(program.waitForExit(gui::kWaitMs, code) && code == 0, "closing Form1 ends the program with 0");
}

// Any number of failures becomes 1, so a large count cannot spill into other exit codes. 2 is left
// for wrong usage and for a program that does not start in the missing-library and
// missing-function scenarios.
int result() { return failures ? 1 : 0; }

// Works without the card, because the program is expected to stop at the message before it uses a
// library.
int missingLibrary(const char* exe) {
    gui::Program program;
    if (!program.start(exe, "")) return 2;
    HWND box = gui::waitForVisibleWindow(program.processId(), kBox, "DLL Missing");
    check(box != nullptr, "the \"DLL Missing\" box");
    if (box) {
        check(gui::messageBoxText(box) == "Please copy the BRENLO.DLL into Windows directory.",
              "missing-library text: \"" + gui::messageBoxText(box) + "\"");
        // Looks with a wait of 0 while the box is still open. A form that exists but is hidden
        // passes as well as no form at all.
        HWND form = gui::waitForWindow(program.processId(), nullptr, kTitle, 0);
        check(!form || !IsWindowVisible(form), "Form1 is not shown");
        gui::press(box, IDOK);
    }
    DWORD code = 0;
    // Only the end of the process is checked; the exit code is fetched but not compared.
    check(program.waitForExit(gui::kWaitMs, code), "the program ends after OK");
    return result();
}

int missingFunction(const char* exe, const char* library) {
    gui::Program program;
    if (!program.start(exe, library)) return 2;
    HWND box = gui::waitForVisibleWindow(program.processId(), kBox, kAppTitle);
    check(box != nullptr, "a box about the missing function");
    if (box) {
        // Only the function's name is looked for, so the rest of the wording may change without
        // failing the test.
        check(gui::messageBoxText(box).find("cpSetBusParam") != std::string::npos,
              "the box names cpSetBusParam: \"" + gui::messageBoxText(box) + "\"");
        gui::press(box, IDOK);
    }
    DWORD code = 0;
    check(program.waitForExit(gui::kWaitMs, code), "the program ends after OK");
    return result();
}

// No device present: the window, its controls and channel selection, on channels that never open.
int noCard(const char* exe, const char* library) {
    // A mask of 0 has no device bit set, so no channel can open.
    if (!openCard(0)) return 1;
    gui::Program program;
    HWND form = startPanel(program, exe, library, "Channels Available = 0", "Label1");
    if (!form) return 1;
    // These three run before the first click: kLayout expects Label4 to read "Label1" still, and
    // checkFocus expects the focus where start-up left it. Selecting a channel first would change
    // the label.
    checkFrame(form);
    checkLayout(form);
    checkFocus(program, form);

    HWND label4 = GetDlgItem(form, IDC_LABEL4);
    HWND send = GetDlgItem(form, IDC_COMMAND1);
    expectMessageBox(program, send, kAppTitle, "Error Sending Message to Channel 0");

    // Cancel must leave the channel at 0, which the default reply of the next selection confirms.
    selectChannel(program, form, "0", nullptr);
    checkText(label4, "Label1", "Label4 after Cancel");
    selectChannel(program, form, "0", "abc");
    // The refusal has the same class and title as the input box. selectChannel has already waited
    // for that box to close, so this search is meant to find the new one.
    HWND refusal = gui::waitForVisibleWindow(program.processId(), kBox, "Select Channel");
    check(refusal && gui::messageBoxText(refusal) == "The channel number must be a whole number from 0 to 255.",
          "a bad reply is refused with a message");
    if (refusal) {
        gui::press(refusal, IDOK);
        // The refusal has to be gone before the next selectChannel looks for a box with the same
        // title.
        gui::waitForClose(refusal);
    }
    checkText(label4, "Label1", "Label4 after a bad reply");

    selectChannel(program, form, "0", "25");
    checkText(label4, "Operating on Channel: 25", "Label4 after channel 25");
    // The channel number in the error text shows that sending uses the newly selected channel and
    // not only that the label changed.
    expectMessageBox(program, send, kAppTitle, "Error Sending Message to Channel 25");
    // Blanks around the number are accepted: " 7 " selects channel 7.
    selectChannel(program, form, "25", " 7 ");
    checkText(label4, "Operating on Channel: 7", "Label4 after channel 7");

    // The monitor runs on a channel that did not open: the counters read 0 and nothing arrives.
    Sleep(300);
    // checkText returns as soon as the text matches, and these labels already hold their starting
    // values. Without the pause before it, the check could pass before the monitor had ticked at
    // all.
    checkText(GetDlgItem(form, IDC_LABEL6), "0", "Label6");
    checkText(GetDlgItem(form, IDC_LABEL8), "0", "Label8");
    checkText(GetDlgItem(form, IDC_LBLRCVCOUNTER), "0", "lblRcvCounter");
    checkText(GetDlgItem(form, IDC_LBLMSG), "CAN Msg", "lblMsg");
    closePanel(program, form);
    return result();
}

// Start-up with channels present: the count shown, and which devices start-up put on the bus
// (channel 0 with timing 3/28 and open filters, when it opened).
struct StartupCase {
    // Matched against the first command-line argument in main, so it must equal the name given in
    // the usage text.
    const char* scenario;
    // Bit n stands for device n: 1u << 2 | 1u << 5 is 4 + 32 = 36, devices 2 and 5.
    std::uint32_t presentDevices;
    const char* label1;
    std::uint32_t devicesOnBus;
};

const StartupCase kStartupCases[] = {
    {"startup", kDefaultDevices, "Channels Available = 2", 0x1},
    // The count says how many opened, not which: channel 0 is still the one configured, and it
    // did not open.
    {"devices-2-5", 1u << 2 | 1u << 5, "Channels Available = 2", 0x0},
};

int startup(const StartupCase& startupCase, const char* exe, const char* library, const char* screenshot) {
    tlv::CardControl* card = openCard(startupCase.presentDevices);
    if (!card) return 1;
    gui::Program program;
    HWND form = startPanel(program, exe, library, startupCase.label1, "Operating on Channel: 0");
    if (!form) return 1;
    // Taken before the other checks and only if a path was given, so it shows the form as start-up
    // left it.
    if (screenshot) check(gui::saveScreenshot(form, screenshot), std::string("screenshot ") + screenshot);

    std::uint32_t onBus = 0;
    // Asks the card about each device in turn and collects those on the bus in a mask. Comparing
    // the whole mask also catches a device that should have been left alone.
    for (unsigned device = 0; device < brenlo::kDeviceCount; ++device) {
        tlv::CtlDeviceStateRecord state{};
        check(card->deviceState(device, state), "state of device " + std::to_string(device));
        // The state starts zeroed, so a device that is off the bus, or whose query left it
        // unfilled, is passed over. For devices-2-5 the expected mask is 0, and no timing or
        // filter is checked.
        if (!state.onBus) continue;
        onBus |= 1u << device;
        check(state.timing0 == 3 && state.timing1 == 28, "device " + std::to_string(device) + " has timing 3/28");
        // Code 0 and mask 2047 reach the card as the filter words 0 and 0xFFFF: every identifier passes.
        check(state.code1 == 0 && state.mask1 == 0xFFFF && state.code2 == 0 && state.mask2 == 0xFFFF,
              "device " + std::to_string(device) + " has both filters open");
    }
    check(onBus == startupCase.devicesOnBus, "devices on the bus: mask " + std::to_string(onBus) + ", " +
                                                 std::to_string(startupCase.devicesOnBus) + " expected");
    closePanel(program, form);
    return result();
}

// Send Message twice: two frames from device 0 on the bus, each identifier 0x780 with 0A 3C 0B.
int sendMessages(const char* exe, const char* library) {
    gui::Program program;
    tlv::CardControl* card = nullptr;
    HWND form = startOnDefaultCard(program, exe, library, card);
    if (!form) return 1;
    tlv::CtlCardStateRecord state{};
    // Read before the clicks: busLogNextSeq marks where the bus log stands now, so entries logged
    // earlier are not counted as sent frames.
    check(card->cardState(state), "card state");

    HWND button = GetDlgItem(form, IDC_COMMAND1);
    gui::click(button);
    gui::click(button);
    std::vector<tlv::BusLogEntryRecord> frames;
    const DWORD start = GetTickCount();
    // The unsigned difference stays right even when GetTickCount wraps around to 0 between the two
    // readings.
    while (frames.size() < 2 && GetTickCount() - start < kTickWaitMs) {
        tlv::LogRead<tlv::BusLogEntryRecord> read;
        // A failed read ends the wait; the frame count check below then reports how many had
        // arrived.
        if (!card->readAllBusLog(state.busLogNextSeq, read)) break;
        // Each pass reads again from the same sequence number and replaces the list, so a frame
        // seen in two passes is not counted twice.
        frames = read.entries;
        Sleep(20);
    }
    check(frames.size() == 2, std::to_string(frames.size()) + " frames on the bus, 2 expected");
    for (const tlv::BusLogEntryRecord& frame : frames) {
        // In decimal this is identifier 1920 with data 10 60 11, the form in which the panel shows
        // received frames.
        check(frame.origin == 0 && frame.identifier == 0x780 && frame.length == 3 && frame.data[0] == 0x0A &&
                  frame.data[1] == 0x3C && frame.data[2] == 0x0B,
              "frame from origin " + std::to_string(frame.origin) + " identifier " +
                  std::to_string(frame.identifier) + " length " + std::to_string(frame.length) +
                  ": origin 0, identifier 1920, length 3, data 0A 3C 0B expected");
    }
    // Waits only 200 ms, because here the good result is that nothing appears and a longer wait
    // would be spent on every passing run.
    check(gui::waitForVisibleWindow(program.processId(), kBox, nullptr, 200) == nullptr,
          "no message box after a send that worked");
    closePanel(program, form);
    return result();
}

// Frames from a remote node at the demo's bit timing, and what the monitor shows after them.
struct ReceiveStep {
    std::vector<tlv::CtlRemoteFrameRecord> frames;  // sent together, at 125 kbit/s
    // The count runs on from step to step: 1, 2, 3, and then 6 after a step of three frames.
    const char* count;                     // lblRcvCounter afterwards
    const char* shown;                     // lblMsg afterwards: the last frame
};

// The identifier is shown as a signed 32-bit number: 0x800007FF is 2147485695, and minus
// 4294967296 that gives -2147481601. Bytes beyond the frame's length are shown as 0, and the text
// ends with a blank that belongs to the expected string.
const ReceiveStep kReceiveSteps[] = {
    {{tlv::remoteFrame(3, 28, 1920, {10, 60, 11})}, "1", "Ident = 1920 Size = 3 Msg = 10 60 11 0 0 0 0 0 "},
    {{tlv::remoteFrame(3, 28, 0x800007FF, {1, 2, 3, 4, 5, 6, 7, 255})}, "2",
     "Ident = -2147481601 Size = 8 Msg = 1 2 3 4 5 6 7 255 "},
    {{tlv::remoteFrame(3, 28, 5)}, "3", "Ident = 5 Size = 0 Msg = 0 0 0 0 0 0 0 0 "},
    {{tlv::remoteFrame(3, 28, 1, {1}), tlv::remoteFrame(3, 28, 2, {2}), tlv::remoteFrame(3, 28, 3, {3, 4})}, "6",
     "Ident = 3 Size = 2 Msg = 3 4 0 0 0 0 0 0 "},
};

int receive(const char* exe, const char* library) {
    gui::Program program;
    tlv::CardControl* card = nullptr;
    HWND form = startOnDefaultCard(program, exe, library, card);
    if (!form) return 1;
    for (const ReceiveStep& step : kReceiveSteps) {
        for (const tlv::CtlRemoteFrameRecord& frame : step.frames)
            check(card->sendRemoteFrame(frame), "remote frame " + std::to_string(frame.identifier));
        // Each step is waited for before the next is sent. lblMsg holds only the last frame, so a
        // later step could otherwise overwrite the text before it is read.
        checkText(GetDlgItem(form, IDC_LBLRCVCOUNTER), step.count, "lblRcvCounter");
        checkText(GetDlgItem(form, IDC_LBLMSG), step.shown, "lblMsg");
    }
    closePanel(program, form);
    return result();
}

// Reset Counters clears the card's error counters, shown at the next tick, and leaves the receive
// count and the last message alone.
int resetCounters(const char* exe, const char* library) {
    gui::Program program;
    tlv::CardControl* card = nullptr;
    HWND form = startOnDefaultCard(program, exe, library, card);
    if (!form) return 1;
    HWND counter = GetDlgItem(form, IDC_LBLRCVCOUNTER);
    HWND message = GetDlgItem(form, IDC_LBLMSG);
    HWND busErrors = GetDlgItem(form, IDC_LABEL6);
    HWND overruns = GetDlgItem(form, IDC_LABEL8);
    const char* const shown = "Ident = 9 Size = 1 Msg = 77 0 0 0 0 0 0 0 ";
    // Gives the receive count and the message values other than their starting ones; otherwise the
    // checks that they stay unchanged would prove nothing.
    check(card->sendRemoteFrame(tlv::remoteFrame(3, 28, 9, {77})), "remote frame");
    checkText(counter, "1", "lblRcvCounter");
    checkText(message, shown, "lblMsg");

    // Two different numbers, so labels showing each other's counter would be noticed.
    check(card->addErrors(0, 5, 2), "errors added to device 0");
    checkText(busErrors, "5", "Label6 with the errors");
    checkText(overruns, "2", "Label8 with the errors");

    gui::click(GetDlgItem(form, IDC_COMMAND6));
    // The label showed 5 before the click, so a 0 here comes from the reset and not from start-up.
    checkText(busErrors, "0", "Label6 after Reset Counters");
    checkText(overruns, "0", "Label8 after Reset Counters");
    tlv::CtlDeviceStateRecord state{};
    // Asks the card itself, since labels set to 0 alone would not show that the device's counters
    // were cleared.
    check(card->deviceState(0, state) && state.busErrors == 0 && state.overruns == 0,
          "device 0's counters are reset");
    // Read once without waiting: the labels above already show the reset, so its effect on this
    // text, if any, should not be waited away.
    check(gui::text(counter) == "1", "lblRcvCounter unchanged: \"" + gui::text(counter) + "\"");
    check(gui::text(message) == shown, "lblMsg unchanged: \"" + gui::text(message) + "\"");
    closePanel(program, form);
    return result();
}

// A candump log of standard and extended frames, 0 to 8 bytes, back to back and up to 0.5 s apart.
const char kPlayedLog[] =
    "(1700000100.000000) can0 123#0A3C\n"
    "(1700000100.000000) can0 12345678#\n"
    "(1700000100.200000) can0 7FF#0102030405060708\n"
    "(1700000100.700000) can1 001#FF\n"
    "(1700000101.200000) can0 1ABCDEF0#112233\n";

// The log played onto the bus by tlvctl's play: canpanel counts every frame and shows the last.
int playLog(const char* exe, const char* library) {
    gui::Program program;
    tlv::CardControl* card = nullptr;
    HWND form = startOnDefaultCard(program, exe, library, card);
    if (!form) return 1;
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    // GetTempPathA returns a path ending in a backslash, so the file name is appended directly.
    const std::string path = std::string(folder) + "canpanel_played.log";
    FILE* file = std::fopen(path.c_str(), "wb");
    // Closing the file writes out buffered text, so the log is complete before runTool opens it by
    // path.
    check(file != nullptr && std::fputs(kPlayedLog, file) >= 0 && std::fclose(file) == 0, "the log written to " + path);

    // A connection of its own, separate from the one inside openCard, because the tool connects
    // through the environment. It is captured by reference and so must live until runTool returns.
    tlv::Win32Transport transport;
    tlv::ToolEnvironment environment;
    environment.connect = [&transport](std::string&) -> tlv::ControlTransport* {
        return transport.open() ? &transport : nullptr;
    };
    // The tool gets a real pause, so gaps between frames take real time; the log's stamps span 1.2
    // s.
    environment.sleep = [](unsigned milliseconds) { Sleep(milliseconds); };
    environment.keepFollowing = [] { return true; };
    std::ostringstream out, err;
    // 125k is the rate of the demo's bit timing, so the panel's channel can receive the frames.
    const int status = tlv::runTool({"play", path, "-b", "125k"}, environment, out, err);
    check(status == tlv::kExitOk, "tlvctl play: exit " + std::to_string(status) + " " + err.str());
    // Deleted before the checks, so the file does not stay behind when they fail.
    DeleteFileA(path.c_str());
    // One for each line of the log: the frame marked can1 and the one without data count too.
    checkText(GetDlgItem(form, IDC_LBLRCVCOUNTER), "5", "lblRcvCounter");
    // The last line in decimal: 0x1ABCDEF0 is 448585456, and 11 22 33 in hex are 17 34 51. The
    // identifier is shown without any mark for an extended frame.
    checkText(GetDlgItem(form, IDC_LBLMSG), "Ident = 448585456 Size = 3 Msg = 17 34 51 0 0 0 0 0 ", "lblMsg");
    closePanel(program, form);
    return result();
}

int usage() {
    std::fprintf(stderr,
                 "usage: canpanel_gui_test missing-library <canpanel.exe>\n"
                 "       canpanel_gui_test missing-function <canpanel.exe> <stand-in Brenlo.dll>\n"
                 "       canpanel_gui_test no-card|send|receive|reset-counters|play <canpanel.exe> <Brenlo.dll>\n"
                 "       canpanel_gui_test startup|devices-2-5 <canpanel.exe> <Brenlo.dll> [screenshot.png]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // argv[0] counts too, so 3 means a scenario and a program path, the least that any scenario
    // needs.
    if (argc < 3) return usage();
    const std::string scenario = argv[1];
    const char* exe = argv[2];
    // Handled before the library argument is required, as the one scenario that takes none.
    if (scenario == "missing-library" && argc == 3) return missingLibrary(exe);
    if (argc < 4) return usage();
    const char* library = argv[3];
    // Tried before the strict count below, because only these scenarios accept a fifth argument,
    // the screenshot path.
    for (const StartupCase& startupCase : kStartupCases) {
        if (scenario == startupCase.scenario && argc <= 5)
            return startup(startupCase, exe, library, argc == 5 ? argv[4] : nullptr);
    }
    // From here on exactly one library is expected; a start-up scenario with too many arguments
    // also ends here.
    if (argc != 4) return usage();
    if (scenario == "missing-function") return missingFunction(exe, library);
    if (scenario == "no-card") return noCard(exe, library);
    if (scenario == "send") return sendMessages(exe, library);
    if (scenario == "receive") return receive(exe, library);
    if (scenario == "reset-counters") return resetCounters(exe, library);
    if (scenario == "play") return playLog(exe, library);
    return usage();
}
