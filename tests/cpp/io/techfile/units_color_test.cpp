// Micrometre -> DBU conversion with its whole-unit tolerance, and the
// default layer colours.
#include <gtest/gtest.h>

#include <limits>

#include "io/techfile/default_color.hpp"
#include "io/techfile/units.hpp"

namespace qel::io::techfile {
namespace {

// Micrometres scale by 1000 and a result close to a whole number is rounded. 0.0999999 gives
// 99.9999, which becomes 100, and -0.0000001 gives -0.0001, which becomes 0. 0.0005 (0.5 DBU) and
// 0.1234567 (123.4567) are too far from whole and are refused.
TEST(Units, LengthsWithinToleranceRoundOthersFail) {
    struct Case {
        double um;
        std::uint32_t dbu;
    };
    // 4294967.295 µm is exactly 4294967295 DBU, the largest u32, and still converts.
    for (const auto& c : {Case{0.1, 100}, Case{0.005, 5}, Case{0.0999999, 100}, Case{-0.0000001, 0},
                          Case{1.0, 1000}, Case{0.0, 0}, Case{4294967.295, 4294967295u}}) {
        auto r = length_to_dbu(c.um);
        ASSERT_TRUE(r.has_value()) << c.um << ": " << r.error();
        EXPECT_EQ(*r, c.dbu) << c.um;
    }
    EXPECT_EQ(length_to_dbu(0.0005).error(),
              "length 0.0005 µm does not convert to a whole number of DBU (got 0.5000, expected integer)");
    EXPECT_EQ(length_to_dbu(0.1234567).error(),
              "length 0.1234567 µm does not convert to a whole number of DBU (got 123.4567, expected integer)");
    EXPECT_FALSE(length_to_dbu(std::numeric_limits<double>::infinity()).has_value());
    // Whole but outside the u32 range: refused with the field's name, not clamped.
    EXPECT_EQ(length_to_dbu(-0.1, "techParams mfgGrid").error(),
              "techParams mfgGrid -0.1 µm is outside 0..4294967295 DBU");
    // One DBU past the u32 maximum is refused. Without a field name the message says "length".
    EXPECT_EQ(length_to_dbu(4294967.296).error(), "length 4294967.296 µm is outside 0..4294967295 DBU");
}

TEST(Units, Areas) {
    EXPECT_EQ(area_to_dbu2(0.01).value(), 10000u);
    EXPECT_EQ(area_to_dbu2(-2.0).error(), "area -2 µm² is outside 0..18446744073709551615 DBU²");
    EXPECT_EQ(area_to_dbu2(1e-7).error(),
              "area 0.0000001 µm² does not convert to a whole number of DBU² (got 0.1000, expected integer)");
}

// Each index shown gives one channel at 216, one at 75 and alpha 255. Indices 0, 1 and 2 lead with
// red, green and blue, and 31 and 32 still differ.
TEST(DefaultColor, GoldenAngleHues) {
    using C = std::array<std::uint8_t, 4>;
    EXPECT_EQ(default_layer_color(0), (C{216, 75, 75, 255}));
    EXPECT_EQ(default_layer_color(1), (C{75, 216, 116, 255}));
    EXPECT_EQ(default_layer_color(2), (C{158, 75, 216, 255}));
    EXPECT_EQ(default_layer_color(31), (C{216, 75, 210, 255}));
    EXPECT_EQ(default_layer_color(32), (C{169, 216, 75, 255}));
}

}  // namespace
}  // namespace qel::io::techfile
