// A fake of the window: label texts kept in a map, message boxes and the input box written to the
// log it shares with the fake library, input-box replies scripted by the test.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "panel_view.h"

using EventLog = std::vector<std::string>;

class FakeView : public PanelView {
public:
    explicit FakeView(EventLog& log);

    std::deque<std::string> replies;  // answers of the input box, in order; "" is Cancel
    std::map<PanelLabel, std::string> texts;

    void setLabelText(PanelLabel label, const std::string& text) override;
    std::string labelText(PanelLabel label) const override;
    void showMessage(const std::string& text, const std::string& title, MessageIcon icon) override;
    std::string inputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultReply) override;
    void endProgram() override;

private:
    EventLog& log_;
};
