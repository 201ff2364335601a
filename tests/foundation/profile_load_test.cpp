// Loading profile files that are not what they claim to be: special files, and files
// built to make the reader slow or hungry.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/profile_file.h"
#include "tests/support/temp_dir.h"

namespace sundrel {
namespace {

using testing::TempDir;
using testing::write_file;

// Runs `load` with a time limit; a FIFO that blocks it is then opened for writing,
// which releases the reader, so a failing test ends instead of hanging.
std::optional<ProfileFile> load_within_seconds(const std::string& path, int seconds) {
    auto loading = std::async(std::launch::async, [path] { return ProfileFile::load(path); });
    if (loading.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready) {
        return loading.get();
    }
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) {
        close(writer);
    }
    loading.wait();
    return std::nullopt;
}

TEST(ProfileLoad, OnlyARegularFileIsRead) {
    TempDir dir;
    const std::string fifo = dir.file("pipe.ini");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    write_file(dir.file("real.ini"), "[s]\r\nk=v\r\n");
    const std::string link = dir.file("link.ini");
    ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);

    const struct {
        std::string path;
        bool exists;
    } cases[] = {
        {fifo, false},  // no writer: opening must not wait for one
        {link, false},  // a link to a FIFO is no better
        {dir.path(), false},
        {"/dev/null", false},
        {"/dev/zero", false},  // never ends when read
        {dir.file("missing.ini"), false},
        {dir.file("real.ini"), true},
    };
    for (const auto& c : cases) {
        const auto profile = load_within_seconds(c.path, 10);
        ASSERT_TRUE(profile.has_value()) << c.path << " blocked the reader";
        EXPECT_EQ(profile->exists(), c.exists) << c.path;
        EXPECT_EQ(profile->raw_value("s", "k").has_value(), c.exists) << c.path;
    }
    // Nor does a write go through a FIFO or wait on it.
    auto writing =
        std::async(std::launch::async, [&] { return profile_write(fifo, "s", "k", "v"); });
    ASSERT_EQ(writing.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(writing.get());
}

// The largest resident size since the last reset, and the current one, in bytes; zero
// when the kernel doesn't tell.
struct Resident {
    long peak = 0;
    long now = 0;
};

Resident resident() {
    std::ifstream status("/proc/self/status");
    Resident sizes;
    std::string line;
    const auto kilobytes_after = [&line](std::string_view name) {
        return line.rfind(name, 0) == 0 ? std::atol(line.c_str() + name.size()) * 1024 : 0;
    };
    while (std::getline(status, line)) {
        sizes.peak = std::max(sizes.peak, kilobytes_after("VmHWM:"));
        sizes.now = std::max(sizes.now, kilobytes_after("VmRSS:"));
    }
    return sizes;
}

bool reset_peak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

class ProfileLoadCost : public ::testing::Test {
  protected:
    // How many bytes more than before the program held at most while `work` ran.
    std::optional<long> peak_growth(const std::function<void()>& work) {
        if (!reset_peak()) {
            return std::nullopt;
        }
        const long before = resident().now;
        work();
        const long peak = resident().peak;
        if (before == 0 || peak == 0) {
            return std::nullopt;
        }
        return peak - before;
    }

    void expect_at_most_twice(std::optional<long> growth, std::size_t file_size) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // The sanitizers' shadow memory and quarantine make the figures meaningless.
        (void)growth;
        (void)file_size;
#else
        if (!growth) {
            GTEST_SKIP() << "no peak resident size from the kernel";
        }
        const long limit = 2 * static_cast<long>(file_size) + (4l << 20);
        EXPECT_LE(*growth, limit) << "file of " << file_size << " bytes";
#endif
    }

    TempDir dir_;
};

TEST_F(ProfileLoadCost, FortyMegabytesOfLineBreaks) {
    const std::size_t size = 40u << 20;
    const std::string path = dir_.file("breaks.qorvani");
    write_file(path, std::string(size, '\n'));
    std::optional<std::string> value;
    const auto growth = peak_growth([&] {
        const ProfileFile profile = ProfileFile::load(path);
        EXPECT_TRUE(profile.exists());
        value = profile.raw_value("s", "k");
    });
    EXPECT_FALSE(value.has_value());
    expect_at_most_twice(growth, size);
}

// Millions of distinct keys, each one line, in one section: the look-up table of the
// section must stay small beside the text.
TEST_F(ProfileLoadCost, MillionsOfShortKeys) {
    const std::string digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    const auto key = [&](std::size_t n) {
        std::string name(5, '0');
        for (std::size_t i = 0; i < 5; ++i, n /= digits.size()) {
            name[4 - i] = digits[n % digits.size()];
        }
        return name;
    };
    const std::size_t keys = 3'000'000;
    const std::string path = dir_.file("keys.qorvani");
    {
        std::string content = "[s]\n";
        content.reserve(keys * 9 + 4);
        for (std::size_t n = 0; n < keys; ++n) {
            content += key(n) + "=" + std::to_string(n % 10) + "\n";
        }
        write_file(path, content);
    }
    const std::size_t size = keys * 8 + 4;
    std::vector<std::optional<std::string>> values;
    const auto growth = peak_growth([&] {
        const ProfileFile profile = ProfileFile::load(path);
        for (const std::size_t n : {std::size_t{0}, keys / 2, keys - 1, keys}) {
            values.push_back(profile.raw_value("S", key(n)));
        }
        values.push_back(profile.raw_value("s", key(7).substr(0, 4)));
    });
    EXPECT_EQ(values[0], "0");
    EXPECT_EQ(values[1], std::to_string((keys / 2) % 10));
    EXPECT_EQ(values[2], std::to_string((keys - 1) % 10));
    EXPECT_EQ(values[3], std::nullopt);
    EXPECT_EQ(values[4], std::nullopt);
    expect_at_most_twice(growth, size);
}

}  // namespace
}  // namespace sundrel
