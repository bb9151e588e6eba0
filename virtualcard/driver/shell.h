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

/* The card's clock thread (card_clock.c). The flags and the count are read and written under the
 * card lock. */
typedef struct TlvTicker {
    HANDLE thread;            /* NULL until started */
    KEVENT wake;              /* set when a request starts traffic while the thread is asleep */
    BOOLEAN asleep;           /* the thread waits for wake with no timed wake-up */
    BOOLEAN stopping;
    uint64_t ticks;           /* steps since the driver started */
} TlvTicker;

typedef struct TlvShell {
    void* cardMemory;         /* as allocated; card points into it, aligned */
    TlvCard* card;
    KSPIN_LOCK cardLock;      /* held around every model call */
    TlvTicker ticker;
    KEVENT linkLock;          /* serialises link updates, which must run at PASSIVE_LEVEL */
    PDEVICE_OBJECT control;
    PDEVICE_OBJECT devices[TLV_DEVICE_COUNT];
} TlvShell;

extern TlvShell tlvShell;

DRIVER_DISPATCH tlvDispatchCreate;
DRIVER_DISPATCH tlvDispatchClose;
DRIVER_DISPATCH tlvDispatchDeviceControl;

/* The card's time in microseconds, from the performance counter. */
uint64_t tlvNowMicros(void);

/* Starts the card's clock thread; stops it and waits for its end (from unload only). */
NTSTATUS tlvStartTicker(void);
void tlvStopTicker(void);

/* Under the card lock, after a model call: wakes the clock thread if the card now carries traffic. */
void tlvTickerWakeLocked(void);

/* Creates (wanted) or deletes the device's \DosDevices link and records the outcome. */
void tlvSetLink(TlvDeviceExtension* ext, BOOLEAN wanted);

/* Makes every TLVDEV_n link exist exactly while the model reports device n present. */
void tlvSyncLinks(void);

#endif
