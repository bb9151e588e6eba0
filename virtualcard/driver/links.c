/* The \DosDevices links of the channel devices follow the model: a name opens only while its
 * device is present, because the object manager fails an open of a missing link with
 * "file not found" before the driver is asked. */
#include "shell.h"

static void readPresence(int present[TLV_DEVICE_COUNT]) {
    KIRQL irql;
    KeAcquireSpinLock(&tlvShell.cardLock, &irql);
    for (unsigned n = 0; n < TLV_DEVICE_COUNT; n++) present[n] = tlvCardDevicePresent(tlvShell.card, n);
    KeReleaseSpinLock(&tlvShell.cardLock, irql);
}

void tlvSetLink(TlvDeviceExtension* ext, BOOLEAN wanted) {
    UNICODE_STRING link, device;
    RtlInitUnicodeString(&link, ext->linkName);
    RtlInitUnicodeString(&device, ext->deviceName);
    NTSTATUS status = wanted ? IoCreateSymbolicLink(&link, &device) : IoDeleteSymbolicLink(&link);
    if (NT_SUCCESS(status)) ext->linkExists = wanted;
}

void tlvSyncLinks(void) {
    int present[TLV_DEVICE_COUNT];
    KeWaitForSingleObject(&tlvShell.linkLock, Executive, KernelMode, FALSE, NULL);
    readPresence(present);
    for (unsigned n = 0; n < TLV_DEVICE_COUNT; n++) {
        TlvDeviceExtension* ext = tlvShell.devices[n]->DeviceExtension;
        BOOLEAN wanted = present[n] ? TRUE : FALSE;
        if (ext->linkExists != wanted) tlvSetLink(ext, wanted);
    }
    KeSetEvent(&tlvShell.linkLock, IO_NO_INCREMENT, FALSE);
}
