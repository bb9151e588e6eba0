// Form1's handlers over the fakes, with one log of everything they did.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_panel.h"
#include "form1_handlers.h"

struct Panel {
    EventLog log;
    FakeLibrary library{log};
    FakeView view{log};
    Form1Handlers handlers{library, view};

    // The log since the last call, so that each step of a test is checked on its own.
    EventLog take() {
        EventLog taken;
        taken.swap(log);
        return taken;
    }
};

using ::testing::ElementsAre;
using ::testing::IsEmpty;
