// The handlers of Form1's events: start-up, the six buttons and the receive monitor of Timer1.
// Each is a short fixed sequence of calls of Brenlo.dll (BRENLO_DLL.h) and label updates on
// CurrentChannel.
#pragma once

#include <cstdint>

#include "panel_view.h"
#include "tick_clock.h"

class Form1Handlers {
public:
    // Timer1's handler runs on the window's thread, which paints and answers the buttons only
    // between handlers: a tick stops at an empty queue or at the first of these bounds, so that a
    // busy bus costs the window at most one bounded pass at a time; the card keeps what is left.
    static constexpr std::uint64_t kTickBudgetMicroseconds = 50000;
    static constexpr int kMaxMessagesPerTick = 1000;

    // How a tick ended: the queue was found empty, or a bound stopped it with messages perhaps
    // still waiting, so that the window runs another pass as soon as it has nothing else to do.
    enum class TickEnd { queueEmpty, boundReached };

    Form1Handlers(PanelView& view, TickClock& clock) : view_(view), clock_(clock) {}

    void formLoad();
    void command1Click();  // Send Message
    void command2Click();  // Blink Comms LED
    void command3Click();  // Blink Error LED
    void command4Click();  // Select Channel
    void command5Click();  // Disable Channel
    void command6Click();  // Reset Counters
    TickEnd timer1Tick();

    std::uint8_t currentChannel() const { return CurrentChannel; }

private:
    // Start-up and channel selection: bus parameters, the label, then an empty receive queue.
    void configureChannel(std::uint8_t channel);

    PanelView& view_;
    TickClock& clock_;
    std::uint8_t CurrentChannel = 0;
};
