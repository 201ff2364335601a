#include "foundation/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "foundation/full_width.h"

namespace sundrel {

std::string number_text(std::int64_t value) {
    return std::to_string(value);
}

std::string real_text(double value) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 13);
    std::string text(buffer, result.ptr);
    // The exponent is written with at least three digits: 1e+013, 1e-005.
    const auto e = text.find('e');
    if (e != std::string::npos && e + 2 <= text.size()) {
        const std::size_t digits = text.size() - (e + 2);
        if (digits < 3) {
            text.insert(e + 2, 3 - digits, '0');
        }
    }
    return text;
}

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// What from_chars can't give for a value beyond the range of a double: the largest
// double for an overflow (no spelled-out infinity may reach a box or a file), zero for
// an underflow, with the number's sign.
double out_of_range_value(bool negative, std::string_view mantissa, std::int64_t exponent) {
    // The power of ten of the first non-zero digit decides which of the two it is.
    const auto point = mantissa.find('.');
    const std::size_t integer_digits = point == std::string_view::npos ? mantissa.size() : point;
    std::int64_t position = 0;
    for (std::size_t i = 0; i < mantissa.size(); ++i) {
        if (mantissa[i] != '0' && mantissa[i] != '.') {
            position = static_cast<std::int64_t>(integer_digits) - static_cast<std::int64_t>(i) -
                       (i > integer_digits ? 0 : 1);
            break;
        }
    }
    const double magnitude = position + exponent > 0 ? std::numeric_limits<double>::max() : 0.0;
    return negative ? -magnitude : magnitude;
}

}  // namespace

double text_to_number(std::string_view text) {
    const std::string narrow = narrow_full_width(text);
    std::size_t i = 0;
    const std::size_t n = narrow.size();
    while (i < n && is_space(narrow[i])) {
        ++i;
    }
    bool negative = false;
    if (i < n && (narrow[i] == '+' || narrow[i] == '-')) {
        negative = narrow[i] == '-';
        ++i;
    }
    const std::size_t mantissa_start = i;
    bool digit_seen = false;
    bool point_seen = false;
    for (; i < n; ++i) {
        if (is_digit(narrow[i])) {
            digit_seen = true;
        } else if (narrow[i] == '.' && !point_seen) {
            point_seen = true;
        } else {
            break;
        }
    }
    if (!digit_seen) {
        return 0.0;
    }
    const std::string_view mantissa(narrow.data() + mantissa_start, i - mantissa_start);

    std::string number = negative ? "-" : "";
    number.append(mantissa);
    std::int64_t exponent = 0;
    if (i < n && (narrow[i] == 'e' || narrow[i] == 'E' || narrow[i] == 'd' || narrow[i] == 'D')) {
        std::size_t j = i + 1;
        bool exponent_negative = false;
        if (j < n && (narrow[j] == '+' || narrow[j] == '-')) {
            exponent_negative = narrow[j] == '-';
            ++j;
        }
        if (j < n && is_digit(narrow[j])) {
            number += exponent_negative ? "e-" : "e";
            const std::size_t digits_start = j;
            for (; j < n && is_digit(narrow[j]); ++j) {
                // Saturates: the value is infinite or zero long before this bound.
                if (exponent < 1'000'000'000) {
                    exponent = exponent * 10 + (narrow[j] - '0');
                }
            }
            number.append(narrow, digits_start, j - digits_start);
            if (exponent_negative) {
                exponent = -exponent;
            }
        }
    }

    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        return out_of_range_value(negative, mantissa, exponent);
    }
    return value;
}

std::int32_t real_to_int(double value) {
    constexpr double limit = 9223372036854775808.0;  // 2^63
    if (!std::isfinite(value) || std::fabs(value) >= limit) {
        return 0;
    }
    const auto whole = static_cast<std::int64_t>(value);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole)));
}

double round_to_places(double value, int places) {
    if (value == 0.0) {
        return value;
    }
    const bool negative = value < 0.0;
    const double magnitude = std::fabs(value);
    double p = 1.0;
    double y = magnitude;
    if (places > 0) {
        p = std::pow(10.0, places);
        y = magnitude * p;
    } else if (places < 0) {
        p = std::pow(10.0, -places);
        y = magnitude / p;
    }
    // The hair added lets a half that the double's precision left just below .5 go
    // up too (2.675 * 100 is 267.49999999999997).
    const double z = y + 1e-12;
    double r = std::floor(z);
    if (z - r >= 0.5) {
        r += 1.0;
    }
    double result = r;
    if (places > 0) {
        result = r / p;
    } else if (places < 0) {
        result = r * p;
    }
    return negative ? -result : result;
}

}  // namespace sundrel
