#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/base/sha256.h"
#include "engine/manifest/naming.h"
#include "engine/recovery/recovery_set.h"
#include "engine/recovery/recovery_writer.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_dir.h"

namespace sundrel::testing {

// Pieces p_1.bin ... p_K.bin of random bytes in a temporary directory, their recovery
// pieces p_r1.qrec ... written by write_recovery_pieces(), and the set describing them.
// A small memory budget makes even small pieces span many stripes.
class RecoveryFixture : public ::testing::Test {
  public:
    static constexpr std::int64_t small_budget = 4096;

    std::string piece_path(std::size_t i) const {
        return dir.file("p_" + std::to_string(i + 1) + ".bin");
    }
    std::string recovery_path(std::size_t i) const {
        return recovery_piece_path_of(dir.path(), dir.file("p.bin"), static_cast<int>(i + 1));
    }

    // Writes the pieces and `recovery` recovery pieces; fills `set` and `originals`.
    void make_set(const std::vector<std::int64_t>& sizes, int recovery) {
        std::vector<std::string> pieces;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            const auto bytes = random_bytes(static_cast<std::size_t>(sizes[i]),
                                            static_cast<std::uint32_t>(i * 7919 + 13));
            write_file(piece_path(i), bytes);
            pieces.push_back(piece_path(i));
            set.pieces.push_back({piece_path(i), sizes[i], hash_of(bytes)});
            originals[piece_path(i)] = bytes;
        }
        std::vector<std::string> outputs;
        for (std::size_t i = 0; i < static_cast<std::size_t>(recovery); ++i) {
            outputs.push_back(recovery_path(i));
        }
        if (recovery == 0) {
            return;
        }
        const auto written =
            write_recovery_pieces(files, pieces, outputs, 0644, false, quiet, small_budget);
        ASSERT_TRUE(written.ok()) << written.failed_path;
        ASSERT_EQ(written.recovery.size(), outputs.size());
        const std::int64_t largest = set.fragment_length();
        for (const auto& entry : written.recovery) {
            const auto bytes = read_file(entry.path);
            // Each as large as the largest piece, and described as it is on disk.
            EXPECT_EQ(entry.size, largest);
            EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), largest);
            EXPECT_EQ(entry.hash, hash_of(bytes));
            originals[entry.path] = bytes;
        }
        set.recovery = written.recovery;
    }

    // A piece's or recovery piece's check as a split records it now.
    static std::string hash_of(const std::string& bytes) { return xxh128_of(bytes); }

    // Every file in the directory with its bytes, temporary files included.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> files_now;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            files_now[entry.path().string()] = read_file(entry.path().string());
        }
        return files_now;
    }

    static void change_one_byte(const std::string& path) {
        auto bytes = read_file(path);
        ASSERT_FALSE(bytes.empty()) << path;
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
        write_file(path, bytes);
    }

    TempDir dir;
    ProgressMeter quiet{nullptr, nullptr};
    FaultyFileSystem files;
    RecoverySet set;
    std::map<std::string, std::string> originals;  // path -> bytes as first written
};

}  // namespace sundrel::testing
