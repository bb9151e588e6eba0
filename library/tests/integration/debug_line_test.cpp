// A device that fails to open is reported on the debug output; the test's caller checks the text
// that Wine traces for OutputDebugStringA.
#include "card_fixture.h"

namespace {

using DebugLine = CardTest;

TEST_F(DebugLine, OneLinePerAbsentDevice) {
    ASSERT_TRUE(card().setPresentDevices(0xFFFFF & ~(1u << 6)));
    EXPECT_EQ(dll().cpConnectDriver(), 19u);
}

}  // namespace
