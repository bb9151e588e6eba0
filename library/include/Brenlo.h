/* Brenlo: access to the CAN channels of the Tolvane CAN interface card.
 *
 * Eleven plain functions, exported by their undecorated names with the standard Windows calling
 * convention (the called function removes its arguments), every argument in one 32-bit slot. Call
 * cpConnectDriver first; it opens the devices TLVDEV_0 to TLVDEV_19 and may be called again to reopen
 * them. A channel is a number 0 to 19; only the low byte of a channel argument counts, so 256 is
 * channel 0. Results are 1 (nonzero) for success and 0 for failure; there are no other error codes.
 *
 * Every call blocks the calling thread until the driver has answered. The library has no threads and
 * no locks: do not call cpConnectDriver while another call is in progress, and do not use one channel
 * from two threads at once. */
#ifndef BRENLO_H
#define BRENLO_H

#include <stdint.h>

#if defined(_WIN32)
#define BRENLO_CALL __stdcall
#else
#define BRENLO_CALL
#endif

/* The library itself exports through Brenlo.def, which fixes the plain names; callers import. */
#if defined(BRENLO_STATIC) || defined(BRENLO_BUILDING_DLL)
#define BRENLO_API
#elif defined(_WIN32)
#define BRENLO_API __declspec(dllimport)
#else
#define BRENLO_API
#endif

/* BTR0 (timing0) and BTR1 (timing1) of the standard bit rates for cpSetBusParam and cpSetBusParamEx:
 * the registers of the card's controllers, whose clock is their 16 MHz oscillator divided by two
 * (8 MHz). Sample point 87.5 % (800 kbit/s: 80 %, 1 Mbit/s: 75 %), SJW 1; the reference explains
 * how to work out other rates. */
/* BEGIN bit timing table (sdk/bit_timing_blocks.py writes it from protocol/bit_timings.txt) */
#define BRENLO_BTR0_10K 0x31
#define BRENLO_BTR1_10K 0x1C
#define BRENLO_BTR0_20K 0x18
#define BRENLO_BTR1_20K 0x1C
#define BRENLO_BTR0_50K 0x09
#define BRENLO_BTR1_50K 0x1C
#define BRENLO_BTR0_100K 0x04
#define BRENLO_BTR1_100K 0x1C
#define BRENLO_BTR0_125K 0x03
#define BRENLO_BTR1_125K 0x1C
#define BRENLO_BTR0_250K 0x01
#define BRENLO_BTR1_250K 0x1C
#define BRENLO_BTR0_500K 0x00
#define BRENLO_BTR1_500K 0x1C
#define BRENLO_BTR0_800K 0x00
#define BRENLO_BTR1_800K 0x16
#define BRENLO_BTR0_1M 0x00
#define BRENLO_BTR1_1M 0x14
/* END bit timing table */

#ifdef __cplusplus
extern "C" {
#endif

/* Closes every channel, then tries all 20 devices. Returns how many opened (0 to 20): a count, not
 * the highest channel number. */
BRENLO_API uint32_t BRENLO_CALL cpConnectDriver(void);

/* Sends length (0 to 8) bytes of data with the identifier. A refused send is tried again after 1 ms,
 * up to 750 attempts. 1 sent, 0 not sent (bad channel or length, channel not open, or refused). */
BRENLO_API uint32_t BRENLO_CALL cpSendCANMsg(uint8_t channel, const uint8_t* data, uint8_t length,
                                             uint32_t identifier);

/* Takes at most one received message. 1 a message was delivered, 0 none. Whenever the driver
 * answers, all 8 data bytes, the length and the identifier are written, also when the result is 0
 * (the driver says "no message" with a length above 8): use them only after a result of 1. With a
 * bad, unopened or unanswering channel nothing is written. */
BRENLO_API uint32_t BRENLO_CALL cpGetCANMsg(uint8_t channel, uint8_t* data, uint8_t* length,
                                            uint32_t* identifier);

BRENLO_API uint32_t BRENLO_CALL cpResetErrorCounters(uint8_t channel);
BRENLO_API uint32_t BRENLO_CALL cpResetMsgQue(uint8_t channel);

/* Bit timing and two acceptance filters; the low 11 bits of each code and mask are used. Blocks about
 * 350 ms after the driver accepts the settings. */
BRENLO_API uint32_t BRENLO_CALL cpSetBusParam(uint8_t channel, uint8_t timing0, uint8_t timing1,
                                              uint32_t code1, uint32_t mask1, uint32_t code2,
                                              uint32_t mask2);

/* As cpSetBusParam, with the eight filter bytes given to the driver unchanged. */
BRENLO_API uint32_t BRENLO_CALL cpSetBusParamEx(uint8_t channel, uint8_t timing0, uint8_t timing1,
                                                uint8_t code1Byte0, uint8_t code1Byte1,
                                                uint8_t code2Byte0, uint8_t code2Byte1,
                                                uint8_t mask1Byte0, uint8_t mask1Byte1,
                                                uint8_t mask2Byte0, uint8_t mask2Byte1);

/* One byte: nonzero when the driver accepted the request. */
BRENLO_API uint8_t BRENLO_CALL cpBlinkCommsLED(uint8_t channel, uint8_t blinkValue);
BRENLO_API uint8_t BRENLO_CALL cpBlinkErrorLED(uint8_t channel, uint8_t blinkValue);

/* Writes the bus-error and overrun counters; reserved is always written 0. 1 counters read, 0 not.
 * Nothing is written for a channel of 20 or more, before the first cpConnectDriver, for a channel
 * whose object could not be allocated, or when any pointer is null; otherwise all three are
 * cleared first, so a channel whose device did not open, or a refused request, leaves them 0. */
BRENLO_API uint32_t BRENLO_CALL cpGetErrorCounters(uint8_t channel, uint32_t* busErrors,
                                                   uint32_t* reserved, uint32_t* overruns);

/* Asks the driver to disable the channel; 1 the driver accepted. What the channel does then is the
 * driver's: the virtual card takes it off the bus until cpSetBusParam or cpSetBusParamEx configures
 * it again. The device stays open. */
BRENLO_API uint32_t BRENLO_CALL cpDisableCAN(uint8_t channel);

#ifdef __cplusplus
}
#endif

#endif
