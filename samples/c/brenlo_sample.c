/* Brenlo sample: opens the card's channels, puts channels 0 and 1 on the bus at 125 kbit/s, sends a
 * frame on channel 0, waits up to one second for it on channel 1 and prints the error counters.
 * The library has no blocking receive: the wait is a loop that polls cpGetCANMsg every millisecond.
 * On the virtual card, devices 0 and 1 share one bus, so the frame comes back on channel 1; on Linux
 * the card is the simulated one of libBrenlo.so, in shared memory (/dev/shm/brenlo-card-UID-default,
 * or the card BRENLO_CARD names), which every program of the user and linux/tlvctl reach.
 * Exit status 0 when the frame arrived. */
#include <stdio.h>

#include "Brenlo.h"

/* A millisecond clock and a sleep of one millisecond: Windows', or POSIX's on Linux. */
#if defined(_WIN32)
#include <windows.h>
static uint32_t millisecondsNow(void) { return GetTickCount(); }
static void sleepOneMillisecond(void) { Sleep(1); }
#else
#include <time.h>
static uint32_t millisecondsNow(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint32_t)(now.tv_sec * 1000u + now.tv_nsec / 1000000);
}
static void sleepOneMillisecond(void) {
    const struct timespec oneMillisecond = {0, 1000000};
    nanosleep(&oneMillisecond, NULL);
}
#endif

#define SEND_CHANNEL 0
#define RECEIVE_CHANNEL 1
#define TIMEOUT_MS 1000

/* Waits up to timeoutMs for a message on the channel; 1 when one was received. */
static int receiveWithTimeout(uint8_t channel, uint32_t timeoutMs, uint32_t* identifier, uint8_t data[8],
                              uint8_t* length) {
    uint32_t start = millisecondsNow();
    for (;;) {
        if (cpGetCANMsg(channel, data, length, identifier)) return 1;
        if (millisecondsNow() - start >= timeoutMs) return 0;
        sleepOneMillisecond();
    }
}

static int putOnBus(uint8_t channel) {
    /* Codes 0 with masks 0x7FF ("any" in every identifier bit): every frame passes. */
    return cpSetBusParam(channel, BRENLO_BTR0_125K, BRENLO_BTR1_125K, 0, 0x7FF, 0, 0x7FF) != 0;
}

int main(void) {
    const uint8_t message[3] = {0x0A, 0x3C, 0x0B};
    uint8_t data[8], length = 0, i;
    uint32_t identifier = 0, busErrors = 0, reserved = 0, overruns = 0;
    int received;

    printf("cpConnectDriver: %u channels opened\n", (unsigned)cpConnectDriver());
    if (!putOnBus(SEND_CHANNEL) || !putOnBus(RECEIVE_CHANNEL)) {
        printf("channel %d or %d did not open or refused its bus parameters\n", SEND_CHANNEL, RECEIVE_CHANNEL);
        fflush(stdout);
        return 1;
    }
    cpResetMsgQue(RECEIVE_CHANNEL);
    if (!cpSendCANMsg(SEND_CHANNEL, message, sizeof message, 0x780)) {
        printf("channel %d: send refused\n", SEND_CHANNEL);
        fflush(stdout);
        return 1;
    }
    received = receiveWithTimeout(RECEIVE_CHANNEL, TIMEOUT_MS, &identifier, data, &length);
    if (received) {
        printf("channel %d received %03X#", RECEIVE_CHANNEL, (unsigned)identifier);
        for (i = 0; i < length; ++i) printf("%02X", data[i]);
        printf("\n");
    } else {
        printf("channel %d: nothing within %d ms\n", RECEIVE_CHANNEL, TIMEOUT_MS);
    }
    if (cpGetErrorCounters(RECEIVE_CHANNEL, &busErrors, &reserved, &overruns))
        printf("channel %d counters: bus errors %u, overruns %u\n", RECEIVE_CHANNEL, (unsigned)busErrors,
               (unsigned)overruns);
    fflush(stdout); /* the output is complete even when the program ends without the C runtime's exit */
    return received ? 0 : 1;
}
