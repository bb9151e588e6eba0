/*
 * Stops or starts the service named tlvcard through the Windows service manager: one routine sends
 * the request, then polls the status until the wanted state shows or about 10 s pass.
 */
#include "driver_service.h"

#include <windows.h>

namespace soak {

namespace {

constexpr const char* kService = "tlvcard";
constexpr int kWaitSteps = 200;  // 50 ms apart: 10 s

bool reach(SC_HANDLE service, DWORD wanted) {
    SERVICE_STATUS status{};
    for (int step = 0; step < kWaitSteps; ++step) {
        if (QueryServiceStatus(service, &status) && status.dwCurrentState == wanted) return true;
        Sleep(50);
    }
    return false;
}

bool control(bool start) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) return false;
    SC_HANDLE service = OpenServiceA(manager, kService, SERVICE_ALL_ACCESS);
    bool done = false;
    if (service != nullptr) {
        SERVICE_STATUS status{};
        // Asking for the state the service is already in makes the request itself fail, so the
        // result is false without any polling.
        const bool asked = start ? StartServiceA(service, 0, nullptr) != FALSE
                                 : ControlService(service, SERVICE_CONTROL_STOP, &status) != FALSE;
        done = asked && reach(service, start ? SERVICE_RUNNING : SERVICE_STOPPED);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return done;
}

}  // namespace

bool stopDriver() { return control(false); }
bool startDriver() { return control(true); }

}  // namespace soak
