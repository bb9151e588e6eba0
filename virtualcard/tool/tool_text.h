// Arguments of tlvctl read from text, and the lines it prints: portable, tested natively.
#pragma once

#include <cstdint>
#include <string>

#include "card_control.h"

namespace tlv {

// Decimal, or hex with 0x; false when not a number up to max.
bool parseNumber(const std::string& text, std::uint64_t max, std::uint64_t& value);

// "3" or "TLVDEV_3" (any case): a device number that fits a record's byte (the card knows which
// devices it has).
bool parseDevice(const std::string& text, std::uint32_t& device);

// "0,1,4-7", "all" (every device of the card) or "none": a mask of devices 0 to 31.
bool parseDeviceList(const std::string& text, std::uint32_t& mask);

// A bit rate ("125000", "125k", "1M") or a register pair ("03:1C", hex): the register pair.
bool parseBitRate(const std::string& text, std::uint8_t& timing0, std::uint8_t& timing1);

// Milliseconds with up to three decimals ("10", "0.5"): microseconds.
bool parseMillis(const std::string& text, std::uint32_t& micros);

// A card request code by name ("SEND_MSG", "IOCTL_CAN_SEND_MSG", any case) or number.
bool parseRequestCode(const std::string& text, std::uint32_t& code);
// "SEND_MSG" and so on, or the code in hex.
std::string requestCodeName(std::uint32_t code);
// Every name parseRequestCode takes, "SEND_MSG, GET_MSG, ...", for help and errors.
std::string requestCodeNames();

// "TLVDEV_3": the device's name (TLV_DEVICE_BASE_NAME and its number).
std::string deviceName(unsigned device);

// "TLVDEV_3", "GEN0" to "GEN3", "REMOTE", "PLAY".
std::string originName(std::uint8_t origin);

// "(0000000012.345678)"
std::string formatTime(std::uint64_t micros);

// "1 frame", "2 frames": count with the word it counts.
std::string counted(std::uint64_t count, const char* one, const char* many);

// A delay in milliseconds to the microsecond: "2080.125 ms".
std::string formatDelay(std::uint64_t micros);

// "(0000000001.001080) TLVDEV_0 780#0A3C0B"; verbose adds the bit rate and who got it.
std::string formatBusEntry(const BusLogEntryRecord& entry, bool verbose);

// "(0000000001.000000) #12 TLVDEV_1 SEND_MSG in=16 01 0A... out=0/0 ok"
std::string formatRequestEntry(const RequestLogEntryRecord& entry);

// One line per device, and the card's configuration and generators.
std::string formatDeviceState(unsigned device, const CtlDeviceStateRecord& state);
// One open handle of a device, indented under its device's line: its own queue, filter and view
// of the counters.
std::string formatHandleState(const CtlHandleStateRecord& handle);
std::string formatCardState(const CtlCardStateRecord& state);

}  // namespace tlv
