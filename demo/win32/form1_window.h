// Form1, canpanel's one window: its controls, fonts and colours, the events it hands to
// Form1Handlers, and the view that the handlers write to.
#pragma once

#include <windows.h>

#include "form1_handlers.h"
#include "panel_view.h"

class Form1Window : public PanelView {
public:
    explicit Form1Window(HINSTANCE instance) : instance_(instance) {}
    ~Form1Window() override;

    // Creates the window and its controls, not yet shown. False if the system refused.
    bool create();

    // Form1's Load, then the window shown with Send Message focused, Timer1 running and the
    // message loop until the window is closed. Returns the program's exit code.
    //
    // A tick that stops at a bound of its pass leaves messages waiting; the loop then runs further
    // passes whenever the window's queue is empty, so that a flood is drained at the rate the
    // driver answers rather than one pass per Timer1 interval, while every window message (input,
    // painting, messages sent by other programs) still comes first and waits at most one pass.
    int run(Form1Handlers& handlers, int showCommand);

    void setLabelText(PanelLabel label, const std::string& text) override;
    std::string labelText(PanelLabel label) const override;
    void showMessage(const std::string& text, const std::string& title, MessageIcon icon) override;
    std::string inputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultReply) override;
    void endProgram() override;

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    void onCommand(int id);
    void paintLine1();
    void runTimer1Pass();
    HWND owner() const;

    HINSTANCE instance_;
    HWND window_ = nullptr;
    HFONT boldFont_ = nullptr;
    HFONT regularFont_ = nullptr;
    HWND focusBeforeDeactivation_ = nullptr;
    Form1Handlers* handlers_ = nullptr;
    bool passPending_ = false;  // the last pass stopped at a bound, so messages may be waiting
};
