/* The virtual card's model as the driver shell sees it: plain C, no OS headers, so the kernel-mode
 * shell (C, DDK headers) and the portable C++ model meet here. The shell serialises every call with
 * one lock and moves the card on by its own clock between requests (tlvCardAdvance); the model
 * keeps all its state in the memory handed to tlvCardInit and allocates nothing.
 *
 * In and out may be the same buffer (METHOD_BUFFERED): the model reads all of its input before it
 * writes any output. */
#ifndef TLV_CARD_ENGINE_H
#define TLV_CARD_ENGINE_H

#include <stddef.h>
#include <stdint.h>

#include "device_names.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TlvCard TlvCard;

/* Bytes and alignment the shell must provide for one card. */
size_t tlvCardSize(void);
size_t tlvCardAlignment(void);

/* Builds the card with its default configuration in memory of tlvCardSize() bytes. */
TlvCard* tlvCardInit(void* memory);

/* Records on the card, for its status, that it was rebuilt for the recoveries-th time at
 * lastMicros, because checks proved its state inconsistent. A reset of the card keeps the record. */
void tlvCardNoteRecovery(TlvCard* card, uint32_t recoveries, uint64_t lastMicros);

/* 1 when every value of the card is within what its own requests leave (no index, count or divisor
 * out of range), else 0: for a card in memory that another process wrote. tlvCardUsable checks
 * only what a request relies on to stay within the card's memory (not each frame queued), cheaply
 * enough to be checked before every request. */
int tlvCardConsistent(const TlvCard* card);
int tlvCardUsable(const TlvCard* card);

/* Builds the card with its defaults in memory, taking over what of a damaged card is within its
 * range: the configuration, each device's bus parameters, filter and counters, the clock and the
 * logs' numbering; the frames the damaged card's queues held are counted as overruns. */
TlvCard* tlvCardSalvage(void* memory, const TlvCard* damaged);

/* 1 when TLVDEV_<device> exists now (its name must open), else 0. */
int tlvCardDevicePresent(const TlvCard* card, unsigned device);

/* Handles open at once on one card, all its devices together: twenty processes holding every one
 * of the twenty devices, and room beside them. Each open handle is a listener of its own, with a
 * receive queue of the card's queue capacity. */
#define TLV_CARD_MAX_HANDLES 512
#define TLV_CARD_NO_HANDLE 0xFFFFFFFFu

/* Handles, from IRP_MJ_CREATE and IRP_MJ_CLOSE of TLVDEV_<device>. Opened: the new handle's number
 * (below TLV_CARD_MAX_HANDLES), or TLV_CARD_NO_HANDLE when device is out of range or every handle
 * is taken; whether the device is present is the caller's to ask first. Restored: handle `handle`
 * of device opened again on a card built anew, for an opener that still holds it; 1 done, 0 when
 * the number is out of range or taken. Closed: the handle leaves the bus and is free; a number
 * not open changes nothing. A reset of the card keeps its handles open. */
uint32_t tlvCardHandleOpened(TlvCard* card, unsigned device);
int tlvCardHandleRestored(TlvCard* card, unsigned device, uint32_t handle);
void tlvCardHandleClosed(TlvCard* card, uint32_t handle);

/* One request through an open handle of a device, or on the control device. Returns 1 when the
 * request succeeds and 0 when it fails (so does any request through a handle not open);
 * *returned is the number of output bytes written (0 on failure). nowMicros is a monotonic clock
 * in microseconds. Any code, any sizes and any bytes are answered. */
int tlvCardDeviceRequest(TlvCard* card, uint32_t handle, uint32_t code, const void* in,
                         uint32_t inSize, void* out, uint32_t outSize, uint32_t* returned,
                         uint64_t nowMicros);
int tlvCardControlRequest(TlvCard* card, uint32_t code, const void* in, uint32_t inSize,
                          void* out, uint32_t outSize, uint32_t* returned, uint64_t nowMicros);

/* A request through an open handle answered without the rest of the card: when the card is quiet
 * (nothing to carry, so its time moves nothing) and the request changes only the state of the handle
 * and of its device (receiving, the status, the counters, the LEDs, the channel count, emptying the
 * queues), it is answered as tlvCardDeviceRequest answers it, and its entry of the request log waits
 * beside the device until the card's next other call numbers it, in the order of `order` (a clock
 * finer than nowMicros). A shell may so answer requests on different devices at once, each under a
 * lock of its device, while no other call of the card runs. Returns 1 or 0 as tlvCardDeviceRequest,
 * or TLV_CARD_NOT_ALONE, with nothing changed, when the request needs the whole card now. */
#define TLV_CARD_NOT_ALONE (-1)
int tlvCardDeviceRequestAlone(TlvCard* card, uint32_t handle, uint32_t code, const void* in,
                              uint32_t inSize, void* out, uint32_t outSize, uint32_t* returned,
                              uint64_t nowMicros, uint64_t order);
/* The device `handle` is open on, or TLV_DEVICE_COUNT when it is not open. */
unsigned tlvCardDeviceOfHandle(const TlvCard* card, uint32_t handle);

/* The card's own clock, between requests: moves the bus on towards nowMicros by at most
 * stepMicros of the card's time, carrying what a request at that time would carry first, so that
 * a request finds little left to carry. The shell calls it under its lock, again and again while
 * TLV_CARD_BEHIND, releasing the lock in between, so that no hold lasts longer than one step.
 * The card's time is nowMicros plus what the control request moveClock put it ahead, of which each
 * call adds one millisecond more while a move goes on. */
#define TLV_CARD_IDLE 0      /* nothing left to carry: no tick is needed until a request starts traffic */
#define TLV_CARD_CARRYING 1  /* at nowMicros, and traffic goes on */
#define TLV_CARD_BEHIND 2    /* one step done, short of nowMicros or of a clock move, and traffic goes on */
int tlvCardAdvance(TlvCard* card, uint64_t nowMicros, uint64_t stepMicros);

/* 1 while a generator runs, a played log has frames left or a frame is on the bus: then time alone
 * changes what the card's clients see, and the shell's clock must tick. */
int tlvCardCarrying(const TlvCard* card);

#ifdef __cplusplus
}
#endif

#endif
