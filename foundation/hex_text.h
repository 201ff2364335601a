#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace sundrel {

enum class HexLetters { lower, upper };

// Bytes as hex digits, two a byte, high half first: the form of every hash this
// program writes or compares (lower case), and of the manifest's scrambled values
// (upper case).
std::string hex_text(std::span<const std::uint8_t> bytes, HexLetters letters = HexLetters::lower);

}  // namespace sundrel
