// The server's lines, written once: what a socketcand client reads from it.
#pragma once

namespace tlvcand::text {

constexpr char kHi[] = "< hi >";
constexpr char kOk[] = "< ok >";
constexpr char kEcho[] = "< echo >";
constexpr char kCouldNotOpenBus[] = "< error could not open bus >";
constexpr char kUnknownCommand[] = "< error unknown command >";
constexpr char kNoBusOpen[] = "< error no bus is open >";
constexpr char kTooLong[] = "< error command too long >";
constexpr char kStrayText[] = "< error text outside a command >";
constexpr char kCardRefused[] = "< error the card refused the frame >";
constexpr char kFloodClosing[] = "< error too many bad commands in a row: closing the connection >";
constexpr char kServerEnding[] = "< error the server is ending >";

// Linux error classes (the identifier bits of an error frame) the card's counters map to.
constexpr unsigned kErrorClassController = 0x004;  // overruns: the controller lost frames
constexpr unsigned kErrorClassBusError = 0x080;

}  // namespace tlvcand::text
