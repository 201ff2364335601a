/*
 * Turns seconds since the epoch into a local DateTime through localtime_r and clamps it to the
 * bounds earliest and latest.
 */
#include "foundation/local_time.h"

#include <ctime>
#include <tuple>

namespace sundrel {

namespace {

constexpr DateTime earliest{100, 1, 1, 0, 0, 0};
constexpr DateTime latest{9999, 12, 31, 0, 0, 0};

// A tuple of the fields compares year first, then month and so on down to the second.
auto ordered(const DateTime& t) {
    return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

}  // namespace

DateTime local_date_time(std::int64_t seconds) {
    const auto moment = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (localtime_r(&moment, &parts) == nullptr) {
        // Only a moment whose year doesn't fit an int fails.
        return seconds < 0 ? earliest : latest;
    }
    // The tm fields count years from 1900 and months from 0.
    const DateTime local{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                         parts.tm_hour,        parts.tm_min,     parts.tm_sec};
    if (ordered(local) < ordered(earliest)) {
        return earliest;
    }
    if (ordered(local) > ordered(latest)) {
        return latest;
    }
    return local;
}

}  // namespace sundrel
