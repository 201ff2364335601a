/*
 * Checks date_text, which writes a DateTime as Chinese date text and drops zero time parts at the
 * end only. Also checks local_date_time, which turns seconds into local time under the TZ in force
 * and clamps to years 100 through 9999. The LocalTime fixture saves TZ before each test and
 * restores it afterwards, calling tzset so the C library reads the restored value.
 */
#include "foundation/date_text.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "foundation/local_time.h"

namespace sundrel {
namespace {

// Only trailing zeros go. A zero hour or minute before a nonzero part stays, so 0 h 0 m 7 s prints
// all three.
TEST(DateText, DropsTheTrailingZeroPartsOfTheTime) {
    const struct {
        DateTime value;
        const char* text;
    } cases[] = {
        {{2013, 5, 9, 14, 3, 7}, "2013年5月9日14时3分7秒"},
        {{2013, 5, 9, 8, 30, 0}, "2013年5月9日8时30分"},
        {{2013, 5, 9, 8, 0, 0}, "2013年5月9日8时"},
        {{2013, 5, 9, 0, 0, 0}, "2013年5月9日"},
        {{2013, 5, 9, 0, 0, 7}, "2013年5月9日0时0分7秒"},
        {{2013, 5, 9, 12, 0, 0}, "2013年5月9日12时"},
        {{2013, 5, 9, 0, 5, 0}, "2013年5月9日0时5分"},
        {{100, 1, 1, 0, 0, 0}, "100年1月1日"},
        {{9999, 12, 31, 23, 59, 59}, "9999年12月31日23时59分59秒"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(date_text(c.value), c.text);
    }
}

// Runs each test in a chosen time zone and puts the old one back afterwards.
class LocalTime : public ::testing::Test {
  protected:
    // TZ is saved only when set. An empty saved_ makes TearDown unset TZ rather than set it to an
    // empty string.
    void SetUp() override {
        if (const char* old = getenv("TZ")) {
            saved_ = old;
        }
    }
    void TearDown() override {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    static void use_zone(const char* zone) {
        setenv("TZ", zone, 1);
        // tzset is needed after each setenv for the conversion to use the new zone.
        tzset();
    }

  private:
    std::optional<std::string> saved_;
};

TEST_F(LocalTime, ConvertsAndClampsToTheSupportedRange) {
    // UTC0 makes local time equal UTC, so the seconds map straight to the expected fields.
    use_zone("UTC0");
    const struct {
        std::int64_t seconds;
        DateTime value;
    } cases[] = {
        {0, {1970, 1, 1, 0, 0, 0}},
        {1368108187, {2013, 5, 9, 14, 3, 7}},
        {-59011459200, {100, 1, 1, 0, 0, 0}},
        {-59011459201, {100, 1, 1, 0, 0, 0}},
        {-62135596800, {100, 1, 1, 0, 0, 0}},
        {253402214400, {9999, 12, 31, 0, 0, 0}},
        {253402257600, {9999, 12, 31, 0, 0, 0}},
        {1'000'000'000'000'000, {9999, 12, 31, 0, 0, 0}},
        {std::numeric_limits<std::int64_t>::max(), {9999, 12, 31, 0, 0, 0}},
        {std::numeric_limits<std::int64_t>::min(), {100, 1, 1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(local_date_time(c.seconds), c.value) << c.seconds;
    }
}

TEST_F(LocalTime, UsesTheOffsetInForceAtThatMoment) {
    // In POSIX TZ the sign is reversed, so CST-8 is eight hours ahead of UTC: second 0 reads as
    // 8:00.
    use_zone("CST-8");
    EXPECT_EQ(local_date_time(0), (DateTime{1970, 1, 1, 8, 0, 0}));
    // Daylight saving time in summer, standard time in winter.
    use_zone("EST5EDT,M3.2.0,M11.1.0");
    // Both inputs fall at 12:00 UTC, so summer (4 hours behind) gives 8:00 and winter (5 behind)
    // gives 7:00.
    EXPECT_EQ(local_date_time(1373371200), (DateTime{2013, 7, 9, 8, 0, 0}));
    EXPECT_EQ(local_date_time(1357732800), (DateTime{2013, 1, 9, 7, 0, 0}));
}

}  // namespace
}  // namespace sundrel
