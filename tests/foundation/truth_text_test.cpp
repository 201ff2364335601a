/*
 * Checks the boolean words: true and false print as 真 and 假. Only the exact text 真 reads back as
 * true, with no trimming or case folding.
 */
#include "foundation/truth_text.h"

#include <gtest/gtest.h>

namespace sundrel {
namespace {

TEST(TruthText, WritesTheTwoWords) {
    EXPECT_EQ(bool_text(true), "真");
    EXPECT_EQ(bool_text(false), "假");
}

TEST(TruthText, OnlyTheExactTrueWordReadsAsTrue) {
    EXPECT_TRUE(text_is_true("真"));
    for (const char* text : {"假", "", "TRUE", "true", "1", "真 ", " 真", "真真"}) {
        EXPECT_FALSE(text_is_true(text)) << text;
    }
}

}  // namespace
}  // namespace sundrel
