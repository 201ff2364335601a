/*
 * Tests the check-file support. check_format_of picks a format from a file's name.
 * parse_check_file turns the text of an SFV, a sums file or a .crc file into entries of name,
 * digest kind, lower-case hex and optional size, or returns nothing when a line is malformed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/manifest/check_file.h"

namespace sundrel::testing {
namespace {

// These are hex strings of 32, 40 and 64 digits; the sums parser must pick the digest kind from
// that length alone.
const std::string md5 = "d41d8cd98f00b204e9800998ecf8427e";
const std::string sha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
const std::string sha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(CheckFile, FormatFollowsTheName) {
    // Extensions match in any case, but the SUMS names must be in capitals, so sha256sums is not
    // recognised; a numbered piece or a plain text file has no format.
    const std::pair<const char*, std::optional<CheckFormat>> cases[] = {
        {"film.sfv", CheckFormat::sfv},  {"FILM.SFV", CheckFormat::sfv},
        {"a.md5", CheckFormat::sums},    {"a.sha1", CheckFormat::sums},
        {"a.sha256", CheckFormat::sums}, {"a.SHA512", CheckFormat::sums},
        {"MD5SUMS", CheckFormat::sums},  {"SHA256SUMS", CheckFormat::sums},
        {"film.crc", CheckFormat::crc},  {"sha256sums", std::nullopt},
        {"film.mkv.001", std::nullopt},  {"notes.txt", std::nullopt},
    };
    for (const auto& [name, format] : cases) {
        EXPECT_EQ(check_format_of(name), format) << name;
    }
}

// One line as the parser should return it; only the .crc format sets a size.
struct Expected {
    std::string name;
    DigestKind kind;
    std::string hex;
    std::optional<std::int64_t> size;
};

TEST(CheckFile, EachFormatsLines) {
    struct Case {
        const char* label;
        CheckFormat format;
        std::string text;
        std::optional<std::vector<Expected>> lines;  // nothing: malformed
    };
    const Case cases[] = {
        {"sfv with comments, CR LF, blanks in names, upper-case hex", CheckFormat::sfv,
         "; a comment\r\nmy film.mkv.001 CBF43926\r\n\r\nb.002\t0000000a\r\n",
         std::vector<Expected>{{"my film.mkv.001", DigestKind::crc32, "cbf43926", {}},
                               {"b.002", DigestKind::crc32, "0000000a", {}}}},
        {"sfv line without a CRC", CheckFormat::sfv, "a.001\n", std::nullopt},
        {"sfv CRC of 7 digits", CheckFormat::sfv, "a.001 cbf4392\n", std::nullopt},
        {"sums: text and binary markers, kinds by length", CheckFormat::sums,
         md5 + "  a.001\n" + sha1 + " *b.002\n" + sha256 + "  ./c d\n",
         std::vector<Expected>{{"a.001", DigestKind::md5, md5, {}},
                               {"b.002", DigestKind::sha1, sha1, {}},
                               {"./c d", DigestKind::sha256, sha256, {}}}},
        {"sums: escaped name", CheckFormat::sums, "\\" + md5 + "  a\\\\b\\nc\n",
         std::vector<Expected>{{"a\\b\nc", DigestKind::md5, md5, {}}}},
        {"sums: tag form, and a name that looks like one", CheckFormat::sums,
         "SHA1 (x (1)) = " + sha1 + "\n" + md5 + "  y (2) = z\n",
         std::vector<Expected>{{"x (1)", DigestKind::sha1, sha1, {}},
                               {"y (2) = z", DigestKind::md5, md5, {}}}},
        {"sums: upper-case hex", CheckFormat::sums,
         "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855  e\n",
         std::vector<Expected>{{"e", DigestKind::sha256, sha256, {}}}},
        {"sums: hash of no known length", CheckFormat::sums, md5.substr(1) + "  a\n", std::nullopt},
        {"sums: one blank only", CheckFormat::sums, md5 + " a\n", std::nullopt},
        {"sums: not hex", CheckFormat::sums, std::string(32, 'g') + "  a\n", std::nullopt},
        {"crc file", CheckFormat::crc, "filename=film.mkv\r\nsize=123\r\ncrc32=ABCDEF01\r\n",
         std::vector<Expected>{{"film.mkv", DigestKind::crc32, "abcdef01", 123}}},
        {"crc file without crc32", CheckFormat::crc, "filename=film.mkv\nsize=1\n", std::nullopt},
        {"crc file with a bad size", CheckFormat::crc, "filename=f\nsize=-1\ncrc32=00000000\n",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto lines = parse_check_file(c.format, c.text);
        // ASSERT rather than EXPECT: after a mismatch here, the dereferences below would be
        // invalid.
        ASSERT_EQ(lines.has_value(), c.lines.has_value());
        if (!lines) {
            continue;
        }
        ASSERT_EQ(lines->size(), c.lines->size());
        for (std::size_t i = 0; i < lines->size(); ++i) {
            EXPECT_EQ((*lines)[i].name, (*c.lines)[i].name);
            EXPECT_EQ((*lines)[i].kind, (*c.lines)[i].kind);
            EXPECT_EQ((*lines)[i].hex, (*c.lines)[i].hex);
            EXPECT_EQ((*lines)[i].size, (*c.lines)[i].size);
        }
    }
}

}  // namespace
}  // namespace sundrel::testing
