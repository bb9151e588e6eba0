/* A C caller of every function: with no card the library must answer 0 everywhere and write only
 * what it documents. Exit code 0 when every answer is as expected. */
#include <stdio.h>

#include "Brenlo.h"

static int failures = 0;

/* Counts a failure and carries on, so one run prints every check that failed. */
static void expect(int ok, const char* what) {
    if (!ok) {
        printf("FAILED: %s\n", what);
        ++failures;
    }
}

int main(void) {
    uint8_t data[8] = {10, 60, 11, 0, 0, 0, 0, 0};
    uint8_t length = 5;
    /* None of these starts at 0, so both a clearing and a stray write show in the checks below. */
    uint32_t identifier = 99, busErrors = 1, reserved = 2, overruns = 3;
    uint32_t count = cpConnectDriver();
    printf("cpConnectDriver: %u\n", (unsigned)count);
    /* Channel 20 lies just past the last channel, 19, so these calls must answer 0 whether or not
       a card is present. */
    expect(cpSendCANMsg(20, data, 3, 1920) == 0, "send on channel 20");
    expect(cpGetCANMsg(20, data, &length, &identifier) == 0, "receive on channel 20");
    expect(length == 5 && identifier == 99, "channel 20 writes nothing");
    expect(cpResetErrorCounters(20) == 0, "reset counters on channel 20");
    expect(cpResetMsgQue(20) == 0, "reset queue on channel 20");
    expect(cpSetBusParam(20, 3, 28, 0, 2047, 0, 2047) == 0, "bus parameters on channel 20");
    expect(cpSetBusParamEx(20, 3, 28, 0, 0, 0, 0, 255, 255, 255, 255) == 0, "bus parameters ex on 20");
    expect(cpBlinkCommsLED(20, 10) == 0, "comms LED on channel 20");
    expect(cpBlinkErrorLED(20, 10) == 0, "error LED on channel 20");
    expect(cpGetErrorCounters(20, &busErrors, &reserved, &overruns) == 0, "counters on channel 20");
    expect(busErrors == 1 && reserved == 2 && overruns == 3, "channel 20 leaves the counters");
    expect(cpDisableCAN(20) == 0, "disable channel 20");
    /* Channel 0 is in range, so its answers can be foretold only when no device opened. Here the
       counters are set to 0, unlike on channel 20, where they keep 1, 2 and 3. */
    if (count == 0) {
        expect(cpGetErrorCounters(0, &busErrors, &reserved, &overruns) == 0, "counters, no device");
        expect(busErrors == 0 && reserved == 0 && overruns == 0, "counters cleared, no device");
        expect(cpSendCANMsg(0, data, 3, 1920) == 0, "send, no device");
    }
    printf("%d failed\n", failures);
    /* The count itself is not returned, since an exit status may keep only its low bits. */
    return failures == 0 ? 0 : 1;
}
