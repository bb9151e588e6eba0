// Talks to the running card driver the way any Windows program may.
//   card_smoke names   the default card's names open or fail as they should, TLVCTL answers
//   card_smoke links   names follow the present devices the control device sets; handles are counted
//   card_smoke abuse   every request family, odd sizes and no buffers get an answer, on the channel
//                      and the control device, the shell's no-op zeroes its output, and the card
//                      works afterwards
//   card_smoke clock   the card's clock thread ticks while a generator runs, with no request of the
//                      model, and stops waking once it has nothing left to carry
//   card_smoke move    moving the card's clock: at once with nothing on the bus, carried by the
//                      clock thread while a generator runs, refused past a day
//   card_smoke fresh   the clock of a driver just started: asleep, at most its first step made
//   card_smoke ticking starts a generator and sees the clock tick (left running, for a stop)
// Prints one line per check; the exit code is the number of failed checks.
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "card_defaults.h"
#include "control_protocol.h"
#include "protocol.h"
#include "shell_requests.h"

const char kControlPath[] = TLV_CONTROL_DEVICE_PATH;

namespace {

int failures;

void check(bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) failures++;
}

HANDLE openName(const char* path) {
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

struct Handle {
    HANDLE h;
    explicit Handle(const char* path) : h(openName(path)) {}
    ~Handle() { if (ok()) CloseHandle(h); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool ok() const { return h != INVALID_HANDLE_VALUE; }
};

// The channel count byte, or -1 when the request fails or answers other than one byte.
int channelCount(HANDLE device) {
    BYTE buffer[1] = {0};  // one zero byte in, the count out
    DWORD returned = 0;
    if (!DeviceIoControl(device, brenlo::IOCTL_CAN_GET_CHANNEL_COUNT, buffer, 1, buffer, 1, &returned, nullptr))
        return -1;
    return returned == 1 ? buffer[0] : -1;
}

bool control(HANDLE card, DWORD code, const void* in, DWORD inSize, void* out = nullptr, DWORD outSize = 0) {
    BYTE buffer[256] = {};
    if (inSize) std::memcpy(buffer, in, inSize);
    DWORD returned = 0;
    if (!DeviceIoControl(card, code, buffer, inSize, buffer, outSize, &returned, nullptr)) return false;
    if (outSize) std::memcpy(out, buffer, outSize);
    return true;
}

bool setPresent(HANDLE card, std::uint32_t mask) {
    tlv::CtlDeviceMaskRecord record;
    record.mask = mask;
    return control(card, tlv::controlCode(tlv::ControlRequest::setPresentDevices), &record, sizeof record);
}

// Open handles the card counts on TLVDEV_<device>, or -1.
long openHandles(HANDLE card, unsigned device) {
    tlv::CtlValueRecord query;
    query.value = device;
    tlv::CtlDeviceStateRecord state;
    if (!control(card, tlv::controlCode(tlv::ControlRequest::deviceState), &query, sizeof query, &state, sizeof state)) return -1;
    return static_cast<long>(state.openHandles);
}

void checkOpens(const char* path, bool expected) {
    HANDLE h = openName(path);
    DWORD error = GetLastError();
    char what[96];
    if (expected) {
        std::snprintf(what, sizeof what, "%s opens (error %lu)", path, h == INVALID_HANDLE_VALUE ? error : 0ul);
        check(h != INVALID_HANDLE_VALUE, what);
    } else {
        std::snprintf(what, sizeof what, "%s fails with error 2 (error %lu)", path,
                      h == INVALID_HANDLE_VALUE ? error : 0ul);
        check(h == INVALID_HANDLE_VALUE && error == ERROR_FILE_NOT_FOUND, what);
    }
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

int checkNames() {
    for (unsigned device = 0; device < brenlo::kDeviceCount; ++device) {
        char path[brenlo::kDevicePathSize];
        std::snprintf(path, sizeof path, brenlo::kDevicePathFormat, static_cast<int>(device));
        checkOpens(path, (tlv::kDefaultPresentDevices >> device & 1u) != 0);
    }
    checkOpens(kControlPath, true);

    Handle dev0("\\\\.\\TLVDEV_0");
    int count = dev0.ok() ? channelCount(dev0.h) : -1;
    char what[80];
    std::snprintf(what, sizeof what, "TLVDEV_0 answers IOCTL_CAN_GET_CHANNEL_COUNT with 2 (%d)", count);
    check(count == 2, what);
    return failures;
}

int checkLinks() {
    Handle card(kControlPath);
    check(card.ok(), "TLVCTL opens");
    if (!card.ok()) return failures;

    check(setPresent(card.h, 1u << 0 | 1u << 7 | 1u << 19), "present devices set to 0, 7 and 19");
    checkOpens("\\\\.\\TLVDEV_7", true);
    checkOpens("\\\\.\\TLVDEV_19", true);
    checkOpens("\\\\.\\TLVDEV_1", false);
    checkOpens("\\\\.\\TLVDEV_0", true);

    {
        Handle first("\\\\.\\TLVDEV_7"), second("\\\\.\\TLVDEV_7");
        check(openHandles(card.h, 7) == 2, "two open handles on TLVDEV_7 are counted");
    }
    check(openHandles(card.h, 7) == 0, "closing them brings the count back to 0");

    check(control(card.h, tlv::controlCode(tlv::ControlRequest::resetToDefaults), nullptr, 0), "reset");
    checkOpens("\\\\.\\TLVDEV_7", false);
    checkOpens("\\\\.\\TLVDEV_1", true);
    return failures;
}

// Fixed seed: a failing run repeats exactly.
unsigned long nextRandom(unsigned long& state) {
    state = state * 1103515245ul + 12345ul;
    return (state >> 8) & 0xFFFFFFul;
}

// Sends code with each size, once with a buffer of random bytes and once with no buffer. Returns
// the number of answers that claim more bytes than the buffer holds.
int sendAllSizes(HANDLE device, DWORD code, unsigned long& seed) {
    static const DWORD sizes[] = {0, 1, 3, 16, 24, 64, 4096};
    static BYTE buffer[4096];
    int bad = 0;
    for (DWORD size : sizes) {
        for (DWORD i = 0; i < size; i++) buffer[i] = static_cast<BYTE>(nextRandom(seed));
        DWORD returned = 0;
        if (DeviceIoControl(device, code, buffer, size, buffer, size, &returned, nullptr) && returned > size) bad++;
        returned = 0;
        DeviceIoControl(device, code, nullptr, size, nullptr, size, &returned, nullptr);
        if (returned > size) bad++;
    }
    return bad;
}

// Every transfer method of functions first..last, then codes of no family at all.
int sendFamily(HANDLE device, DWORD first, DWORD last, unsigned long& seed) {
    int bad = 0;
    for (DWORD function = first; function <= last; function++)
        for (DWORD method = 0; method < 4; method++) bad += sendAllSizes(device, brenlo::requestCode(function) + method, seed);
    for (int i = 0; i < 16; i++) bad += sendAllSizes(device, static_cast<DWORD>(nextRandom(seed) << 8 ^ nextRandom(seed)), seed);
    return bad;
}

// The shell's own no-op answers its whole output buffer, zeroed, whatever came in.
void checkShellNoop(HANDLE card) {
    BYTE buffer[24];
    std::memset(buffer, 0xA5, sizeof buffer);
    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(card, brenlo::requestCode(TLV_SHELL_NOOP_FUNCTION), buffer, 1, buffer,
                                    sizeof buffer, &returned, nullptr);
    bool zeroed = true;
    for (BYTE b : buffer) zeroed = zeroed && b == 0;
    char what[96];
    std::snprintf(what, sizeof what, "TLVCTL's no-op answers %u zeroed bytes (%lu)", unsigned(sizeof buffer), returned);
    check(ok && returned == sizeof buffer && zeroed, what);
}

int checkAbuse() {
    Handle dev0("\\\\.\\TLVDEV_0"), card(kControlPath);
    check(dev0.ok() && card.ok(), "TLVDEV_0 and TLVCTL open");
    if (!dev0.ok() || !card.ok()) return failures;

    checkShellNoop(card.h);
    unsigned long seed = 20240611ul;
    check(sendFamily(dev0.h, 0x800, 0x80F, seed) == 0, "TLVDEV_0: no answer claims more bytes than its buffer");
    const DWORD pastLast = tlv::kFirstControlFunction + tlv::kControlRequestCount + 0xF;  // and some unknown ones
    check(sendFamily(card.h, tlv::kFirstControlFunction, pastLast, seed) == 0,
          "TLVCTL: no answer claims more bytes than its buffer");

    check(control(card.h, tlv::controlCode(tlv::ControlRequest::resetToDefaults), nullptr, 0), "reset after the abuse");
    char what[80];
    int count = channelCount(dev0.h);
    std::snprintf(what, sizeof what, "the handle opened before still answers the channel count (%d)", count);
    check(count == 2, what);
    Handle again("\\\\.\\TLVDEV_0");
    count = again.ok() ? channelCount(again.h) : -1;
    std::snprintf(what, sizeof what, "TLVDEV_0 opens again and answers the channel count (%d)", count);
    check(count == 2, what);
    return failures;
}

bool clockFigures(HANDLE card, TlvClockFigures& figures) {
    BYTE buffer[sizeof figures] = {};
    DWORD returned = 0;
    if (!DeviceIoControl(card, brenlo::requestCode(TLV_SHELL_CLOCK_FUNCTION), buffer, 0, buffer, sizeof buffer,
                         &returned, nullptr) ||
        returned != sizeof figures)
        return false;
    std::memcpy(&figures, buffer, sizeof figures);
    return true;
}

// Waits up to 5 s for the clock thread to sleep; its figures then.
bool asleepWithin5s(HANDLE card, TlvClockFigures& figures) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (clockFigures(card, figures) && figures.asleep) return true;
        Sleep(10);
    }
    return false;
}

bool startGenerator(HANDLE card, std::uint32_t gapMicros) {
    tlv::CtlGeneratorRecord generator{};
    generator.timing0 = 3;  // 125 kbit/s
    generator.timing1 = 0x1C;
    generator.identifierMode = generator.dataMode = tlv::GeneratorMode::fixed;
    generator.length = 8;
    generator.gapMicros = gapMicros;
    generator.seed = 1;
    return control(card, tlv::controlCode(tlv::ControlRequest::startGenerator), &generator, sizeof generator);
}

// Ticks counted while a generator runs and no request reaches the model: a quiet client's first
// request finds the traffic carried.
bool ticksWithoutRequests(HANDLE card) {
    TlvClockFigures before{}, after{};
    if (!clockFigures(card, before)) return false;
    Sleep(200);
    return clockFigures(card, after) && !after.asleep && after.ticks >= before.ticks + 20;
}

int checkClock() {
    Handle card(kControlPath);
    check(card.ok(), "TLVCTL opens");
    if (!card.ok()) return failures;
    check(control(card.h, tlv::controlCode(tlv::ControlRequest::resetToDefaults), nullptr, 0), "reset");
    TlvClockFigures idle{}, later{};
    check(asleepWithin5s(card.h, idle), "with nothing to carry the clock sleeps");
    Sleep(100);
    check(clockFigures(card.h, later) && later.asleep && later.ticks == idle.ticks,
          "an idle card's clock makes no step in 100 ms");

    check(startGenerator(card.h, 1000), "a generator starts");
    check(ticksWithoutRequests(card.h), "the clock ticks while the generator runs, with no request");

    const tlv::CtlValueRecord slot0{};
    check(control(card.h, tlv::controlCode(tlv::ControlRequest::stopGenerator), &slot0, sizeof slot0),
          "the generator stops");
    check(asleepWithin5s(card.h, idle), "once its last frame has left the clock sleeps again");
    Sleep(100);
    check(clockFigures(card.h, later) && later.asleep && later.ticks == idle.ticks, "and makes no step");

    BYTE small[8] = {};
    DWORD returned = 0;
    check(!DeviceIoControl(card.h, brenlo::requestCode(TLV_SHELL_CLOCK_FUNCTION), small, 0, small, sizeof small,
                           &returned, nullptr),
          "the clock figures refuse a short buffer");
    return failures;
}

// Moves the card's clock by micros; the card's answer, or false when it refuses.
bool moveClock(HANDLE card, std::uint64_t micros, tlv::CtlClockRecord& clock) {
    tlv::CtlClockMoveRecord move;
    move.micros = micros;
    return control(card, tlv::controlCode(tlv::ControlRequest::moveClock), &move, sizeof move, &clock, sizeof clock);
}

std::uint32_t producedBy0(HANDLE card) {
    tlv::CtlCardStateRecord state{};
    return control(card, tlv::controlCode(tlv::ControlRequest::cardState), nullptr, 0, &state, sizeof state)
               ? std::uint32_t{state.generators[0].produced}
               : 0;
}

int checkMove() {
    Handle card(kControlPath);
    check(card.ok() && control(card.h, tlv::controlCode(tlv::ControlRequest::resetToDefaults), nullptr, 0), "reset");
    if (!card.ok()) return failures;
    constexpr std::uint64_t kSecond = 1000000;
    struct Case {
        const char* what;
        std::uint64_t micros;
        bool accepted;
    };
    const Case cases[] = {
        {"with nothing on the bus, a move of 5 s is made at once", 5 * kSecond, true},
        {"a move of a day is taken", tlv::kMaxClockMoveMicros, true},
        {"a move of more than a day is refused, and moves nothing", tlv::kMaxClockMoveMicros + 1, false},
    };
    for (const Case& c : cases) {
        tlv::CtlClockRecord before{}, clock{}, after{};
        const bool looked = moveClock(card.h, 0, before);
        const bool accepted = moveClock(card.h, c.micros, clock);
        moveClock(card.h, 0, after);
        const std::uint64_t moved = std::uint64_t{after.nowMicros} - std::uint64_t{before.nowMicros};
        // Real time passes between the requests too; far less than a second.
        check(looked && accepted == c.accepted && after.movingMicros == 0 &&
                  moved >= (c.accepted ? c.micros : 0) && moved < (c.accepted ? c.micros : 0) + kSecond,
              c.what);
    }

    // 10 ms apart: 2 s of the card's time bring 200 frames, however fast the thread moves it.
    check(startGenerator(card.h, 10000), "a generator starts");
    tlv::CtlClockRecord start{}, clock{};
    const std::uint32_t producedBefore = producedBy0(card.h);
    const DWORD realStart = GetTickCount();
    check(moveClock(card.h, 2 * kSecond, start) && start.movingMicros > 0, "with traffic, a move is left to the clock thread");
    bool done = false;
    for (int attempt = 0; attempt < 1000 && !done; ++attempt) {
        Sleep(10);
        done = moveClock(card.h, 0, clock) && clock.movingMicros == 0;
    }
    const std::uint64_t cardMicros = std::uint64_t{clock.nowMicros} - std::uint64_t{start.nowMicros};
    const std::uint64_t frames = producedBy0(card.h) - producedBefore;
    const std::uint64_t expected = cardMicros / 10000;
    char what[160];
    std::snprintf(what, sizeof what, "the clock thread moves it: %llu ms of the card's time in %lu ms, %llu frames",
                  static_cast<unsigned long long>(cardMicros / 1000), GetTickCount() - realStart,
                  static_cast<unsigned long long>(frames));
    check(done && cardMicros >= 2 * kSecond && frames + 1 >= expected && frames <= expected + 2, what);
    check(control(card.h, tlv::controlCode(tlv::ControlRequest::resetToDefaults), nullptr, 0), "reset");
    TlvClockFigures figures{};
    check(asleepWithin5s(card.h, figures), "the clock sleeps again");
    return failures;
}

int checkFresh() {
    Handle card(kControlPath);
    TlvClockFigures figures{};
    check(card.ok() && asleepWithin5s(card.h, figures), "a new driver's clock sleeps");
    check(figures.ticks <= 1, "and counts no more than its first step");
    return failures;
}

int checkTicking() {
    Handle card(kControlPath);
    check(card.ok() && startGenerator(card.h, 0), "a saturating generator starts");
    check(ticksWithoutRequests(card.h), "the clock ticks");
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "names") == 0) return checkNames();
    if (argc == 2 && std::strcmp(argv[1], "links") == 0) return checkLinks();
    if (argc == 2 && std::strcmp(argv[1], "abuse") == 0) return checkAbuse();
    if (argc == 2 && std::strcmp(argv[1], "clock") == 0) return checkClock();
    if (argc == 2 && std::strcmp(argv[1], "move") == 0) return checkMove();
    if (argc == 2 && std::strcmp(argv[1], "fresh") == 0) return checkFresh();
    if (argc == 2 && std::strcmp(argv[1], "ticking") == 0) return checkTicking();
    std::fprintf(stderr, "usage: card_smoke names|links|abuse|clock|move|fresh|ticking\n");
    return 100;
}
