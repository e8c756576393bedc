/*
 * Checks that warn() lines go to the sink installed last, that CollectWarnings and
 * ScopedWarningSink hand back the sink they found when they end, so nested scopes unwind in order,
 * and that set_warning_sink returns the sink it replaced.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/warning_sink.hpp"

namespace {

using qel::util::CollectWarnings;
using qel::util::ScopedWarningSink;
using qel::util::warn;

TEST(WarningSink, GuardsNestAndRestoreTheSinkBeforeThem) {
    const CollectWarnings outer;
    warn("one");
    {
        std::vector<std::string> inner;
        const ScopedWarningSink guard([&inner](std::string_view line) { inner.emplace_back(line); });
        warn("two");
        {
            const CollectWarnings innermost;
            warn("three");
            EXPECT_EQ(innermost.lines(), (std::vector<std::string>{"three"}));
        }
        warn("four");
        EXPECT_EQ(inner, (std::vector<std::string>{"two", "four"}));
    }
    warn("five");
    EXPECT_EQ(outer.lines(), (std::vector<std::string>{"one", "five"}));
}

TEST(WarningSink, SetReturnsThePreviousSink) {
    std::vector<std::string> seen;
    const qel::util::WarningSink before =
        qel::util::set_warning_sink([&seen](std::string_view line) { seen.emplace_back(line); });
    EXPECT_FALSE(before);  // the default (standard error) is the empty sink
    warn("x");
    // Installing the returned sink again restores the empty default, while the lambda handed back
    // still refers to seen, so calling it directly records the second line.
    const qel::util::WarningSink mine = qel::util::set_warning_sink(before);
    ASSERT_TRUE(mine);
    mine("y");
    EXPECT_EQ(seen, (std::vector<std::string>{"x", "y"}));
}

}  // namespace
