/* A client of Brenlo.dll as Microsoft's toolchain builds one: compiled by clang-cl as C or, with
 * /TP, as C++ (the header's extern "C" path), linked by lld-link against Brenlo.lib only. It needs
 * no C runtime and no Windows SDK: the four kernel32 functions it calls are declared here.
 *
 * Against the virtual card with devices 0 and 1 on one bus: every function once through the import
 * library, a frame from channel 0 to channel 1, and on x86 the stack pointer after every call as
 * it was before (the called function removed exactly its arguments). Exit code 0 when all passed. */
#include "Brenlo.h"

#ifdef __cplusplus
extern "C" {
#endif
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* bytes, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall Sleep(unsigned long milliseconds);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);
#ifdef __cplusplus
}
#endif

static int failures = 0;

static void print(const char* text) {
    unsigned long size = 0, written = 0;
    while (text[size] != 0) ++size;
    WriteFile(GetStdHandle((unsigned long)-11), text, size, &written, 0);
}

static void expect(int ok, const char* what) {
    if (!ok) {
        print("FAILED: ");
        print(what);
        print("\n");
        ++failures;
    }
}

#if defined(_M_IX86)
/* Called at the same depth before and after a library call, so equal values mean the call left the
 * stack as it found it. The memory clobber keeps the reads in order with the call between them. */
static unsigned long stackPointer(void) {
    unsigned long sp;
    __asm__ volatile("movl %%esp, %0" : "=r"(sp) : : "memory");
    return sp;
}
#define STACK_CHECKED 1
#else
static unsigned long stackPointer(void) { return 0; }
#define STACK_CHECKED 0
#endif

static unsigned long stackBefore, stackAfter;

/* Evaluates a library call between two readings of the stack pointer and yields its result. */
#define CALL(call)                                                                   \
    (stackBefore = stackPointer(), callResult = (uint32_t)(call), stackAfter = stackPointer(), \
     expect(stackBefore == stackAfter, "stack pointer unchanged by " #call), callResult)

static uint32_t callResult;

/* Polls channel 1 for up to about 200 ms: the frame spends its transmission time on the bus. */
static uint32_t receiveOnChannel1(uint8_t* data, uint8_t* length, uint32_t* identifier) {
    int attempt;
    for (attempt = 0; attempt < 200; ++attempt) {
        if (CALL(cpGetCANMsg(1, data, length, identifier))) return 1;
        Sleep(1);
    }
    return 0;
}

/* A call made through the wrong convention must show, or the check above proves nothing: the
 * library's stdcall function removes its argument and the cdecl caller does not expect that. The
 * stack pointer is then put back by the difference seen; nothing here lives on the stack. */
static __declspec(noinline) void stackCheckSeesAWrongConvention(void) {
    typedef uint32_t(__cdecl * CdeclResetMsgQue)(uint8_t channel);
    static CdeclResetMsgQue volatile wrong;
    if (!STACK_CHECKED) return;
    wrong = (CdeclResetMsgQue)(void*)&cpResetMsgQue;
    stackBefore = stackPointer();
    wrong(20);
    stackAfter = stackPointer();
#if defined(_M_IX86)
    __asm__ volatile("addl %0, %%esp" : : "r"(stackBefore - stackAfter) : "memory");
#endif
    expect(stackBefore != stackAfter, "the stack check sees a call through the wrong convention");
}

void __cdecl clientEntry(void) {
    uint8_t sent[3] = {10, 60, 11};
    uint8_t data[8] = {0};
    uint8_t length = 0;
    uint32_t identifier = 0, busErrors = 99, reserved = 99, overruns = 99;

    expect(CALL(cpConnectDriver()) >= 2, "cpConnectDriver opens devices 0 and 1");
    expect(CALL(cpSetBusParam(0, 3, 28, 0, 2047, 0, 2047)) == 1, "cpSetBusParam on channel 0");
    expect(CALL(cpSetBusParamEx(1, 3, 28, 0, 0, 0, 0, 255, 255, 255, 255)) == 1,
           "cpSetBusParamEx on channel 1");
    expect(CALL(cpResetMsgQue(1)) == 1, "cpResetMsgQue on channel 1");
    expect(CALL(cpSendCANMsg(0, sent, 3, 1920)) == 1, "cpSendCANMsg on channel 0");
    expect(receiveOnChannel1(data, &length, &identifier) == 1, "cpGetCANMsg on channel 1 delivers the frame");
    expect(identifier == 1920 && length == 3 && data[0] == 10 && data[1] == 60 && data[2] == 11,
           "the frame arrives as sent: identifier 1920, bytes 0A 3C 0B");
    expect(CALL(cpGetErrorCounters(1, &busErrors, &reserved, &overruns)) == 1, "cpGetErrorCounters");
    expect(busErrors == 0 && reserved == 0 && overruns == 0, "no bus errors or overruns");
    expect(CALL(cpResetErrorCounters(1)) == 1, "cpResetErrorCounters");
    expect(CALL(cpBlinkCommsLED(0, 10)) != 0, "cpBlinkCommsLED");
    expect(CALL(cpBlinkErrorLED(1, 10)) != 0, "cpBlinkErrorLED");
    expect(CALL(cpDisableCAN(1)) == 1, "cpDisableCAN on channel 1");
    expect(CALL(cpSendCANMsg(0, sent, 3, 1921)) == 1, "cpSendCANMsg with channel 1 off the bus");
    Sleep(20);
    expect(CALL(cpGetCANMsg(1, data, &length, &identifier)) == 0, "a disabled channel receives nothing");
    stackCheckSeesAWrongConvention();

    print(failures == 0 ? "all passed\n" : "some FAILED\n");
    ExitProcess(failures == 0 ? 0 : 1);
}
