// The C functions of brenlo_reader.h over ChannelReader. Nothing throws out of them: the reader is
// built without exceptions, and its one allocation (the ring) is checked.
#include <new>

#include "brenlo_reader.h"
#include "channel_reader.h"

struct BrenloReader {
    brenlo::reader::ChannelReader reader;
};

namespace {
constexpr unsigned kChannelCount = 20;
}

extern "C" {

BRENLO_READER_API BrenloReader* brenloReaderStart(uint8_t channel, double bitRate, double pollIntervalSeconds,
                                                  uint32_t ringEntries) {
    // The negated comparisons also refuse NaN, which fails every ordering test. A ring of one
    // entry is refused because the loss entry written after a take would fill it again, and under
    // steady traffic no frame would find room.
    if (channel >= kChannelCount || !(bitRate > 0) || !(pollIntervalSeconds > 0) || pollIntervalSeconds > 1 ||
        ringEntries < 2)
        return nullptr;
    // The inner braces build the reader in place, as it can't be copied. A failed ring allocation
    // does not show here but in start.
    auto* made = new (std::nothrow) BrenloReader{{channel, bitRate, pollIntervalSeconds, ringEntries}};
    if (made == nullptr) return nullptr;
    if (!made->reader.start()) {
        delete made;
        return nullptr;
    }
    return made;
}

BRENLO_READER_API int32_t brenloReaderWait(BrenloReader* reader, BrenloReaderEntry* entries, uint32_t capacity,
                                           double timeoutSeconds) {
    // The same -1 that a stopped reader gives, so callers can't tell the two apart by the result.
    if (reader == nullptr || entries == nullptr || capacity == 0) return -1;
    return reader->reader.wait(entries, capacity, timeoutSeconds);
}

BRENLO_READER_API void brenloReaderInterrupt(BrenloReader* reader) {
    if (reader) reader->reader.interrupt();
}

BRENLO_READER_API void brenloReaderWake(BrenloReader* reader) {
    if (reader) reader->reader.wake();
}

BRENLO_READER_API void brenloReaderCounts(BrenloReader* reader, BrenloReaderCounts* counts) {
    if (reader && counts) *counts = reader->reader.counts();
}

BRENLO_READER_API uint32_t brenloReaderResetCounters(BrenloReader* reader) {
    return reader ? reader->reader.resetCounters() : 0;
}

BRENLO_READER_API void brenloReaderStop(BrenloReader* reader) {
    if (reader) reader->reader.stop();
}

BRENLO_READER_API void brenloReaderFree(BrenloReader* reader) {
    if (reader == nullptr) return;
    // The caller may have stopped the reader already, so stop has to bear a second call. No other
    // thread may still be inside a call on this reader when it is deleted.
    reader->reader.stop();
    delete reader;
}

}  // extern "C"
