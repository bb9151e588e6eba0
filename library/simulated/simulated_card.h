/* The simulated card's control entry, exported by libBrenlo.so beside the eleven library functions.
 *
 * libBrenlo.so is the library built for Linux with an OS seam that serves \\.\TLVDEV_n from the
 * virtual card's model inside the calling process. Tests drive that model through this entry with the
 * records of \\.\TLVCTL (protocol/control_protocol.h), exactly as tlvctl drives the driver.
 * Returns 1 when the control request succeeds, 0 when it fails; *returned is the number of output
 * bytes written. */
#ifndef TLV_SIMULATED_CARD_H
#define TLV_SIMULATED_CARD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint32_t tlvSimControlRequest(uint32_t code, const void* in, uint32_t inSize, void* out,
                              uint32_t outSize, uint32_t* returned);

#ifdef __cplusplus
}
#endif

#endif
