/*
 * Stands in for the window in tests: label changes, message boxes, input prompts and the end of
 * the program each become one log line. Label texts can also be read back from a map, and
 * input-box answers come off the front of replies, which the test fills before the prompt appears.
 */
#include "fake_view.h"

#include <stdexcept>

namespace {

const char* labelName(PanelLabel label) {
    switch (label) {
    case PanelLabel::Label1: return "Label1";
    case PanelLabel::Label4: return "Label4";
    case PanelLabel::lblRcvCounter: return "lblRcvCounter";
    case PanelLabel::lblMsg: return "lblMsg";
    case PanelLabel::Label6: return "Label6";
    case PanelLabel::Label8: return "Label8";
    }
    return "?";
}

const char* iconName(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::none: return "none";
    case MessageIcon::information: return "information";
    case MessageIcon::warning: return "warning";
    }
    return "?";
}

}  // namespace

// Label4 starts with the text "Label1", the same caption the GUI test's layout table expects for
// it.
FakeView::FakeView(EventLog& log) : log_(log) {
    texts = {{PanelLabel::Label1, "Label1"},       {PanelLabel::Label4, "Label1"},
             {PanelLabel::lblRcvCounter, "0"},     {PanelLabel::lblMsg, "CAN Msg"},
             {PanelLabel::Label6, "0"},            {PanelLabel::Label8, "0"}};
}

void FakeView::setLabelText(PanelLabel label, const std::string& text) {
    // Logged even when the text stays the same, so repeated updates remain visible as separate
    // lines.
    log_.push_back(std::string(labelName(label)) + " = " + text);
    texts[label] = text;
}

std::string FakeView::labelText(PanelLabel label) const { return texts.at(label); }

void FakeView::showMessage(const std::string& text, const std::string& title, MessageIcon icon) {
    log_.push_back("message [" + title + "] (" + iconName(icon) + ") " + text);
}

std::string FakeView::inputBox(const std::string& prompt, const std::string& title,
                               const std::string& defaultReply) {
    log_.push_back("input [" + title + "] " + prompt + " default " + defaultReply);
    if (replies.empty()) throw std::logic_error("the test gave no reply for the input box");
    // Copied out before pop_front, which destroys the element.
    std::string reply = replies.front();
    replies.pop_front();
    return reply;
}

void FakeView::endProgram() { log_.push_back("end"); }
