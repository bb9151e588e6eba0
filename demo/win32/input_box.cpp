/*
 * Shows the modal dialog and returns what was typed. runInputBox() puts references to its
 * arguments in a state object, WM_INITDIALOG stores that object's address in DWLP_USER, and OK
 * writes the reply through it before closing the dialog.
 */
#include "input_box.h"

#include "resource.h"
#include "window_text.h"

namespace {

struct InputBoxState {
    const std::string& prompt;
    const std::string& title;
    const std::string& defaultReply;
    std::string reply;
};

INT_PTR CALLBACK inputBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        auto* state = reinterpret_cast<InputBoxState*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        SetWindowTextA(dialog, state->title.c_str());
        SetDlgItemTextA(dialog, IDC_INPUT_PROMPT, state->prompt.c_str());
        SetDlgItemTextA(dialog, IDC_INPUT_REPLY, state->defaultReply.c_str());
        HWND reply = GetDlgItem(dialog, IDC_INPUT_REPLY);
        SendMessageA(reply, EM_SETSEL, 0, -1);  // typing replaces the default reply
        SetFocus(reply);
        return FALSE;  // the focus is set
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            auto* state = reinterpret_cast<InputBoxState*>(GetWindowLongPtrA(dialog, DWLP_USER));
            state->reply = windowText(GetDlgItem(dialog, IDC_INPUT_REPLY));
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

}  // namespace

std::string runInputBox(HINSTANCE instance, HWND owner, const std::string& prompt, const std::string& title,
                        const std::string& defaultReply) {
    // The references and the address stay valid because DialogBoxParamA returns only after the
    // dialog has closed.
    InputBoxState state{prompt, title, defaultReply, {}};
    const INT_PTR result = DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_INPUTBOX), owner, inputBoxProc,
                                           reinterpret_cast<LPARAM>(&state));
    // Cancel and a dialog that could not be created both give an empty text, the same as OK with
    // an empty line, so the caller cannot tell them apart.
    return result == IDOK ? state.reply : std::string();
}
