/*
 * Builds a fixed-size window from a table of controls and turns its messages into calls on
 * Form1Handlers, while the handlers write back through the PanelView methods. create() comes
 * first: it registers the class, makes the hidden window, then the fonts and the controls that use
 * them. run() stores the handlers, runs formLoad and loops until WM_QUIT. Messages reach handle()
 * through windowProc, which finds the object in the window's user data. A timer pass sets
 * passPending_, and the loop reads it to choose between waiting and draining.
 */
#include "form1_window.h"

#include <string>

#include "input_box.h"
#include "panel_texts.h"
#include "resource.h"
#include "window_text.h"

namespace {

const char* const kClassName = "canpanelForm1";
constexpr UINT_PTR kTimer1 = 1;
constexpr UINT kTimer1Interval = 100;  // ms

// Positions are kept in twips, as the form was laid out; 15 twips make one pixel.
constexpr int kTwipsPerPixel = 15;
// Integer division drops any remainder, but the positions and sizes in this file are multiples of
// 15, so none is lost: the client area of 5820 by 4770 twips becomes 388 by 318 pixels.
constexpr int px(int twips) { return twips / kTwipsPerPixel; }

constexpr int kClientWidth = 5820;
constexpr int kClientHeight = 4770;
// Line1, from (240, 2340) to (5580, 2340).
constexpr int kLineLeft = 240, kLineRight = 5580, kLineY = 2340;

constexpr COLORREF kLabel9Colour = RGB(0, 0, 64);

enum class Kind { button, label, boldLabel };

struct ControlLayout {
    int id;
    Kind kind;
    const char* text;
    int left, top, width, height;  // twips
};

// Buttons first and in their focus order: the tab order follows the order of creation.
const ControlLayout kControls[] = {
    {IDC_COMMAND1, Kind::button, "Send Message", 360, 1680, 1335, 375},
    {IDC_COMMAND2, Kind::button, "Blink Comms LED", 2160, 1680, 1455, 375},
    {IDC_COMMAND3, Kind::button, "Blink Error LED", 4020, 1680, 1455, 375},
    {IDC_COMMAND4, Kind::button, "Select Channel", 4020, 240, 1455, 375},
    {IDC_COMMAND5, Kind::button, "Disable Channel", 4020, 840, 1455, 375},
    {IDC_COMMAND6, Kind::button, "Reset Counters", 4080, 4140, 1395, 375},
    {IDC_LABEL9, Kind::boldLabel,
     "This VB program demonstrates accessing the Tolvane Device Driver directly.", 360, 180, 3435, 615},
    {IDC_LABEL1, Kind::boldLabel, "Label1", 360, 960, 2895, 255},
    {IDC_LABEL4, Kind::boldLabel, "Label1", 360, 1320, 2895, 255},
    {IDC_LABEL2, Kind::label, "Receive Counter:", 360, 2640, 1335, 255},
    {IDC_LBLRCVCOUNTER, Kind::label, "0", 1920, 2640, 735, 255},
    {IDC_LABEL3, Kind::label, "Message Data:", 360, 3000, 1335, 255},
    {IDC_LBLMSG, Kind::label, "CAN Msg", 360, 3360, 4335, 255},
    {IDC_LABEL5, Kind::label, "BUS Error Counter", 360, 3900, 1455, 255},
    {IDC_LABEL7, Kind::label, "Message Overrun Counter:", 2040, 3900, 2055, 255},
    {IDC_LABEL6, Kind::label, "0", 360, 4200, 555, 255},
    {IDC_LABEL8, Kind::label, "0", 2040, 4200, 735, 255},
};

int labelId(PanelLabel label) {
    switch (label) {
    case PanelLabel::Label1: return IDC_LABEL1;
    case PanelLabel::Label4: return IDC_LABEL4;
    case PanelLabel::lblRcvCounter: return IDC_LBLRCVCOUNTER;
    case PanelLabel::lblMsg: return IDC_LBLMSG;
    case PanelLabel::Label6: return IDC_LABEL6;
    case PanelLabel::Label8: return IDC_LABEL8;
    }
    return 0;
}

// Needs the six button ids to stay consecutive (1101 to 1106). With no focused window the id is 0,
// which is outside the range.
bool isButton(int id) { return id >= IDC_COMMAND1 && id <= IDC_COMMAND6; }

// "MS Sans Serif" 8.25 pt; where the face is missing, the system's nearest sans-serif face.
HFONT createFormFont(int weight) {
    HDC screen = GetDC(nullptr);
    // 825 is hundredths of a point and 7200 is 72 points per inch times 100: at 96 dots per inch
    // this gives 825 * 96 / 7200 = 11 pixels. The minus sign asks for character height rather than
    // cell height.
    const int height = -MulDiv(825, GetDeviceCaps(screen, LOGPIXELSY), 7200);
    ReleaseDC(nullptr, screen);
    return CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
}

constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

}  // namespace

// WM_SETFONT leaves the fonts with their creator, so they are deleted here. Both are null when
// create() failed before making them.
Form1Window::~Form1Window() {
    if (boldFont_) DeleteObject(boldFont_);
    if (regularFont_) DeleteObject(regularFont_);
}

bool Form1Window::create() {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance_;
    windowClass.hIcon = LoadIconA(instance_, MAKEINTRESOURCEA(IDI_CANPANEL));
    windowClass.hIconSm = windowClass.hIcon;
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassExA(&windowClass)) return false;

    RECT frame = {0, 0, px(kClientWidth), px(kClientHeight)};
    AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
    window_ = CreateWindowExA(kExStyle, kClassName, panel_texts::kWindowTitle, kStyle, CW_USEDEFAULT,
                              CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                              nullptr, instance_, this);
    if (!window_) return false;

    boldFont_ = createFormFont(FW_BOLD);
    regularFont_ = createFormFont(FW_NORMAL);
    createControls();
    return true;
}

void Form1Window::createControls() {
    for (const ControlLayout& layout : kControls) {
        const bool button = layout.kind == Kind::button;
        // SS_NOPREFIX shows an ampersand in a label as it is instead of underlining the next
        // letter, which matters for text set at run time.
        const DWORD style = WS_CHILD | WS_VISIBLE |
                            (button ? WS_TABSTOP | BS_PUSHBUTTON : SS_LEFT | SS_NOPREFIX);
        HWND control = CreateWindowExA(0, button ? "BUTTON" : "STATIC", layout.text, style, px(layout.left),
                                       px(layout.top), px(layout.width), px(layout.height), window_,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(layout.id)), instance_,
                                       nullptr);
        SendMessageA(control, WM_SETFONT,
                     reinterpret_cast<WPARAM>(layout.kind == Kind::boldLabel ? boldFont_ : regularFont_), FALSE);
    }
}

int Form1Window::run(Form1Handlers& handlers, int showCommand) {
    // Until this is set, onCommand() and WM_TIMER drop their events. Timer1 is started further
    // down, after formLoad has returned, so no tick comes before the load is done.
    handlers_ = &handlers;
    handlers.formLoad();

    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
    SetFocus(GetDlgItem(window_, IDC_COMMAND1));
    SetTimer(window_, kTimer1, kTimer1Interval, nullptr);

    MSG message;
    for (;;) {
        // PeekMessageA does not wait, so with a pass pending an empty queue leads straight to
        // another pass. With none pending, GetMessageA below sleeps until a message comes.
        // PeekMessageA hands over WM_QUIT like any other message, hence the separate test for it.
        if (passPending_ && !PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            runTimer1Pass();  // nothing else to do: go on draining
            continue;
        }
        if (!passPending_ && GetMessageA(&message, nullptr, 0, 0) <= 0) break;
        if (message.message == WM_QUIT) break;
        if (IsDialogMessageA(window_, &message)) continue;  // Tab between the buttons, Enter and Space
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}

void Form1Window::runTimer1Pass() {
    passPending_ = handlers_->timer1Tick() == Form1Handlers::TickEnd::boundReached;
}

LRESULT CALLBACK Form1Window::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE carries the this pointer given to CreateWindowExA. window_ is set here because
    // handle() already needs it for messages sent before that call returns. Anything arriving
    // earlier, such as WM_GETMINMAXINFO, finds no object and gets the default handling.
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Form1Window*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Form1Window*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    return self ? self->handle(message, wParam, lParam) : DefWindowProcA(window, message, wParam, lParam);
}

LRESULT Form1Window::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) onCommand(LOWORD(wParam));
        return 0;
    case DM_GETDEFID: {
        // Enter clicks the focused button, as in a dialog.
        const int focused = GetDlgCtrlID(GetFocus());
        return isButton(focused) ? MAKELRESULT(focused, DC_HASDEFID) : 0;
    }
    case WM_TIMER:
        // The loop inside a modal message box dispatches timer messages too, so a tick can run
        // while another handler waits for its box to close.
        if (wParam == kTimer1 && handlers_) runTimer1Pass();
        return 0;
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        const bool label9 = GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == IDC_LABEL9;
        SetTextColor(dc, label9 ? kLabel9Colour : GetSysColor(COLOR_BTNTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        // Windows paints the label's background with this brush, and SetBkColor gives the text
        // cells the same colour. The brush belongs to the system and must not be deleted.
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_PAINT:
        paintLine1();
        return 0;
    case WM_ACTIVATE:
        // Give the focus back to the button that had it before a message box or another program.
        if (LOWORD(wParam) == WA_INACTIVE) {
            focusBeforeDeactivation_ = GetFocus();
        } else if (focusBeforeDeactivation_ && IsChild(window_, focusBeforeDeactivation_)) {
            SetFocus(focusBeforeDeactivation_);
            // Returning here skips DefWindowProcA, which would move the focus to the window
            // itself.
            return 0;
        }
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window_, message, wParam, lParam);
}

void Form1Window::onCommand(int id) {
    if (!handlers_) return;
    // IsDialogMessageA turns Esc into a command with IDCANCEL; no case matches it, so Esc does
    // nothing.
    switch (id) {
    case IDC_COMMAND1: handlers_->command1Click(); break;
    case IDC_COMMAND2: handlers_->command2Click(); break;
    case IDC_COMMAND3: handlers_->command3Click(); break;
    case IDC_COMMAND4: handlers_->command4Click(); break;
    case IDC_COMMAND5: handlers_->command5Click(); break;
    case IDC_COMMAND6: handlers_->command6Click(); break;
    }
}

void Form1Window::paintLine1() {
    PAINTSTRUCT paint;
    // BeginPaint marks the area as painted. Without it Windows would keep producing WM_PAINT, and
    // run() would never see the empty queue it needs for its draining passes.
    HDC dc = BeginPaint(window_, &paint);
    MoveToEx(dc, px(kLineLeft), px(kLineY), nullptr);
    LineTo(dc, px(kLineRight) + 1, px(kLineY));  // LineTo leaves out its end point
    EndPaint(window_, &paint);
}

// The window is hidden until run() shows it, so a box opened during formLoad gets no owner; later
// ones disable the window while they are open.
HWND Form1Window::owner() const { return IsWindowVisible(window_) ? window_ : nullptr; }

void Form1Window::setLabelText(PanelLabel label, const std::string& text) {
    SetDlgItemTextA(window_, labelId(label), text.c_str());
}

std::string Form1Window::labelText(PanelLabel label) const {
    return windowText(GetDlgItem(window_, labelId(label)));
}

void Form1Window::showMessage(const std::string& text, const std::string& title, MessageIcon icon) {
    UINT type = MB_OK;
    if (icon == MessageIcon::information) type |= MB_ICONINFORMATION;
    if (icon == MessageIcon::warning) type |= MB_ICONWARNING;
    MessageBoxA(owner(), text.c_str(), title.c_str(), type);
}

std::string Form1Window::inputBox(const std::string& prompt, const std::string& title,
                                  const std::string& defaultReply) {
    return runInputBox(instance_, owner(), prompt, title, defaultReply);
}

// Does not return: the process ends at once and WinMain's objects are not destroyed.
void Form1Window::endProgram() { ExitProcess(0); }
