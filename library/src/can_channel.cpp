/*
 * Turns the calls on one CAN channel into requests to its device. The constructor opens the device
 * and works out the channel's number on its card, which most later requests carry in their record
 * or as their only input byte. The public calls check isOpen first and return 0 without asking the
 * driver if the device did not open. Results are 1 for success and 0 for failure, with no further
 * reason given.
 */
#include "can_channel.h"

#include <cstring>

#include "facts.h"

namespace brenlo {

namespace {

constexpr char kOpenFailureText[] = "Unable to open Tolvane CAN Channel";
using facts::kBusParamSettleMilliseconds;

// Sets the two bytes one by one, so their order in the record does not depend on the byte order of
// the machine.
void setFilterWord(FilterWordRecord& word, std::uint8_t byte0, std::uint8_t byte1) {
    word.bytes[0] = byte0;
    word.bytes[1] = byte1;
}

}  // namespace

// A constructor has no result to return, so a failed open is reported as debug text and leaves
// isOpen unset.
CanChannel::CanChannel(unsigned deviceNumber) {
    char path[kDevicePathSize];
    os::formatDevicePath(path, deviceNumber);
    deviceHandle = os::openDevice(path);
    if (deviceHandle == os::invalidHandle()) {
        os::debugOutput(kOpenFailureText);
        return;
    }
    isOpen = 1;
    // A failed or zero count leaves cardChannel 0: the driver promises at least one channel per
    // card, and with one channel every device is channel 0 of its card.
    const ZeroByteRecord query{};
    std::uint8_t channelsPerCard = 0;
    std::uint32_t returned = 0;
    if (request(IOCTL_CAN_GET_CHANNEL_COUNT, &query, sizeof query, &channelsPerCard, 1, &returned) &&
        returned >= 1 && channelsPerCard != 0) {
        // The device number is cut to a byte before the division. Device 5 on two-channel cards is
        // channel 1, and device 257 with three channels per card gives 1 % 3 = 1, not 257 % 3 = 2.
        cardChannel = static_cast<std::uint8_t>((deviceNumber % 256) % channelsPerCard);
    }
}

CanChannel::~CanChannel() {
    // The handle is closed only if it was opened, so an invalid one never reaches closeDevice.
    if (isOpen) os::closeDevice(deviceHandle);
}

// Does not check isOpen; callers do that first. Those that don't need the answer's size pass no
// pointer, and a local variable takes it instead.
bool CanChannel::request(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                         std::uint32_t outSize, std::uint32_t* returned) {
    std::uint32_t ignored = 0;
    return os::deviceRequest(deviceHandle, code, in, inSize, out, outSize,
                             returned ? returned : &ignored);
}

// Shared by the requests whose whole input is the channel number and which answer with nothing but
// success or failure.
std::uint32_t CanChannel::channelRequest(std::uint32_t code) {
    if (!isOpen) return 0;
    return request(code, &cardChannel, 1, nullptr, 0) ? 1 : 0;
}

std::uint8_t CanChannel::blink(std::uint32_t code, std::uint8_t blinkValue) {
    if (!isOpen) return 0;
    LedRecord record{cardChannel, blinkValue, 0};
    return request(code, &record, sizeof record, nullptr, 0) ? 1 : 0;
}

std::uint32_t CanChannel::GetMsg(std::uint32_t* identifier, std::uint8_t* data, std::uint8_t* length) {
    if (!isOpen) return 0;
    // Zeroed, so that a short answer never hands stack contents to the caller.
    CanMsgRecord record{};
    if (!request(IOCTL_CAN_GET_MSG, &cardChannel, 1, &record, sizeof record)) return 0;
    // Copies the whole data field, not just the frame's length, so the caller's buffer must have
    // room for all of it even for an empty frame.
    std::memcpy(data, record.data, sizeof record.data);
    *identifier = record.identifier;
    *length = record.length;
    // The outputs are already written when an overlong length makes this 0, so callers must go by
    // the result and not by the values.
    return record.length <= kMaxDataLength ? 1 : 0;
}

std::uint32_t CanChannel::SendMsg(std::uint32_t identifier, const std::uint8_t* data, std::uint8_t length) {
    if (!isOpen) return 0;
    // Only the low four bits count as length: 0x18 is sent as 8 bytes and 0x10 as none, while 0x0F
    // stays 15 and is refused.
    length &= 0x0F;
    if (length > kMaxDataLength) return 0;
    CanMsgRecord record{};
    record.cardChannel = cardChannel;
    // With length 0 the pointer is not touched, so it may be null.
    if (length != 0) std::memcpy(record.data, data, length);
    record.length = length;
    record.identifier = identifier;
    return request(IOCTL_CAN_SEND_MSG, &record, sizeof record, nullptr, 0) ? 1 : 0;
}

std::uint32_t CanChannel::ResetMsgQue() { return channelRequest(IOCTL_CAN_RESET_QUEUE); }

std::uint8_t CanChannel::BlinkCommsLED(std::uint8_t blinkValue) {
    return blink(IOCTL_CAN_BLINK_COMMS_LED, blinkValue);
}

std::uint8_t CanChannel::BlinkErrorLED(std::uint8_t blinkValue) {
    return blink(IOCTL_CAN_BLINK_ERROR_LED, blinkValue);
}

std::uint32_t CanChannel::ReadStatusByte(std::uint8_t* status) {
    if (!isOpen) return 0;
    const ZeroByteRecord query{};
    return request(IOCTL_CAN_READ_STATUS, &query, sizeof query, status, 1) ? 1 : 0;
}

// Fills in what both ways of setting parameters share. The pause comes only after the driver has
// accepted them and blocks the calling thread; a refusal returns at once.
std::uint32_t CanChannel::applyBusParams(BusParamRecord& record, std::uint8_t timing0,
                                         std::uint8_t timing1) {
    record.cardChannel = cardChannel;
    record.timing0 = timing0;
    record.timing1 = timing1;
    if (!request(IOCTL_CAN_SET_BUS_PARAM, &record, sizeof record, nullptr, 0)) return 0;
    os::sleepMilliseconds(kBusParamSettleMilliseconds);
    return 1;
}

// Takes codes and masks as numbers and splits each into its two filter bytes. The second byte is
// worked out differently for a mask than for a code, which the last argument of filterByte1
// selects.
std::uint32_t CanChannel::SetBusParam(std::uint8_t timing0, std::uint8_t timing1, std::uint32_t code1,
                                      std::uint32_t mask1, std::uint32_t code2, std::uint32_t mask2) {
    if (!isOpen) return 0;
    BusParamRecord record{};
    setFilterWord(record.code1, filterByte0(code1), filterByte1(code1, false));
    setFilterWord(record.code2, filterByte0(code2), filterByte1(code2, false));
    setFilterWord(record.mask1, filterByte0(mask1), filterByte1(mask1, true));
    setFilterWord(record.mask2, filterByte0(mask2), filterByte1(mask2, true));
    return applyBusParams(record, timing0, timing1);
}

// Takes the filter bytes ready-made and stores them unchanged. Both codes come before both masks
// here, whereas SetBusParam takes each code followed by its mask.
std::uint32_t CanChannel::SetBusParamEx(std::uint8_t timing0, std::uint8_t timing1,
                                        std::uint8_t code1Byte0, std::uint8_t code1Byte1,
                                        std::uint8_t code2Byte0, std::uint8_t code2Byte1,
                                        std::uint8_t mask1Byte0, std::uint8_t mask1Byte1,
                                        std::uint8_t mask2Byte0, std::uint8_t mask2Byte1) {
    if (!isOpen) return 0;
    BusParamRecord record{};
    setFilterWord(record.code1, code1Byte0, code1Byte1);
    setFilterWord(record.code2, code2Byte0, code2Byte1);
    setFilterWord(record.mask1, mask1Byte0, mask1Byte1);
    setFilterWord(record.mask2, mask2Byte0, mask2Byte1);
    return applyBusParams(record, timing0, timing1);
}

// The outputs are cleared before anything can fail, so after a 0 they hold zeros and not old
// values. The reserved one stays 0 on success too.
std::uint32_t CanChannel::GetErrorCounters(std::uint32_t* busErrors, std::uint32_t* reserved,
                                           std::uint32_t* overruns) {
    *busErrors = 0;
    *reserved = 0;
    *overruns = 0;
    if (!isOpen) return 0;
    ErrorCounterRecord record{};
    std::uint32_t returned = 0;
    // A request can succeed with a short answer. Below the minimum size it counts as a failure, so
    // counters the driver did not fill in are not reported as real zeros.
    if (!request(IOCTL_CAN_GET_ERROR_COUNTERS, &cardChannel, 1, &record, sizeof record, &returned) ||
        returned < kErrorCounterMinAnswer) {
        return 0;
    }
    *busErrors = record.busErrors;
    *overruns = record.overruns;
    return 1;
}

std::uint32_t CanChannel::ResetErrorCounters() { return channelRequest(IOCTL_CAN_RESET_ERROR_COUNTERS); }

std::uint32_t CanChannel::DisableCAN() { return channelRequest(IOCTL_CAN_DISABLE); }

}  // namespace brenlo
