#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "foundation/byte_buffer.h"

namespace sundrel::testing {

// A fresh directory removed with everything in it at the end of the test.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory, with a trailing "/".
    const std::string& path() const { return path_; }
    // path() + name.
    std::string file(std::string_view name) const;

  private:
    std::string path_;
};

// Writes bytes to a file, replacing it; fails the test when it can't.
void write_file(const std::string& path, std::string_view bytes);
void write_file(const std::string& path, const ByteBuffer& bytes);
// The whole file; fails the test when it can't be read.
std::string read_file(const std::string& path);

// Every regular file below `folder`, by path, with its bytes: what a test compares to
// see that a command changed nothing.
std::map<std::string, std::string> folder_contents(const std::string& folder);
// The SHA-256 of a text's bytes, as the manifest records the whole file's (and the
// pieces' in sets split before XXH3-128).
std::string sha256_of(std::string_view bytes);
// The XXH3-128 of a text's bytes, as the manifest records a piece's or recovery piece's.
std::string xxh128_of(std::string_view bytes);
// Deterministic pseudo-random bytes.
std::string random_bytes(std::size_t length, std::uint32_t seed = 1);

}  // namespace sundrel::testing
