/*
 * TempDir makes a unique folder under the system temp directory with mkdtemp and removes it
 * recursively when destroyed. The free helpers write, read, hash and list files, and they report
 * problems through gtest assertions.
 */
#include "tests/support/temp_dir.h"

#include "engine/base/sha256.h"
#include "engine/base/xxh128.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <stdlib.h>

namespace sundrel::testing {

TempDir::TempDir() {
    // mkdtemp rewrites the XXXXXX in place, so pattern then holds the path it made.
    std::string pattern = (std::filesystem::temp_directory_path() / "sundrel-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
    }
    // The trailing slash lets file() add names by plain concatenation.
    path_ = pattern + "/";
}

TempDir::~TempDir() {
    // The error_code overloads keep the destructor from throwing; errors are ignored.
    std::error_code error;
    // Tests may leave read-only directories behind; make them writable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // Adds owner rwx to the existing permissions so that remove_all can enter and empty every
        // directory.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
    }
    std::filesystem::remove_all(path_, error);
}

std::string TempDir::file(std::string_view name) const {
    return path_ + std::string(name);
}

void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check makes flush errors count as well.
    out.close();
    // ASSERT_TRUE only returns from this function; the calling test goes on.
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

void write_file(const std::string& path, const ByteBuffer& bytes) {
    write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // This is only an EXPECT, so an unreadable file gives an empty string and the test continues.
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string random_bytes(std::size_t length, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::string bytes(length, '\0');
    for (auto& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

std::string sha256_of(std::string_view bytes) {
    // Views the text's chars as bytes without copying them.
    return sha256_hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::string xxh128_of(std::string_view bytes) {
    return xxh128_hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::map<std::string, std::string> folder_contents(const std::string& folder) {
    std::map<std::string, std::string> files;
    // The keys are full paths as iterated, not paths relative to folder; an unopenable folder
    // throws filesystem_error.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[entry.path().string()] = read_file(entry.path().string());
        }
    }
    return files;
}

}  // namespace sundrel::testing
