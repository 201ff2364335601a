#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/byte_buffer.h"

namespace sundrel {

enum class HexLetters { lower, upper };

// Bytes as hex digits, two a byte, high half first: the form of every hash this
// program writes or compares (lower case), and of the manifest's scrambled values
// (upper case).
std::string hex_text(std::span<const std::uint8_t> bytes, HexLetters letters = HexLetters::lower);

// The letters a reader takes: only the lower case this program writes its own values
// in, or either case, as other tools and the manifest's scrambled values write them.
enum class HexReading { lower_case, any_case };

// The one reader of hex digits: the bytes `digits` stand for, two digits a byte, high
// half first. Nothing for an odd count or any other character (no blank, sign or
// "0x"); no digits give no bytes.
std::optional<ByteBuffer> bytes_of_hex(std::string_view digits,
                                       HexReading reading = HexReading::lower_case);

// Whether bytes_of_hex() reads `digits`.
bool is_hex_text(std::string_view digits, HexReading reading = HexReading::lower_case);

}  // namespace sundrel
