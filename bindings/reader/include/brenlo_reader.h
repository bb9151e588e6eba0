/* brenlo_reader: reception of one open Brenlo channel that does not depend on the caller's thread.
 *
 * Per channel one native thread drains the card through the library's own cpGetCANMsg and
 * cpGetErrorCounters into a ring, stamping each frame with the host's time when it left the card.
 * It polls at the poll interval while frames flow, then backs off, doubling the wait after each
 * empty poll, to at most three quarters of the time the card's 256-frame queue takes to fill at the
 * channel's bit rate. A caller takes what the ring holds in batches with brenloReaderWait, which
 * waits in native code for the first entry: it is woken at once for the first frames after a quiet
 * poll and the last of a stream, and within a stream every 8 ms or once 256 entries wait. Losses
 * come as entries in their place among the frames: the card's overruns and bus errors (the
 * counters are read every 100 ms and after a burst), frames whose identifier does not fit 29 bits,
 * and frames the full ring had no room for. A loss entry marked restarted says the channel was
 * reset under the reader: its counters went back without brenloReaderResetCounters (a reset of the
 * card, or of its counters from outside the reader), or the card failed a poll after it had
 * answered an empty queue with a length byte above 8, as it fails every poll of a handle that is
 * off the bus with nothing queued (a reset of the card takes the channel off the bus, whatever its
 * counters stood at). One reset, one such entry: the polls that fail after it report nothing more
 * until the card answers an empty queue with the length byte again. A card that fails every poll
 * of an empty queue shows a reset only through counters that went back. The counts after a
 * restart are counted from the values read then. The reader does not touch the bus parameters:
 * its caller puts its own back.
 *
 * The channel must be open (cpConnectDriver) with its bus parameters set; cpConnectDriver must not be
 * called while a reader of the process runs. Sends on the channel from other threads are safe while
 * the reader polls: the library's channel objects do not change after cpConnectDriver.
 * Functions use the C calling convention. */
#ifndef BRENLO_READER_H
#define BRENLO_READER_H

#include <stdint.h>

#if defined(_WIN32) && defined(BRENLO_READER_BUILDING)
#define BRENLO_READER_API __declspec(dllexport)
#elif defined(_WIN32)
#define BRENLO_READER_API __declspec(dllimport)
#else
#define BRENLO_READER_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
    BRENLO_READER_FRAME = 0, /* a received data frame: identifier, length, data */
    BRENLO_READER_LOSS = 1   /* counts that grew since the entry before: the four loss fields */
};

/* 40 bytes, the same on every platform. */
typedef struct BrenloReaderEntry {
    double hostTime;          /* seconds since 1970-01-01 UTC when the frame left the card */
    uint32_t identifier;
    uint8_t kind;             /* BRENLO_READER_FRAME or BRENLO_READER_LOSS */
    uint8_t length;           /* 0 to 8 */
    uint8_t restarted;        /* BRENLO_READER_LOSS: 1 when the channel was reset under the reader (see above) */
    uint8_t reserved;
    uint8_t data[8];
    uint32_t overruns;        /* frames lost in the card's full queue */
    uint32_t busErrors;
    uint32_t badIdentifiers;  /* frames received with an identifier above 0x1FFFFFFF, dropped */
    uint32_t ringOverruns;    /* frames lost in this reader's full ring (nobody took them) */
} BrenloReaderEntry;

/* Totals since the reader started. */
typedef struct BrenloReaderCounts {
    uint64_t frames;          /* frames put into the ring */
    uint64_t overruns;
    uint64_t busErrors;
    uint64_t badIdentifiers;
    uint64_t ringOverruns;
    uint64_t polls;           /* cpGetCANMsg calls */
    uint64_t restarts;        /* loss entries marked restarted */
} BrenloReaderCounts;

/* Starts the reader of channel (0 to 19) at bitRate bit/s, polling every pollIntervalSeconds while
 * frames flow, into a ring of ringEntries entries (at least 2). Null when an argument is out of range or the
 * ring or the thread could not be made. */
BRENLO_READER_API struct BrenloReader* brenloReaderStart(uint8_t channel, double bitRate,
                                                         double pollIntervalSeconds, uint32_t ringEntries);

/* Takes up to capacity entries, oldest first. Waits up to timeoutSeconds (negative: for ever) for the
 * first one. Returns the count taken, 0 when the wait ended empty (its time ran out, or
 * brenloReaderInterrupt ended it), -1 once the reader is stopped. */
BRENLO_READER_API int32_t brenloReaderWait(struct BrenloReader* reader, BrenloReaderEntry* entries,
                                           uint32_t capacity, double timeoutSeconds);

/* Ends the wait in progress at once, or else the next wait: the caller has something else to look
 * at (a frame its program sent to itself, a receiver that shut down). */
BRENLO_READER_API void brenloReaderInterrupt(struct BrenloReader* reader);

/* Polls at the short interval again at once: a send on the bus may bring an answer. */
BRENLO_READER_API void brenloReaderWake(struct BrenloReader* reader);

BRENLO_READER_API void brenloReaderCounts(struct BrenloReader* reader, BrenloReaderCounts* counts);

/* cpResetErrorCounters on the reader's channel, between two of its counter reads, so that the
 * card's overruns and bus errors after it are reported counted from zero. Its result: 1 done. */
BRENLO_READER_API uint32_t brenloReaderResetCounters(struct BrenloReader* reader);

/* Ends the thread; waits in progress and later return -1. The channel stays as it is. */
BRENLO_READER_API void brenloReaderStop(struct BrenloReader* reader);

/* Frees a stopped reader (stops it first if need be). No wait may be in progress or start later. */
BRENLO_READER_API void brenloReaderFree(struct BrenloReader* reader);

#ifdef __cplusplus
}
#endif

#endif
