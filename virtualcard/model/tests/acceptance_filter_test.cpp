/*
 * Checks the acceptance filter in two steps: which identifiers a set of codes and masks lets
 * through, and how those words are read from a bus parameter record. The table shows the
 * identifier compared from bit 5 of a 16-bit word upwards, with mask bits of 1 ignored, and a
 * match on either pair being enough.
 */
#include "acceptance_filter.h"

#include <gtest/gtest.h>

namespace tlv {
namespace {

struct FilterCase {
    AcceptanceFilter filter;  // code1, mask1, code2, mask2
    std::uint32_t identifier;
    bool accepted;
};

TEST(AcceptanceFilter, PassesWhenBitsTheMaskLeavesZeroMatchTheCode) {
    // 0x123 shifted left by 5 is 0x2460, and 0x780 becomes 0xF000; mask 0x001F ignores the five
    // bits below the identifier.
    const FilterCase cases[] = {
        {{0x0000, 0xFFFF, 0x0000, 0xFFFF}, 0x780, true},   // the demo's "accept all"
        {{0x2460, 0x001F, 0x2460, 0x001F}, 0x123, true},   // exactly 0x123
        {{0x2460, 0x001F, 0x2460, 0x001F}, 0x124, false},
        {{0x2460, 0x001F, 0x2460, 0x001F}, 0x1123, true},  // only the 11-bit identifier counts
        {{0x2460, 0x001F, 0xF000, 0x001F}, 0x780, true},   // second pair
        {{0x2460, 0x001F, 0xF000, 0x001F}, 0x100, false},
        {{0x7000, 0x0FFF, 0x7000, 0x0FFF}, 0x3FF, true},   // top four bits 0111
        {{0x7000, 0x0FFF, 0x7000, 0x0FFF}, 0x380, true},
        {{0x7000, 0x0FFF, 0x7000, 0x0FFF}, 0x400, false},
        {{0x0001, 0x0000, 0x0001, 0x0000}, 0x000, false},  // a code bit the frame word never has
    };
    for (const FilterCase& c : cases) {
        // Names the row in a failure, as all rows share one expectation.
        SCOPED_TRACE(::testing::Message() << std::hex << "identifier " << c.identifier << " code1 "
                                          << c.filter.code1 << " mask1 " << c.filter.mask1);
        EXPECT_EQ(c.filter.accepts(c.identifier), c.accepted);
    }
}

TEST(AcceptanceFilter, WordsComeFromTheRecordFirstByteHigh) {
    // The four words differ, so a mix-up of fields or of byte order shows.
    brenlo::BusParamRecord record{};
    record.code1 = {{0x24, 0x60}, {0, 0}};
    record.mask1 = {{0x00, 0x1F}, {0, 0}};
    record.code2 = {{0xF0, 0x00}, {0, 0}};
    record.mask2 = {{0xFF, 0xFF}, {0, 0}};
    const AcceptanceFilter filter = AcceptanceFilter::fromRecord(record);
    EXPECT_EQ(filter.code1, 0x2460);
    EXPECT_EQ(filter.mask1, 0x001F);
    EXPECT_EQ(filter.code2, 0xF000);
    EXPECT_EQ(filter.mask2, 0xFFFF);
}

}  // namespace
}  // namespace tlv
