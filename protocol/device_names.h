/* The names of the card's devices, for the C driver shell and the C++ code alike; scripts read the
 * control device's name from here too. */
#ifndef BRENLO_DEVICE_NAMES_H
#define BRENLO_DEVICE_NAMES_H

#define TLV_DEVICE_COUNT 20                /* TLVDEV_0 .. TLVDEV_19 */
#define TLV_DEVICE_BASE_NAME "TLVDEV_"     /* followed by the device number */
#define TLV_CONTROL_DEVICE_NAME "TLVCTL"   /* created as \Device\TLVCTL */
#define TLV_CONTROL_DEVICE_PATH "\\\\.\\" TLV_CONTROL_DEVICE_NAME  /* what a program opens */

#define TLV_WIDE_(text) L##text
#define TLV_WIDE(text) TLV_WIDE_(text)     /* TLV_WIDE(TLV_CONTROL_DEVICE_NAME): L"TLVCTL" */

#endif
