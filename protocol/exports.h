/* The exports of Brenlo.dll, the one table of them, in the manner of the export description files
 * of Wine's DLLs: per row the name, the result kind, the arguments (kind and name, in order) and
 * what the function does. Every export is stdcall; on x86 each argument takes one 32-bit slot.
 * tools/writer writes the .def files, the declarations of Brenlo.h, the VB module, the C#
 * NativeMethods block, the Python prototypes and canpanel's declarations from it; code that binds
 * or calls every export expands it directly:
 *
 *   #define ARGUMENT(kind, name) ...
 *   #define EXPORT(name, result, arguments, doc) ...   (arguments: ARGUMENT(...) ARGUMENT(...))
 *   BRENLO_EXPORTS(EXPORT, ARGUMENT)
 *
 * Kinds: U8 and U32 by value; BYTES_IN (a buffer read), BYTES_OUT (a buffer written), U8_OUT and
 * U32_OUT (one value written). C only: the driver shell includes it too. */
#ifndef BRENLO_EXPORTS_H
#define BRENLO_EXPORTS_H

#define BRENLO_EXPORTS(EXPORT, A)                                                                 \
    EXPORT(cpConnectDriver, U32, (),                                                              \
           "Closes every channel, then tries all @kDeviceCount@ devices. Returns how many opened" \
           " (0 to @kDeviceCount@): a count, not the highest channel number. Call it first; "     \
           "calling it again reopens them.")                                                      \
    EXPORT(cpSendCANMsg, U32,                                                                     \
           (A(U8, channel) A(BYTES_IN, data) A(U8, length) A(U32, identifier)),                   \
           "Sends length (0 to 8) bytes of data with the identifier. A refused send is tried "    \
           "again after @kSendRetryMilliseconds@ ms, up to @kSendAttempts@ attempts. 1 sent, 0 "  \
           "not sent (bad channel or length, channel not open, or refused).")                     \
    EXPORT(cpGetCANMsg, U32,                                                                      \
           (A(U8, channel) A(BYTES_OUT, data) A(U8_OUT, length) A(U32_OUT, identifier)),          \
           "Takes at most one received message. 1 a message was delivered, 0 none. Whenever the " \
           "driver answers, all 8 data bytes, the length and the identifier are written, also "   \
           "when the result is 0 (the driver says \"no message\" with a length above 8): use "    \
           "them only after a result of 1. With a bad, unopened or unanswering channel nothing "  \
           "is written.")                                                                         \
    EXPORT(cpResetErrorCounters, U32, (A(U8, channel)),                                           \
           "Sets the channel's bus-error and overrun counters to 0. 1 done, 0 refused or channel" \
           " bad.")                                                                               \
    EXPORT(cpResetMsgQue, U32, (A(U8, channel)),                                                  \
           "Empties the channel's receive queue. 1 done, 0 refused or channel bad.")              \
    EXPORT(cpSetBusParam, U32,                                                                    \
           (A(U8, channel) A(U8, timing0) A(U8, timing1) A(U32, code1) A(U32, mask1)              \
            A(U32, code2) A(U32, mask2)),                                                         \
           "Bit timing and two acceptance filters; the low 11 bits of each code and mask are "    \
           "used. Blocks about @kBusParamSettleMilliseconds@ ms after the driver accepts the "    \
           "settings. 1 applied, 0 not.")                                                         \
    EXPORT(cpSetBusParamEx, U32,                                                                  \
           (A(U8, channel) A(U8, timing0) A(U8, timing1) A(U8, code1Byte0) A(U8, code1Byte1)      \
            A(U8, code2Byte0) A(U8, code2Byte1) A(U8, mask1Byte0) A(U8, mask1Byte1)               \
            A(U8, mask2Byte0) A(U8, mask2Byte1)),                                                 \
           "As cpSetBusParam, with the eight filter bytes given to the driver unchanged.")        \
    EXPORT(cpBlinkCommsLED, U8, (A(U8, channel) A(U8, blinkValue)),                               \
           "Blinks the channel's communications LED. One byte: nonzero when the driver accepted " \
           "the request.")                                                                        \
    EXPORT(cpBlinkErrorLED, U8, (A(U8, channel) A(U8, blinkValue)),                               \
           "Blinks the channel's error LED. One byte: nonzero when the driver accepted the "      \
           "request.")                                                                            \
    EXPORT(cpGetErrorCounters, U32,                                                               \
           (A(U8, channel) A(U32_OUT, busErrors) A(U32_OUT, reserved) A(U32_OUT, overruns)),      \
           "Writes the bus-error and overrun counters; reserved is always written 0. 1 counters " \
           "read, 0 not. Nothing is written for a channel of @kDeviceCount@ or more, before the " \
           "first cpConnectDriver, for a channel whose object could not be allocated, or when "   \
           "any pointer is null; otherwise all three are cleared first, so a channel whose "      \
           "device did not open, or a refused request, leaves them 0.")                           \
    EXPORT(cpDisableCAN, U32, (A(U8, channel)),                                                   \
           "Asks the driver to disable the channel; 1 the driver accepted. What the channel does" \
           " then is the driver's: the virtual card takes it off the bus until cpSetBusParam or " \
           "cpSetBusParamEx configures it again. The device stays open.")

/* BRENLO_FOR_EACH_EXPORT(X): X(name, ...) for every export, in the table's order. */
#define BRENLO_EXPORT_NAME_ONLY_ARGUMENT(kind, name)
#define BRENLO_FOR_EACH_EXPORT(X) BRENLO_EXPORTS(X, BRENLO_EXPORT_NAME_ONLY_ARGUMENT)

#endif
