/*
 * Tests the text form of `KeyParameters`: a lowercase hex salt, then `opslimit` and `memlimit`, as
 * comma-separated `key=value` pairs in that fixed order. One test writes and parses a set of
 * values back. Another holds that parsing accepts only this exact form, with each limit between
 * its interactive and sensitive bound, and rejects everything else. The expected result of each
 * case is only whether a value came back.
 */
#include "engine/password/key_parameters.h"

#include <gtest/gtest.h>

#include <string>

namespace sundrel {
namespace {

// The hex of the salt bytes 0 to 15 that the round-trip test writes: 32 lowercase digits, two per
// byte.
constexpr const char* salt_hex = "000102030405060708090a0b0c0d0e0f";

// Builds the text in the one key order and spelling that the parser accepts; the reordering cases
// build their text by hand.
std::string text_of(const std::string& salt, const std::string& ops, const std::string& mem) {
    return "salt=" + salt + ",opslimit=" + ops + ",memlimit=" + mem;
}

TEST(KeyParameters, TextRoundTrips) {
    KeyParameters parameters;
    // `salt[i] = i` gives exactly the bytes spelled out in `salt_hex`.
    for (std::size_t i = 0; i < parameters.salt.size(); ++i) {
        parameters.salt[i] = static_cast<std::uint8_t>(i);
    }
    parameters.opslimit = 3;
    parameters.memlimit = 268435456;
    const std::string text = key_parameters_text(parameters);
    EXPECT_EQ(text, text_of(salt_hex, "3", "268435456"));
    // Parsing the written text must give back an equal value, not just a valid one.
    EXPECT_EQ(parse_key_parameters(text), parameters);
}

TEST(KeyParameters, ParseAcceptsOnlyItsOwnFormWithinTheLimits) {
    // The interactive limits are the lowest accepted values and the sensitive ones the highest;
    // the cases test each bound and one step past it.
    const std::string ops = std::to_string(interactive_opslimit);
    const std::string mem = std::to_string(interactive_memlimit);
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {text_of(salt_hex, ops, mem), true},
        {text_of(salt_hex, std::to_string(sensitive_opslimit), std::to_string(sensitive_memlimit)),
         true},
        // Salt edited out of shape.
        {text_of("000102030405060708090a0b0c0d0e0", ops, mem), false},
        {text_of("000102030405060708090a0b0c0d0e0f00", ops, mem), false},
        {text_of("000102030405060708090a0b0c0d0e0g", ops, mem), false},
        {text_of("000102030405060708090A0B0C0D0E0F", ops, mem), false},
        {text_of("", ops, mem), false},
        // Limits out of range: a guess would be cheap, or the merge could be made to take
        // minutes and gigabytes before the password is checked.
        {text_of(salt_hex, "1", mem), false},
        {text_of(salt_hex, ops, std::to_string(interactive_memlimit - 1)), false},
        {text_of(salt_hex, std::to_string(sensitive_opslimit + 1), mem), false},
        {text_of(salt_hex, ops, std::to_string(sensitive_memlimit + 1)), false},
        {text_of(salt_hex, ops, "18446744073709551616"), false},  // beyond 64 bits
        // Numbers in another shape.
        {text_of(salt_hex, "+2", mem), false},
        {text_of(salt_hex, "02", mem), false},
        {text_of(salt_hex, " 2", mem), false},
        {text_of(salt_hex, "", mem), false},
        {text_of(salt_hex, ops, mem + " "), false},
        {text_of(salt_hex, ops, mem + ","), false},
        // Keys missing, reordered or renamed, and garbage.
        {"salt=" + std::string(salt_hex) + ",memlimit=" + mem + ",opslimit=" + ops, false},
        {"salt=" + std::string(salt_hex) + ",opslimit=" + ops, false},
        {"SALT=" + std::string(salt_hex) + ",opslimit=" + ops + ",memlimit=" + mem, false},
        {"", false},
        {"\xff\xfe garbage", false},
    };
    // Only whether parsing succeeded is checked; the text is printed on failure to show which case
    // broke.
    for (const Case& c : cases) {
        EXPECT_EQ(parse_key_parameters(c.text).has_value(), c.valid) << c.text;
    }
}

}  // namespace
}  // namespace sundrel
