#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sundrel {

// Plain decimal, leading "-" for negatives.
std::string number_text(std::int64_t value);

// "%.13g" with an exponent of at least three digits (1e+013); trailing zeros dropped.
std::string real_text(double value);

// Leading white space, optional sign, digits with at most one full stop, optional
// exponent (e, E, d or D); the rest is ignored; no digit gives 0. Full-width forms
// (U+FF01..U+FF5E, U+FFE5, U+FFE3, U+3000, U+2605, U+2606) are narrowed first.
double text_to_number(std::string_view text);

// Truncation toward zero to 64 bits, low 32 bits kept; NaN, infinity and |x| >= 2^63 give 0.
std::int32_t real_to_int(double value);

// Halves (and a hair below) away from zero; see the table in the tests.
double round_to_places(double value, int places);

}  // namespace sundrel
