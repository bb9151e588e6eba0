// tlvctl's commands on the card's configuration, faults and state. Ranges are the card's to
// check: a value it does not take comes back as a refusal, which the tool reports.
#include "tool_commands.h"
#include "tool_text.h"

namespace tlv {

// Turns the words of status, fault, config and reset into requests to the card's control entry. A
// command reads its operands from Args in a fixed order and calls args.end() before its first
// request, so a line with a missing, malformed or surplus word throws UsageError and leaves the
// card as it was. The result of a request then goes to tool.check with a text naming what was
// asked. Numbers are held only to the width of the field they are cast to, 32 bits by default and
// 0xFF for bytes, so the casts lose nothing.
void statusCommand(ToolContext& tool, Args& args) {
    const bool one = !args.done();
    const std::uint32_t only = one ? args.device() : 0;
    args.end();
    CtlCardStateRecord card{};
    tool.check(tool.control().cardState(card), "card state");
    tool.out << formatCardState(card);
    // Fetched once for the whole card; the loop below sorts the handles under their devices.
    std::vector<CtlHandleStateRecord> handles;
    tool.check(tool.control().handleStates(handles), "state of the open handles");
    // A named device makes the range one long: device 3 runs from 3 to below 4. Without one it
    // covers all kDeviceCount devices.
    for (std::uint32_t device = one ? only : 0; device < (one ? only + 1 : kDeviceCount); ++device) {
        // Bit n of presentDevices stands for device n: 0x05 lists devices 0 and 2. A device named
        // by the user is not skipped, so that the card itself answers for it.
        if (!one && (card.presentDevices >> device & 1u) == 0) continue;
        CtlDeviceStateRecord state{};
        tool.check(tool.control().deviceState(device, state), "state of " + deviceName(device));
        tool.out << formatDeviceState(device, state) << "\n";
        for (const CtlHandleStateRecord& handle : handles)
            if (handle.device == device) tool.out << formatHandleState(handle) << "\n";
    }
}

// Picks the fault by its first word; each branch then reads its own operands and sends a single
// request. A new kind needs a branch ahead of the final else, which refuses unknown words.
void faultCommand(ToolContext& tool, Args& args) {
    const std::string kind = args.word("fault kind");
    if (kind == "refuse-send" || kind == "bit-errors") {
        const std::uint32_t device = args.device();
        const auto count = static_cast<std::uint32_t>(args.number("count"));
        args.end();
        // Only the chosen arm of the conditional is evaluated, so one request goes out.
        tool.check(kind == "refuse-send" ? tool.control().refuseSends(device, count) : tool.control().injectBitErrors(device, count),
                   kind + " for " + deviceName(device));
    } else if (kind == "fail") {
        const std::string text = args.word("request code");
        std::uint32_t code = 0;
        if (!parseRequestCode(text, code)) throw UsageError{"not a request code (" + requestCodeNames() + " or a number): '" + text + "'"};
        std::uint32_t device = kAnyDevice;
        // The device may be left out or given as "any", and both keep kAnyDevice. A count can only
        // follow one of the two forms: "fail CODE 3" means device 3 once, "fail CODE any 3" means
        // three requests on any device.
        if (!args.take("any") && !args.done()) device = args.device();
        const auto count = static_cast<std::uint32_t>(args.optionalNumber("count", 1));
        args.end();
        tool.check(tool.control().failNextRequests(code, count, device), "fail on device " + std::to_string(device));
    } else if (kind == "channel-count") {
        const std::string text = args.word("answer (a number, fail or normal)");
        // Ends the arguments before the answer is looked at, so a surplus word is reported ahead
        // of a bad answer.
        args.end();
        std::uint64_t value = 0;
        bool ok = false;
        if (text == "fail") ok = tool.control().setChannelCountAnswer(ChannelCountAnswer::failure);
        else if (text == "normal") ok = tool.control().setChannelCountAnswer(ChannelCountAnswer::configured);
        else if (parseNumber(text, 0xFF, value))
            ok = tool.control().setChannelCountAnswer(ChannelCountAnswer::value, static_cast<std::uint8_t>(value));
        else throw UsageError{"channel-count takes a number up to 255, fail or normal: '" + text + "'"};
        tool.check(ok, "channel-count " + text);
    } else if (kind == "getmsg-length" || kind == "short-counters") {
        const std::uint32_t device = args.device();
        const bool lengths = kind == "getmsg-length";
        // The operand's name differs by kind because it appears in the message when the word is
        // missing or above 0xFF.
        const auto value = static_cast<std::uint8_t>(args.number(lengths ? "length byte" : "bytes", 0xFF));
        const auto count = static_cast<std::uint32_t>(args.optionalNumber("count", 1));
        args.end();
        tool.check(lengths ? tool.control().overrideGetMsgLength(device, value, count) : tool.control().shortErrorCounters(device, value, count),
                   kind + " " + std::to_string(value) + " for " + deviceName(device));
    } else if (kind == "add-errors") {
        const std::uint32_t device = args.device();
        const auto busErrors = static_cast<std::uint32_t>(args.number("bus errors"));
        // Overruns may be left out: "add-errors 2 5" asks for 5 bus errors and 0 overruns on
        // device 2.
        const auto overruns = static_cast<std::uint32_t>(args.optionalNumber("overruns", 0));
        args.end();
        tool.check(tool.control().addErrors(device, busErrors, overruns), "add-errors for " + deviceName(device));
    } else {
        throw UsageError{"unknown fault '" + kind + "'"};
    }
}

// Without a word it only prints the card's state; otherwise the first word picks the setting, and
// the rest follows the pattern of faultCommand.
void configCommand(ToolContext& tool, Args& args) {
    if (args.done()) {
        CtlCardStateRecord card{};
        tool.check(tool.control().cardState(card), "card state");
        tool.out << formatCardState(card);
        return;
    }
    const std::string setting = args.word("setting");
    if (setting == "devices") {
        const std::string text = args.word("device list");
        args.end();
        std::uint32_t mask = 0;
        // The mask has one bit per device, as statusCommand reads it back: 0,1,4-7 gives 0xF3.
        if (!parseDeviceList(text, mask)) throw UsageError{"not a device list (0,1,4-7, all or none): '" + text + "'"};
        tool.check(tool.control().setPresentDevices(mask), "devices " + text);
    } else if (setting == "channels") {
        const auto count = static_cast<std::uint32_t>(args.number("channels per card"));
        args.end();
        tool.check(tool.control().setChannelsPerCard(count), "channels per card " + std::to_string(count));
    } else if (setting == "queue") {
        const auto frames = static_cast<std::uint32_t>(args.number("queue capacity"));
        args.end();
        tool.check(tool.control().setQueueCapacity(frames), "queue capacity " + std::to_string(frames));
    } else if (setting == "tx-queue") {
        const unsigned device = args.device();
        const auto frames = static_cast<std::uint32_t>(args.number("transmit queue depth"));
        args.end();
        tool.check(tool.control().setTransmitDepth(device, frames),
                   "transmit queue depth " + std::to_string(frames) + " of " + deviceName(device));
    } else if (setting == "ack-node") {
        const bool present = args.take("on");
        // take() moves on only when the word matches, so "off" is tried on the same word. It also
        // returns false when no word is left, so a missing word ends here too.
        if (!present && !args.take("off")) throw UsageError{"ack-node takes on or off"};
        args.end();
        tool.check(tool.control().setAcknowledger(present), std::string("ack-node ") + (present ? "on" : "off"));
    } else if (setting == "empty-getmsg") {
        // Tried before the number, which would refuse "fail" as not numeric.
        if (args.take("fail")) {
            args.end();
            tool.check(tool.control().setEmptyGetMsgAnswer(EmptyGetMsgAnswer::failure), "empty-getmsg fail");
            return;
        }
        const auto length = static_cast<std::uint8_t>(args.number("length byte or fail", 0xFF));
        args.end();
        tool.check(tool.control().setEmptyGetMsgAnswer(EmptyGetMsgAnswer::lengthByte, length),
                   "empty-getmsg length byte " + std::to_string(length));
    } else {
        throw UsageError{"unknown setting '" + setting + "'"};
    }
}

void resetCommand(ToolContext& tool, Args& args) {
    // Reset takes no operands: "reset 3" is refused here, before anything is reset.
    args.end();
    tool.check(tool.control().resetToDefaults(), "reset");
}

}  // namespace tlv
