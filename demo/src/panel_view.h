// What canpanel's handlers need of the window: label texts, message boxes, the input box and the
// end of the program. Form1Window is the real one; the unit tests use a recording fake.
#pragma once

#include <string>

// The labels that the handlers write (and, for the receive count, read).
enum class PanelLabel { Label1, Label4, lblRcvCounter, lblMsg, Label6, Label8 };

enum class MessageIcon { none, information, warning };

class PanelView {
public:
    virtual ~PanelView() = default;

    virtual void setLabelText(PanelLabel label, const std::string& text) = 0;
    virtual std::string labelText(PanelLabel label) const = 0;

    // Modal, one OK button; returns when the user has closed it.
    virtual void showMessage(const std::string& text, const std::string& title, MessageIcon icon) = 0;

    // Modal, OK and Cancel; returns the reply, empty for Cancel.
    virtual std::string inputBox(const std::string& prompt, const std::string& title,
                                 const std::string& defaultReply) = 0;

    // Ends the program at once. The fake returns, so a handler must not go on after calling it.
    virtual void endProgram() = 0;
};
