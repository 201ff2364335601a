#pragma once

#include <cstdint>

#include "foundation/date_text.h"

namespace sundrel {

// Seconds since the epoch as local date and time (the time-zone offset in force at
// that moment), taken into the range 100-01-01 00:00:00 .. 9999-12-31 00:00:00: a
// moment outside it gives the nearer bound.
DateTime local_date_time(std::int64_t seconds);

}  // namespace sundrel
