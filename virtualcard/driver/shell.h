/* State shared by the parts of the kernel-mode shell around the card model. */
#ifndef TLV_SHELL_H
#define TLV_SHELL_H

#include <ntddk.h>

#include "card_engine.h"

#define TLV_NAME_CHARS 32   /* "\DosDevices\TLVDEV_19" and the like, with the terminator */

typedef struct TlvDeviceExtension {
    BOOLEAN isControl;
    unsigned index;           /* n of TLVDEV_n; 0 for the control device */
    BOOLEAN linkExists;       /* the \DosDevices link is in place now */
    WCHAR deviceName[TLV_NAME_CHARS];
    WCHAR linkName[TLV_NAME_CHARS];
} TlvDeviceExtension;

typedef struct TlvShell {
    void* cardMemory;         /* as allocated; card points into it, aligned */
    TlvCard* card;
    KSPIN_LOCK cardLock;      /* held around every model call */
    KEVENT linkLock;          /* serialises link updates, which must run at PASSIVE_LEVEL */
    PDEVICE_OBJECT control;
    PDEVICE_OBJECT devices[TLV_DEVICE_COUNT];
} TlvShell;

extern TlvShell tlvShell;

DRIVER_DISPATCH tlvDispatchCreate;
DRIVER_DISPATCH tlvDispatchClose;
DRIVER_DISPATCH tlvDispatchDeviceControl;

/* Creates (wanted) or deletes the device's \DosDevices link and records the outcome. */
void tlvSetLink(TlvDeviceExtension* ext, BOOLEAN wanted);

/* Makes every TLVDEV_n link exist exactly while the model reports device n present. */
void tlvSyncLinks(void);

#endif
