/*
 * Helpers for tests on big files. write_large_file builds a file from 1 MiB copies of one block of
 * bytes, each copy stamped with its index so that no two mebibytes are equal. folder_state maps
 * each entry of one folder, without recursion, to its size and an FNV-1a hash of its bytes, so two
 * snapshots can be compared.
 */
#include "tests/support/large_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace sundrel::testing {

namespace {

constexpr std::size_t mib = 1024 * 1024;

}  // namespace

void write_large_file(const std::string& path, std::size_t size_mib) {
    std::string block = random_bytes(mib, 11);
    std::ofstream out(path, std::ios::binary);
    for (std::size_t n = 0; n < size_mib; ++n) {
        // Overwrites the first sizeof n bytes with the index in native byte order. For example,
        // block 3 starts with the bytes of 3.
        block.replace(0, sizeof n, reinterpret_cast<const char*>(&n), sizeof n);
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    out.close();
    // ASSERT in a void function only returns from this helper, so the caller keeps running after a
    // failed write.
    ASSERT_TRUE(out.good()) << path;
}

FolderState folder_state(const std::string& folder) {
    FolderState state;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::uint64_t sum = 1469598103934665603ULL;  // FNV-1a over every byte
        std::uintmax_t size = 0;
        // Entries that are not regular files keep size 0 and the initial hash.
        if (entry.is_regular_file()) {
            size = entry.file_size();
            std::ifstream in(entry.path(), std::ios::binary);
            std::string chunk(mib, '\0');
            // The gcount check lets the last, partial chunk be hashed after read has already
            // failed.
            while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) ||
                   in.gcount() > 0) {
                for (std::streamsize i = 0; i < in.gcount(); ++i) {
                    sum = (sum ^ static_cast<unsigned char>(chunk[static_cast<std::size_t>(i)])) *
                          1099511628211ULL;
                }
            }
        }
        state[entry.path().filename().string()] = {size, sum};
    }
    return state;
}

}  // namespace sundrel::testing
