// canpanel: Form1 over the handlers, with Brenlo.dll bound at run time.
#include <windows.h>

#include "form1_handlers.h"
#include "form1_window.h"
#include "performance_clock.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    Form1Window window(instance);
    if (!window.create()) return 1;
    PerformanceClock clock;
    Form1Handlers handlers(window, clock);
    return window.run(handlers, showCommand);
}
