// Form1's handlers over the fake library and the fake view, with one log of everything they did.
// One Panel at a time: the fake library is a single instance, taken afresh by each Panel.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_brenlo_dll.h"
#include "fake_view.h"
#include "form1_handlers.h"

struct Panel {
    EventLog log;
    FakeLibrary& library = resetFakeLibrary(log);
    FakeView view{log};
    LibraryTimeClock clock;
    Form1Handlers handlers{view, clock};

    // The log since the last call, so that each step of a test is checked on its own.
    EventLog take() {
        EventLog taken;
        taken.swap(log);
        return taken;
    }
};

using ::testing::ElementsAre;
using ::testing::IsEmpty;
