/* A request of the control device that the driver shell answers itself, without the card model
 * and without the card lock: it zeroes and returns the whole output buffer at once. Benchmarks
 * time it beside a channel request with the same buffer sizes to tell the model's share of a
 * request from the driver host's. Function number 0x9FF, well above the model's control codes. */
#ifndef TLV_SHELL_REQUESTS_H
#define TLV_SHELL_REQUESTS_H

#define TLV_SHELL_NOOP_FUNCTION 0x9FF

#endif
