// Before the first cpConnectDriver the table is empty: every call fails without touching anything.
// A program of its own, since any other test fills the process's table.
#include <gtest/gtest.h>

#include "every_call.h"
#include "fake_os.h"
#include "linked_exports.h"

TEST(BeforeConnect, EveryChannelFunctionReturnsZeroAndTouchesNothing) {
    fake::reset();
    for (std::uint32_t channel : {0u, 1u, 19u})
        expectEveryCallFails(LinkedExports{}, channel, FailedCounters::Untouched);
    EXPECT_TRUE(fake::os().openedPaths.empty());
    EXPECT_TRUE(fake::os().requests.empty());
    EXPECT_TRUE(fake::os().sleeps.empty());
}
