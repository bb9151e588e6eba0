/*
 * Implements the BRENLO_DLL functions on one shared FakeLibrary, so the handlers under test run
 * without the real library. Each function passes through logCall, which records the call and moves
 * the fake time on, and then answers from the settings a test has made. resetFakeLibrary has to
 * run before any of them, because the log pointer is null until then, and the log it is given must
 * outlive the calls.
 */
#include "fake_brenlo_dll.h"

#include <utility>

#include "BRENLO_DLL.h"

namespace {

FakeLibrary instance;

void logCall(std::string call) {
    instance.log->push_back(std::move(call));
    // At 10000 per call, one pass of the tick loop, a counter read and a fetch, takes 20000, so
    // the budget of 50000 ends the tick after the third message.
    instance.elapsedMicroseconds += instance.microsecondsPerCall;
}

std::string channelCall(const char* name, std::uint8_t channel) {
    return std::string(name) + "(" + std::to_string(channel) + ")";
}

}  // namespace

FakeLibrary& fakeLibrary() { return instance; }

FakeLibrary& resetFakeLibrary(EventLog& log) {
    // Overwrites the object in place, so references obtained earlier from fakeLibrary() stay
    // valid. The log is set afterwards because this assignment clears it.
    instance = FakeLibrary{};
    instance.log = &log;
    return instance;
}

namespace BRENLO_DLL {

bool cpConnectDriver(std::int32_t& count) {
    logCall("cpConnectDriver()");
    if (!instance.connectCount) return false;
    count = *instance.connectCount;
    return true;
}

std::int32_t cpSendCANMsg(std::uint8_t channel, std::uint8_t* data, std::uint8_t length,
                          std::int32_t identifier) {
    // Reads 11 bytes whatever the length, so the caller's array must be at least that long.
    instance.lastSendBuffer.assign(data, data + 11);
    std::string bytes;
    for (int i = 0; i < length; ++i) bytes += (i ? " " : "") + std::to_string(data[i]);
    logCall("cpSendCANMsg(" + std::to_string(channel) + ",[" + bytes + "]," +
            std::to_string(length) + "," + std::to_string(identifier) + ")");
    return instance.sendResult;
}

std::int32_t cpGetCANMsg(std::uint8_t channel, std::uint8_t* data, std::uint8_t* length,
                         std::int32_t* identifier) {
    logCall(channelCall("cpGetCANMsg", channel));
    // endlessQueue takes precedence: while it is set, anything in queue is neither delivered nor
    // removed.
    if (!instance.endlessQueue && instance.queue.empty()) {
        // What a library may leave behind on a failed fetch must be neither counted nor shown.
        *identifier = 999;
        *length = 8;
        data[0] = 99;
        return 0;
    }
    // A copy, not a reference, since pop_front destroys the front element before its fields are
    // read.
    const FakeMessage message = instance.endlessQueue ? instance.endlessMessage : instance.queue.front();
    if (!instance.endlessQueue) instance.queue.pop_front();
    *identifier = message.identifier;
    *length = message.length;
    for (int i = 0; i < 8; ++i) data[i] = message.data[i];
    return 1;
}

std::int32_t cpResetErrorCounters(std::uint8_t channel) {
    logCall(channelCall("cpResetErrorCounters", channel));
    return 1;
}

std::int32_t cpResetMsgQue(std::uint8_t channel) {
    logCall(channelCall("cpResetMsgQue", channel));
    return 1;
}

std::int32_t cpSetBusParam(std::uint8_t channel, std::uint8_t timing0, std::uint8_t timing1,
                           std::int32_t code1, std::int32_t mask1, std::int32_t code2,
                           std::int32_t mask2) {
    logCall("cpSetBusParam(" + std::to_string(channel) + "," + std::to_string(timing0) + "," +
            std::to_string(timing1) + "," + std::to_string(code1) + "," + std::to_string(mask1) +
            "," + std::to_string(code2) + "," + std::to_string(mask2) + ")");
    return 1;
}

std::uint8_t cpBlinkCommsLED(std::uint8_t channel, std::uint8_t blinkValue) {
    logCall("cpBlinkCommsLED(" + std::to_string(channel) + "," + std::to_string(blinkValue) + ")");
    return 1;
}

std::uint8_t cpBlinkErrorLED(std::uint8_t channel, std::uint8_t blinkValue) {
    logCall("cpBlinkErrorLED(" + std::to_string(channel) + "," + std::to_string(blinkValue) + ")");
    return 1;
}

std::int32_t cpGetErrorCounters(std::uint8_t channel, std::int32_t* busErrors,
                                std::int32_t* reserved, std::int32_t* overruns) {
    logCall(channelCall("cpGetErrorCounters", channel));
    // Counting goes on across ticks until the fake is reset. A first tick with two queued messages
    // reads three times and so ends by showing 103 and 203.
    ++instance.counterReads;
    *busErrors = 100 + instance.counterReads;
    *reserved = 7;
    *overruns = 200 + instance.counterReads;
    return 1;
}

std::int32_t cpDisableCAN(std::uint8_t channel) {
    logCall(channelCall("cpDisableCAN", channel));
    return 1;
}

}  // namespace BRENLO_DLL
