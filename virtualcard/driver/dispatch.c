/* Create, close and device-control requests, each turned into one model call under the card lock,
 * but for the shell's own requests (shell_requests.h). */
#include "shell.h"
#include "shell_requests.h"

/* A file object of TLVDEV_n carries the model's handle in FsContext, plus one: NULL is a file
 * object the model gave no handle (Wine keeps a handle whose create failed). Each is a listener of
 * its own on the card. */
static PVOID contextOf(uint32_t handle) { return (PVOID)((ULONG_PTR)handle + 1); }
static uint32_t handleOf(PFILE_OBJECT file) {
    return file && file->FsContext ? (uint32_t)((ULONG_PTR)file->FsContext - 1) : TLV_CARD_NO_HANDLE;
}

static NTSTATUS complete(PIRP irp, NTSTATUS status, ULONG_PTR information) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

#define TLV_SHELL_CODE(function) ((ULONG)CTL_CODE(0x8000, function, METHOD_BUFFERED, FILE_ANY_ACCESS))

/* The shell's own requests of the control device (shell_requests.h): 1 when code is one of them. */
static int shellRequest(ULONG code, void* buffer, ULONG outSize, NTSTATUS* status, ULONG_PTR* information) {
    if (code == TLV_SHELL_CODE(TLV_SHELL_NOOP_FUNCTION)) {
        RtlZeroMemory(buffer, outSize);
        *status = STATUS_SUCCESS;
        *information = outSize;
        return 1;
    }
    if (code != TLV_SHELL_CODE(TLV_SHELL_CLOCK_FUNCTION)) return 0;
    if (outSize < sizeof(TlvClockFigures)) {
        *status = STATUS_BUFFER_TOO_SMALL;
        *information = 0;
        return 1;
    }
    TlvClockFigures figures;
    RtlZeroMemory(&figures, sizeof figures);
    KIRQL irql;
    KeAcquireSpinLock(&tlvShell.cardLock, &irql);
    figures.ticks = tlvShell.ticker.ticks;
    figures.asleep = tlvShell.ticker.asleep ? 1 : 0;
    KeReleaseSpinLock(&tlvShell.cardLock, irql);
    RtlCopyMemory(buffer, &figures, sizeof figures);
    *status = STATUS_SUCCESS;
    *information = sizeof figures;
    return 1;
}

NTSTATUS tlvDispatchCreate(PDEVICE_OBJECT device, PIRP irp) {
    TlvDeviceExtension* ext = device->DeviceExtension;
    if (ext->isControl) return complete(irp, STATUS_SUCCESS, 0);

    KIRQL irql;
    KeAcquireSpinLock(&tlvShell.cardLock, &irql);
    int present = tlvCardDevicePresent(tlvShell.card, ext->index);
    uint32_t handle = present ? tlvCardHandleOpened(tlvShell.card, ext->index) : TLV_CARD_NO_HANDLE;
    KeReleaseSpinLock(&tlvShell.cardLock, irql);

    /* An absent device can still be reached by its \Device name; it does not open. */
    if (!present) return complete(irp, STATUS_OBJECT_NAME_NOT_FOUND, 0);
    /* Every handle of the card is taken. */
    if (handle == TLV_CARD_NO_HANDLE) return complete(irp, STATUS_TOO_MANY_OPENED_FILES, 0);
    IoGetCurrentIrpStackLocation(irp)->FileObject->FsContext = contextOf(handle);
    return complete(irp, STATUS_SUCCESS, 0);
}

NTSTATUS tlvDispatchClose(PDEVICE_OBJECT device, PIRP irp) {
    TlvDeviceExtension* ext = device->DeviceExtension;
    PFILE_OBJECT file = IoGetCurrentIrpStackLocation(irp)->FileObject;
    /* Only handles the model gave are closed on it. */
    if (!ext->isControl && handleOf(file) != TLV_CARD_NO_HANDLE) {
        KIRQL irql;
        KeAcquireSpinLock(&tlvShell.cardLock, &irql);
        tlvCardHandleClosed(tlvShell.card, handleOf(file));
        KeReleaseSpinLock(&tlvShell.cardLock, irql);
        file->FsContext = NULL;
    }
    return complete(irp, STATUS_SUCCESS, 0);
}

NTSTATUS tlvDispatchDeviceControl(PDEVICE_OBJECT device, PIRP irp) {
    TlvDeviceExtension* ext = device->DeviceExtension;
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
    ULONG inSize = stack->Parameters.DeviceIoControl.InputBufferLength;
    ULONG outSize = stack->Parameters.DeviceIoControl.OutputBufferLength;
    void* buffer = irp->AssociatedIrp.SystemBuffer;

    /* Only buffered codes share one system buffer, which is what the model expects. */
    BOOLEAN usable = (code & 3) == METHOD_BUFFERED && (buffer || (inSize == 0 && outSize == 0));
    NTSTATUS status;
    ULONG_PTR information;
    if (usable && ext->isControl && shellRequest(code, buffer, outSize, &status, &information))
        return complete(irp, status, information);
    int ok = 0;
    uint32_t returned = 0;
    if (usable) {
        KIRQL irql;
        KeAcquireSpinLock(&tlvShell.cardLock, &irql);
        /* The clock is read under the lock, so the model never sees time go back between threads. */
        uint64_t now = tlvNowMicros();
        ok = ext->isControl
                 ? tlvCardControlRequest(tlvShell.card, code, buffer, inSize, buffer, outSize, &returned, now)
                 : tlvCardDeviceRequest(tlvShell.card, handleOf(stack->FileObject), code, buffer, inSize,
                                        buffer, outSize, &returned, now);
        tlvTickerWakeLocked();
        KeReleaseSpinLock(&tlvShell.cardLock, irql);
        if (ext->isControl) tlvSyncLinks();
    }
    /* More bytes than the caller's buffer holds would be copied past its end. */
    if (!ok || returned > outSize) return complete(irp, STATUS_UNSUCCESSFUL, 0);
    return complete(irp, STATUS_SUCCESS, returned);
}
