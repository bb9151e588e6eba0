/*
 * The panel's behaviour between window events and the CAN library. Start-up connects and sets up
 * channel 0; a valid reply in command4Click replaces CurrentChannel and sets that channel up; the
 * other buttons and the timer act on whichever channel is current. The received count is kept
 * nowhere but in the text of lblRcvCounter, which each tick that takes messages reads back and
 * rewrites.
 */
#include "form1_handlers.h"

#include <algorithm>
#include <string>

#include "BRENLO_DLL.h"
#include "panel_texts.h"

namespace {

constexpr std::uint8_t kTiming0 = 3;
constexpr std::uint8_t kTiming1 = 28;
constexpr std::int32_t kCode = 0;
constexpr std::int32_t kMask = 2047;

constexpr std::uint8_t kBlinkValue = 10;

constexpr std::int32_t kTestIdentifier = 1920;
// Matches the three values that command1Click puts at the front of its buffer; change both
// together.
constexpr std::uint8_t kTestLength = 3;

struct ReceivedMessage {
    std::int32_t identifier;
    std::uint8_t length;
    std::uint8_t data[8];
};

}  // namespace

void Form1Handlers::formLoad() {
    std::int32_t count = 0;
    if (!BRENLO_DLL::cpConnectDriver(count)) {
        view_.showMessage(panel_texts::kDllMissingText, panel_texts::kDllMissingTitle,
                          MessageIcon::information);
        view_.endProgram();
        return;
    }
    view_.setLabelText(PanelLabel::Label1, "Channels Available = " + std::to_string(count));
    // With no channel open, the count stays on display, Label4 is left alone and the bus is not
    // configured.
    if (count <= 0) return;
    configureChannel(0);
}

void Form1Handlers::configureChannel(std::uint8_t channel) {
    BRENLO_DLL::cpSetBusParam(channel, kTiming0, kTiming1, kCode, kMask, kCode, kMask);
    view_.setLabelText(PanelLabel::Label4, "Operating on Channel: " + std::to_string(channel));
    // Emptied after the new parameters are set, so messages queued before then do not reach the
    // next tick.
    BRENLO_DLL::cpResetMsgQue(channel);
}

void Form1Handlers::command1Click() {
    std::uint8_t buffer[11] = {10, 60, 11};
    if (BRENLO_DLL::cpSendCANMsg(CurrentChannel, buffer, kTestLength, kTestIdentifier) == 0) {
        view_.showMessage("Error Sending Message to Channel " + std::to_string(CurrentChannel),
                          panel_texts::kAppTitle, MessageIcon::none);
    }
}

void Form1Handlers::command2Click() { BRENLO_DLL::cpBlinkCommsLED(CurrentChannel, kBlinkValue); }

void Form1Handlers::command3Click() { BRENLO_DLL::cpBlinkErrorLED(CurrentChannel, kBlinkValue); }

void Form1Handlers::command4Click() {
    const std::string reply = view_.inputBox(panel_texts::kSelectPrompt, panel_texts::kSelectTitle,
                                             std::to_string(CurrentChannel));
    // Cancel and an emptied reply look the same here and change nothing. A reply of blanks alone
    // goes on to the parser, which refuses it with the warning box.
    if (reply.empty()) return;
    const auto channel = panel_texts::parseChannelReply(reply);
    if (!channel) {
        view_.showMessage(panel_texts::kBadChannelText, panel_texts::kSelectTitle, MessageIcon::warning);
        return;
    }
    // Assigned only once the reply has parsed, so a refused one keeps the earlier channel.
    CurrentChannel = *channel;
    configureChannel(CurrentChannel);
}

void Form1Handlers::command5Click() { BRENLO_DLL::cpDisableCAN(CurrentChannel); }

void Form1Handlers::command6Click() { BRENLO_DLL::cpResetErrorCounters(CurrentChannel); }

// The window work is done once, at the end: a static control repaints at every new text, and the
// window shows nothing in between anyway, since the tick does not give way to the message loop.
Form1Handlers::TickEnd Form1Handlers::timer1Tick() {
    std::uint8_t buffer[11] = {};
    std::uint8_t length = 0;
    std::int32_t identifier = 0;
    std::int32_t busErrors = 0;
    std::int32_t reserved = 0;
    std::int32_t overruns = 0;

    const std::uint64_t start = clock_.microseconds();
    std::uint64_t taken = 0;
    ReceivedMessage last{};
    TickEnd end = TickEnd::boundReached;
    for (;;) {
        // Read before every fetch, including the one that finds the queue empty, so an idle tick
        // still refreshes both counter labels. Two waiting messages make three reads.
        BRENLO_DLL::cpGetErrorCounters(CurrentChannel, &busErrors, &reserved, &overruns);
        if (BRENLO_DLL::cpGetCANMsg(CurrentChannel, buffer, &length, &identifier) <= 0) {
            end = TickEnd::queueEmpty;
            break;
        }
        ++taken;
        last.identifier = identifier;
        last.length = length;
        // Kept apart from buffer, because a failed fetch may overwrite buffer, length and
        // identifier.
        std::copy(buffer, buffer + 8, last.data);
        // Both bounds are tested after a message is counted, so a tick takes at least one waiting
        // message even when the calls alone use up the budget.
        if (taken == std::uint64_t{kMaxMessagesPerTick}) break;
        if (clock_.microseconds() - start >= kTickBudgetMicroseconds) break;
    }
    if (taken > 0) {
        view_.setLabelText(PanelLabel::lblRcvCounter,
                           panel_texts::addToDecimal(view_.labelText(PanelLabel::lblRcvCounter), taken));
        view_.setLabelText(PanelLabel::lblMsg,
                           panel_texts::messageDisplay(last.identifier, last.length, last.data));
    }
    view_.setLabelText(PanelLabel::Label6, std::to_string(busErrors));
    view_.setLabelText(PanelLabel::Label8, std::to_string(overruns));
    return end;
}
