// Keyword splits of random files through the real program: split, verify, merge, and
// the bytes compared. The keywords sit where a streamed cut can go wrong: across and at
// the 1 MiB blocks the image is read in, at the ends, and behind part of themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/cli_run.h"
#include "tests/support/temp_dir.h"

namespace sundrel::testing {
namespace {

constexpr std::size_t mib = std::size_t{1} << 20;

// The file with every keyword a left-to-right search finds taken out.
std::string without_keywords(const std::string& file, const std::string& keyword) {
    std::string joined;
    std::size_t from = 0;
    for (std::size_t at = file.find(keyword); at != std::string::npos;
         at = file.find(keyword, from)) {
        joined.append(file, from, at - from);
        from = at + keyword.size();
    }
    joined.append(file, from);
    return joined;
}

// How many parts the split makes: one per keyword, and one for bytes after the last.
std::size_t parts_of(const std::string& file, const std::string& keyword) {
    std::size_t parts = 0;
    std::size_t from = 0;
    for (std::size_t at = file.find(keyword); at != std::string::npos;
         at = file.find(keyword, from)) {
        ++parts;
        from = at + keyword.size();
    }
    return parts + (from < file.size() ? 1 : 0);
}

struct Round {
    std::string file;
    std::string keyword;
};

// Round `n` of a fixed sequence: a size from a few bytes to several MiB, 0 to 20
// keywords, some of them at block boundaries or behind a prefix of themselves.
Round make_round(unsigned n) {
    std::mt19937 random(n);
    const std::vector<std::size_t> sizes = {3, 100, 4096, mib - 1, mib + 100, 3 * mib + 7,
                                            5 * mib};
    std::size_t size = sizes[n % sizes.size()];
    if (n % 3 == 2) {
        size = std::uniform_int_distribution<std::size_t>(1, 6 * mib)(random);
    }
    Round round;
    round.file.resize(size);
    for (char& c : round.file) {
        // Letters only, so no accidental keyword of '@' and digits appears.
        c = static_cast<char>('a' + random() % 26);
    }
    round.keyword = n % 2 == 0 ? "@@CUT@@" : "\n--8<--\n";
    const std::size_t k = round.keyword.size();
    const auto place = [&](std::size_t at, const std::string& text) {
        if (at + text.size() <= round.file.size()) {
            round.file.replace(at, text.size(), text);
        }
    };
    const std::size_t count = random() % 21;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t boundary = mib * (1 + random() % 6);
        switch (random() % 6) {
            case 0:  // straddling a block boundary
                if (boundary >= k) {
                    place(boundary - 1 - random() % (k - 1), round.keyword);
                }
                break;
            case 1:  // starting right at one
                place(boundary, round.keyword);
                break;
            case 2:  // a partial match just before it
                place(random() % size, round.keyword.substr(0, k - 2) + round.keyword);
                break;
            case 3:
                place(0, round.keyword);
                break;
            case 4:
                if (size >= k) {
                    place(size - k, round.keyword);
                }
                break;
            default:
                place(random() % size, round.keyword);
                break;
        }
    }
    return round;
}

// The rounds that put a keyword at every 1 MiB boundary of a file of several MiB: one
// round with it starting right at each boundary, then one for each byte before the
// boundary it can start at and still straddle it.
std::vector<Round> boundary_rounds() {
    std::vector<Round> rounds;
    const std::string keyword = "@@CUT@@";
    for (std::size_t before = 0; before < keyword.size(); ++before) {
        std::mt19937 random(static_cast<unsigned>(100 + before));
        Round round;
        round.keyword = keyword;
        round.file.resize(4 * mib + 100);
        for (char& c : round.file) {
            c = static_cast<char>('a' + random() % 26);
        }
        for (std::size_t boundary = mib; boundary < round.file.size(); boundary += mib) {
            round.file.replace(boundary - before, keyword.size(), keyword);
        }
        rounds.push_back(round);
    }
    return rounds;
}

// The random rounds, then those at the boundaries.
std::vector<Round> all_rounds() {
    std::vector<Round> rounds;
    for (unsigned n = 0; n < 21; ++n) {
        rounds.push_back(make_round(n));
    }
    const std::vector<Round> boundaries = boundary_rounds();
    rounds.insert(rounds.end(), boundaries.begin(), boundaries.end());
    return rounds;
}

class KeywordRoundTripTest : public ::testing::TestWithParam<const char*> {
  protected:
    CliRun cli(const std::vector<std::string>& arguments) { return run_cli(arguments, dir.path()); }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    void clear() {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            std::filesystem::remove_all(entry.path());
        }
    }

    TempDir dir;
};

// Each form: plain, the compatible scrambling (whose image rarely holds the keyword, so
// it mostly writes one piece, checked as every other), and two recovery pieces with one
// piece lost before the merge.
TEST_P(KeywordRoundTripTest, EverySplitMergesBackByteForByte) {
    const std::string form = GetParam();
    const std::vector<Round> rounds = all_rounds();
    for (std::size_t n = 0; n < rounds.size(); ++n) {
        SCOPED_TRACE("round " + std::to_string(n));
        const Round& round = rounds[n];
        const std::string path = dir.file("f.txt");
        write_file(path, round.file);
        std::vector<std::string> split = {"split", path, "-k", round.keyword, "-y", "-q"};
        if (form == "-e") {
            split.push_back("-e");
        } else if (form == "-r") {
            split.insert(split.end(), {"-r", "2"});
        }
        const std::size_t parts = form == "-e" ? 1 : parts_of(round.file, round.keyword);
        const CliRun split_run = cli(split);
        if (form != "-e" && parts < 2) {
            // No cut to make: refused, nothing written.
            EXPECT_NE(split_run.status, 0);
            EXPECT_EQ(names(), std::vector<std::string>{"f.txt"});
            clear();
            continue;
        }
        ASSERT_EQ(split_run.status, 0) << split_run.err;
        std::filesystem::remove(path);

        const CliRun verified = cli({"verify", dir.file("f.qorvani")});
        EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
        if (form == "-r") {
            const std::string lost = dir.file("f_" + std::to_string(1 + n % parts) + ".txt");
            ASSERT_TRUE(std::filesystem::remove(lost));
            const CliRun repairable = cli({"verify", dir.file("f.qorvani")});
            EXPECT_EQ(repairable.status, 3) << repairable.out;
        }

        const CliRun merged = cli({"merge", dir.file("f.qorvani"), "-y", "-q"});
        ASSERT_EQ(merged.status, 0) << merged.out << merged.err;
        const std::string expected =
            form == "-e" ? round.file : without_keywords(round.file, round.keyword);
        EXPECT_TRUE(read_file(path) == expected) << "the merged file differs";
        EXPECT_EQ(names(), std::vector<std::string>{"f.txt"});
        clear();
    }
}

std::string form_name(const ::testing::TestParamInfo<const char*>& form) {
    return form.param[0] == '-' ? form.param + 1 : form.param;
}

INSTANTIATE_TEST_SUITE_P(Forms, KeywordRoundTripTest, ::testing::Values("plain", "-e", "-r"),
                         form_name);

}  // namespace
}  // namespace sundrel::testing
