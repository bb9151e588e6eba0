/* Requests of the control device that the driver shell answers itself, without the card model.
 *
 * The no-op zeroes and returns the whole output buffer at once, without the card lock. Benchmarks
 * time it beside a channel request with the same buffer sizes to tell the model's share of a
 * request from the driver host's. Function number 0x9FF, well above the model's control codes.
 *
 * The clock figures answer TlvClockFigures, read under the card lock: how many steps the card's
 * clock thread has made since the driver started, and whether it waits for traffic with no timed
 * wake-up. Tests watch the thread through them. */
#ifndef TLV_SHELL_REQUESTS_H
#define TLV_SHELL_REQUESTS_H

#include <stdint.h>

#define TLV_SHELL_NOOP_FUNCTION 0x9FF
#define TLV_SHELL_CLOCK_FUNCTION 0x9FE

typedef struct TlvClockFigures {
    uint64_t ticks;
    uint8_t asleep;
    uint8_t reserved[7];
} TlvClockFigures;

#endif
