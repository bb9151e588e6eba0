/*
 * Stands in for the channel library and the window in tests, recording calls as text and answering
 * them from values the test sets. Library calls append one line to the log and answer from public
 * fields such as connectCount, queue and sendResult, or with a fixed 1. The view logs its changes
 * and prompts to the log it is given, keeps label texts in a map and takes input-box answers from
 * replies. Both classes hold only a reference to the log, so it has to outlive them.
 */
#include "fake_panel.h"

#include <stdexcept>

namespace {

// std::to_string turns the channel into decimal digits, so channel 5 gives "cpGetCANMsg(5)";
// appending the uint8_t itself would add a raw character.
std::string channelCall(const char* name, std::uint8_t channel) {
    return std::string(name) + "(" + std::to_string(channel) + ")";
}

const char* labelName(PanelLabel label) {
    switch (label) {
    case PanelLabel::Label1: return "Label1";
    case PanelLabel::Label4: return "Label4";
    case PanelLabel::lblRcvCounter: return "lblRcvCounter";
    case PanelLabel::lblMsg: return "lblMsg";
    case PanelLabel::Label6: return "Label6";
    case PanelLabel::Label8: return "Label8";
    }
    // Reached only by a value outside the enumerators listed above.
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

bool FakeLibrary::cpConnectDriver(std::int32_t& count) {
    log_.push_back("cpConnectDriver()");
    // An empty connectCount makes the call fail after it was logged and leaves count untouched.
    if (!connectCount) return false;
    count = *connectCount;
    return true;
}

std::int32_t FakeLibrary::cpSendCANMsg(std::uint8_t channel, std::uint8_t* data, std::uint8_t length,
                                       std::int32_t identifier) {
    // Copies 11 bytes whatever length says, so data must point to at least 11 readable bytes even
    // for a 3-byte message.
    lastSendBuffer.assign(data, data + 11);
    std::string bytes;
    // The log shows only the first length bytes: 10, 60, 11 on channel 0 with identifier 1920
    // becomes "cpSendCANMsg(0,[10 60 11],3,1920)".
    for (int i = 0; i < length; ++i) bytes += (i ? " " : "") + std::to_string(data[i]);
    log_.push_back("cpSendCANMsg(" + std::to_string(channel) + ",[" + bytes + "]," +
                   std::to_string(length) + "," + std::to_string(identifier) + ")");
    return sendResult;
}

std::int32_t FakeLibrary::cpGetCANMsg(std::uint8_t channel, std::uint8_t* data, std::uint8_t* length,
                                      std::int32_t* identifier) {
    log_.push_back(channelCall("cpGetCANMsg", channel));
    if (!endlessQueue && queue.empty()) {
        // What a library may leave behind on a failed fetch must be neither counted nor shown.
        *identifier = 999;
        *length = 8;
        data[0] = 99;
        return 0;
    }
    // Taken as a copy because pop_front destroys the front element before its fields are read. The
    // endless message goes before the queue, which then keeps its contents.
    const FakeMessage message = endlessQueue ? endlessMessage : queue.front();
    if (!endlessQueue) queue.pop_front();
    *identifier = message.identifier;
    *length = message.length;
    for (int i = 0; i < 8; ++i) data[i] = message.data[i];
    return 1;
}

std::int32_t FakeLibrary::cpResetErrorCounters(std::uint8_t channel) {
    log_.push_back(channelCall("cpResetErrorCounters", channel));
    return 1;
}

// Only logs the call: messages still in queue stay there, and a later cpGetCANMsg delivers them.
std::int32_t FakeLibrary::cpResetMsgQue(std::uint8_t channel) {
    log_.push_back(channelCall("cpResetMsgQue", channel));
    return 1;
}

std::int32_t FakeLibrary::cpSetBusParam(std::uint8_t channel, std::uint8_t timing0, std::uint8_t timing1,
                                        std::int32_t code1, std::int32_t mask1, std::int32_t code2,
                                        std::int32_t mask2) {
    log_.push_back("cpSetBusParam(" + std::to_string(channel) + "," + std::to_string(timing0) + "," +
                   std::to_string(timing1) + "," + std::to_string(code1) + "," + std::to_string(mask1) +
                   "," + std::to_string(code2) + "," + std::to_string(mask2) + ")");
    return 1;
}

std::uint8_t FakeLibrary::cpBlinkCommsLED(std::uint8_t channel, std::uint8_t blinkValue) {
    log_.push_back("cpBlinkCommsLED(" + std::to_string(channel) + "," + std::to_string(blinkValue) + ")");
    return 1;
}

std::uint8_t FakeLibrary::cpBlinkErrorLED(std::uint8_t channel, std::uint8_t blinkValue) {
    log_.push_back("cpBlinkErrorLED(" + std::to_string(channel) + "," + std::to_string(blinkValue) + ")");
    return 1;
}

std::int32_t FakeLibrary::cpGetErrorCounters(std::uint8_t channel, std::int32_t* busErrors,
                                             std::int32_t* reserved, std::int32_t* overruns) {
    log_.push_back(channelCall("cpGetErrorCounters", channel));
    // Counting before reporting makes the first read give 101 and 201 and the second 102 and 202,
    // so a shown value tells which read it came from.
    ++counterReads;
    *busErrors = 100 + counterReads;
    *reserved = 7;
    *overruns = 200 + counterReads;
    return 1;
}

std::int32_t FakeLibrary::cpDisableCAN(std::uint8_t channel) {
    log_.push_back(channelCall("cpDisableCAN", channel));
    return 1;
}

FakeView::FakeView(EventLog& log) : log_(log) {
    texts = {{PanelLabel::Label1, "Label1"},       {PanelLabel::Label4, "Label1"},
             {PanelLabel::lblRcvCounter, "0"},     {PanelLabel::lblMsg, "CAN Msg"},
             {PanelLabel::Label6, "0"},            {PanelLabel::Label8, "0"}};
}

void FakeView::setLabelText(PanelLabel label, const std::string& text) {
    log_.push_back(std::string(labelName(label)) + " = " + text);
    texts[label] = text;
}

// at() throws std::out_of_range for a label missing from the map; the constructor enters the six
// labels that labelName knows.
std::string FakeView::labelText(PanelLabel label) const { return texts.at(label); }

void FakeView::showMessage(const std::string& text, const std::string& title, MessageIcon icon) {
    log_.push_back("message [" + title + "] (" + iconName(icon) + ") " + text);
}

std::string FakeView::inputBox(const std::string& prompt, const std::string& title,
                               const std::string& defaultReply) {
    log_.push_back("input [" + title + "] " + prompt + " default " + defaultReply);
    // The prompt is already in the log when this throws, so the log still shows which question had
    // no scripted answer.
    if (replies.empty()) throw std::logic_error("the test gave no reply for the input box");
    std::string reply = replies.front();
    replies.pop_front();
    return reply;
}

void FakeView::endProgram() { log_.push_back("end"); }
