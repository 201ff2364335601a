#pragma once

#include <string>

namespace sundrel {

// A local calendar date and time of day in whole seconds.
struct DateTime {
    int year = 100;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;

    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// "2013年5月9日14时3分7秒", dropping the trailing zero parts of the time.
std::string date_text(const DateTime& value);

}  // namespace sundrel
