#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>

#include <gtest/gtest.h>

namespace sundrel::testing {

// A text's bytes, for the file interfaces.
inline std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The permission bits of a file; fails the test when it isn't there.
inline mode_t permissions_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

}  // namespace sundrel::testing
