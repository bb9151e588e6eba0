// The handlers of Form1's events: start-up, the six buttons and the receive monitor of Timer1.
// Each is a short fixed sequence of calls of Brenlo.dll (BRENLO_DLL.h) and label updates on
// CurrentChannel.
#pragma once

#include <cstdint>

#include "panel_view.h"

class Form1Handlers {
public:
    // One tick takes at most this many messages, so that a channel whose messages arrive as fast
    // as they are taken cannot hold the window; the rest wait in the queue for the next tick.
    static constexpr int kMaxMessagesPerTick = 1000;

    explicit Form1Handlers(PanelView& view) : view_(view) {}

    void formLoad();
    void command1Click();  // Send Message
    void command2Click();  // Blink Comms LED
    void command3Click();  // Blink Error LED
    void command4Click();  // Select Channel
    void command5Click();  // Disable Channel
    void command6Click();  // Reset Counters
    void timer1Tick();

    std::uint8_t currentChannel() const { return CurrentChannel; }

private:
    // Start-up and channel selection: bus parameters, the label, then an empty receive queue.
    void configureChannel(std::uint8_t channel);

    PanelView& view_;
    std::uint8_t CurrentChannel = 0;
};
