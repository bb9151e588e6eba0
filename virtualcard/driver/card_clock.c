/* The card's clock: the time every model call is made at, and a system thread that moves the model
 * on every millisecond while it carries traffic, so that a request finds at most about a
 * millisecond of traffic left to carry. With nothing to carry the thread waits for a request that
 * starts some, with no timed wake-up. Each hold of the card lock carries at most TLV_TICK_STEP_MICROS
 * of the card's time, so a late tick (a busy host) is carried in short holds. */
#include "shell.h"

#define TLV_TICK_PERIOD (-10000)        /* 1 ms, relative, in 100 ns units */
#define TLV_TICK_STEP_MICROS 10000u     /* about 180 frames of the busiest bus */
#define TLV_TICK_STOP (-1)

/* ntoskrnl exports them; mingw's ntddk.h does not declare them. */
NTSYSAPI NTSTATUS NTAPI ZwWaitForSingleObject(HANDLE handle, BOOLEAN alertable, PLARGE_INTEGER timeout);
NTSYSAPI NTSTATUS NTAPI ZwYieldExecution(VOID);

uint64_t tlvNowMicros(void) {
    LARGE_INTEGER frequency;
    LARGE_INTEGER counter = KeQueryPerformanceCounter(&frequency);
    uint64_t f = (uint64_t)frequency.QuadPart, t = (uint64_t)counter.QuadPart;
    /* Split so that counter * 1000000 cannot overflow. */
    return t / f * 1000000u + t % f * 1000000u / f;
}

/* One step under the card lock: a TLV_CARD_* result, or TLV_TICK_STOP. */
static int tickOnce(void) {
    TlvTicker* ticker = &tlvShell.ticker;
    KIRQL irql;
    KeAcquireSpinLock(&tlvShell.cardLock, &irql);
    int result = ticker->stopping ? TLV_TICK_STOP
                                  : tlvCardAdvance(tlvShell.card, tlvNowMicros(), TLV_TICK_STEP_MICROS);
    if (result != TLV_TICK_STOP) ticker->ticks++;
    /* Decided under the lock, so a request that starts traffic after this step sees it. */
    if (result == TLV_CARD_IDLE) ticker->asleep = TRUE;
    KeReleaseSpinLock(&tlvShell.cardLock, irql);
    return result;
}

static VOID tickerThread(PVOID context) {
    (void)context;
    LARGE_INTEGER period;
    period.QuadPart = TLV_TICK_PERIOD;
    for (;;) {
        int result = tickOnce();
        /* Behind (a late tick, a moved clock): the next step at once, but first a request that
         * spins for the lock gets it. Wine's spin lock is no queue: taken again at once, the
         * thread would keep it from a waiter for the whole catch-up. */
        while (result == TLV_CARD_BEHIND) {
            ZwYieldExecution();
            result = tickOnce();
        }
        if (result == TLV_TICK_STOP) break;
        KeWaitForSingleObject(&tlvShell.ticker.wake, Executive, KernelMode, FALSE,
                              result == TLV_CARD_IDLE ? NULL : &period);
    }
    PsTerminateSystemThread(STATUS_SUCCESS);
}

void tlvTickerWakeLocked(void) {
    TlvTicker* ticker = &tlvShell.ticker;
    if (ticker->asleep && tlvCardCarrying(tlvShell.card)) {
        ticker->asleep = FALSE;
        KeSetEvent(&ticker->wake, IO_NO_INCREMENT, FALSE);
    }
}

NTSTATUS tlvStartTicker(void) {
    TlvTicker* ticker = &tlvShell.ticker;
    KeInitializeEvent(&ticker->wake, SynchronizationEvent, FALSE);
    return PsCreateSystemThread(&ticker->thread, THREAD_ALL_ACCESS, NULL, NULL, NULL, tickerThread, NULL);
}

void tlvStopTicker(void) {
    TlvTicker* ticker = &tlvShell.ticker;
    if (!ticker->thread) return;
    KIRQL irql;
    KeAcquireSpinLock(&tlvShell.cardLock, &irql);
    ticker->stopping = TRUE;
    KeReleaseSpinLock(&tlvShell.cardLock, irql);
    KeSetEvent(&ticker->wake, IO_NO_INCREMENT, FALSE);
    /* The image and the card go away after this: the thread must have ended first. */
    ZwWaitForSingleObject(ticker->thread, FALSE, NULL);
    ZwClose(ticker->thread);
    ticker->thread = NULL;
}
