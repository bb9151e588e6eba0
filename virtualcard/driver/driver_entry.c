/* Driver entry and unload: the card memory, the control device TLVCTL, the channel devices
 * TLVDEV_0 to TLVDEV_19 and the card's clock thread. */
#include "shell.h"

#define TLV_POOL_TAG ((ULONG)'T' | (ULONG)'L' << 8 | (ULONG)'V' << 16 | (ULONG)'c' << 24)

TlvShell tlvShell;

/* directory, base and the decimal digits of number (below 100), or no digits for a negative one. */
static void formatName(WCHAR* out, const WCHAR* directory, const WCHAR* base, int number) {
    while (*directory) *out++ = *directory++;
    while (*base) *out++ = *base++;
    /* 19 writes '1' then '9', 7 writes only '7', and -1 fails both tests. The longest result,
       \DosDevices\TLVDEV_19, takes 22 of the TLV_NAME_CHARS characters with its terminator. */
    if (number >= 10) *out++ = (WCHAR)(L'0' + number / 10);
    if (number >= 0) *out++ = (WCHAR)(L'0' + number % 10);
    *out = 0;
}

static void deleteDevice(PDEVICE_OBJECT device) {
    if (!device) return;
    TlvDeviceExtension* ext = device->DeviceExtension;
    /* The link goes first: its name lies in the extension, which is freed with the device. */
    if (ext->linkExists) tlvSetLink(ext, FALSE);
    IoDeleteDevice(device);
}

/* Also undoes a DriverEntry that failed part way, so each step accepts what was never made: a null
   thread, device or card block is skipped. The clock thread must end first, because it uses the
   card and its lock until then. */
static VOID tlvUnload(PDRIVER_OBJECT driver) {
    (void)driver;
    tlvStopTicker();
    deleteDevice(tlvShell.control);
    for (unsigned n = 0; n < TLV_DEVICE_COUNT; n++) deleteDevice(tlvShell.devices[n]);
    if (tlvShell.cardMemory) ExFreePoolWithTag(tlvShell.cardMemory, TLV_POOL_TAG);
    RtlZeroMemory(&tlvShell, sizeof tlvShell);
}

/* baseName is the control device's (number -1) or the channel devices' (number n). */
static NTSTATUS createDevice(PDRIVER_OBJECT driver, const WCHAR* baseName, int number, PDEVICE_OBJECT* out) {
    TlvDeviceExtension* ext;
    UNICODE_STRING deviceName;
    WCHAR name[TLV_NAME_CHARS];
    formatName(name, L"\\Device\\", baseName, number);
    RtlInitUnicodeString(&deviceName, name);

    PDEVICE_OBJECT device;
    NTSTATUS status = IoCreateDevice(driver, sizeof(TlvDeviceExtension), &deviceName, FILE_DEVICE_UNKNOWN,
                                     0, FALSE, &device);
    if (!NT_SUCCESS(status)) return status;
    device->Flags |= DO_BUFFERED_IO;
    device->Flags &= ~DO_DEVICE_INITIALIZING;

    ext = device->DeviceExtension;
    RtlZeroMemory(ext, sizeof *ext);
    ext->isControl = number < 0;
    ext->index = number < 0 ? 0 : (unsigned)number;
    /* The extension keeps its own copy because name is on this stack, and tlvSetLink needs the
       device name whenever the link is made again. */
    RtlCopyMemory(ext->deviceName, name, sizeof name);
    formatName(ext->linkName, L"\\DosDevices\\", baseName, number);
    *out = device;
    return STATUS_SUCCESS;
}

static NTSTATUS allocateCard(void) {
    size_t alignment = tlvCardAlignment();
    /* The pool already aligns to MEMORY_ALLOCATION_ALIGNMENT; only a stricter card needs room to
       shift. For an alignment of 64, slack is 63 and a block at 0x1010 puts the card at 0x1040.
       The mask works only for powers of two. */
    size_t slack = alignment > MEMORY_ALLOCATION_ALIGNMENT ? alignment - 1 : 0;
    tlvShell.cardMemory = ExAllocatePoolWithTag(NonPagedPool, tlvCardSize() + slack, TLV_POOL_TAG);
    if (!tlvShell.cardMemory) return STATUS_INSUFFICIENT_RESOURCES;
    ULONG_PTR at = (ULONG_PTR)tlvShell.cardMemory;
    if (slack) at = (at + slack) & ~(ULONG_PTR)slack;
    tlvShell.card = tlvCardInit((void*)at);
    return STATUS_SUCCESS;
}

static NTSTATUS createDevices(PDRIVER_OBJECT driver) {
    NTSTATUS status = createDevice(driver, TLV_WIDE(TLV_CONTROL_DEVICE_NAME), -1, &tlvShell.control);
    if (!NT_SUCCESS(status)) return status;
    TlvDeviceExtension* ext = tlvShell.control->DeviceExtension;
    tlvSetLink(ext, TRUE);
    if (!ext->linkExists) return STATUS_OBJECT_NAME_COLLISION;

    for (int n = 0; n < TLV_DEVICE_COUNT; n++) {
        status = createDevice(driver, TLV_WIDE(TLV_DEVICE_BASE_NAME), n, &tlvShell.devices[n]);
        if (!NT_SUCCESS(status)) return status;
    }
    return STATUS_SUCCESS;
}

NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
    (void)registryPath;
    RtlZeroMemory(&tlvShell, sizeof tlvShell);
    KeInitializeSpinLock(&tlvShell.cardLock);
    /* Starts signalled, so the first tlvSyncLinks gets through; each wait resets it, which admits
       one caller at a time. */
    KeInitializeEvent(&tlvShell.linkLock, SynchronizationEvent, TRUE);

    NTSTATUS status = allocateCard();
    if (NT_SUCCESS(status)) status = createDevices(driver);
    if (NT_SUCCESS(status)) status = tlvStartTicker();
    if (!NT_SUCCESS(status)) {
        /* Windows does not call DriverUnload when DriverEntry fails, so the cleanup is done here. */
        tlvUnload(driver);
        return status;
    }
    driver->MajorFunction[IRP_MJ_CREATE] = tlvDispatchCreate;
    driver->MajorFunction[IRP_MJ_CLOSE] = tlvDispatchClose;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = tlvDispatchDeviceControl;
    driver->DriverUnload = tlvUnload;
    /* Needs every channel device in place, as it reads each one's extension; it makes the links
       that createDevices left out. */
    tlvSyncLinks();
    return STATUS_SUCCESS;
}
