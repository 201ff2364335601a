/*
 * Tests the profile layer at two levels. ProfileFile parses text into sections and key lines,
 * answers raw look-ups, edits in place and serialises back. profile_value, profile_read and
 * profile_write add value trimming, a length cut and file access on top. Names are matched
 * case-insensitively, but double-byte characters are read as units, so neither of their bytes is
 * taken for a bracket or a letter. The ProfileStorage tests check that a write refuses what
 * couldn't be read back, fails without changing the file, and keeps permissions and links.
 */
#include "foundation/profile_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "foundation/gbk_text.h"
#include "tests/support/temp_dir.h"

namespace sundrel {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Both "\r\n" and bare "\n" end a line on input; serialise writes every line with "\r\n",
// including a last line that had no end, and keeps blank lines.
TEST(ProfileFile, ParsesBothLineEndsAndWritesCrLf) {
    const auto profile = ProfileFile::parse("[a]\r\nk=1\nm=2\r\n\r\n[b]\nk=3");
    EXPECT_TRUE(profile.exists());
    EXPECT_EQ(profile.raw_value("a", "m"), "2");
    EXPECT_EQ(profile.raw_value("b", "k"), "3");
    EXPECT_EQ(profile.serialise(), "[a]\r\nk=1\r\nm=2\r\n\r\n[b]\r\nk=3\r\n");
    EXPECT_EQ(ProfileFile::parse("").serialise(), "");
}

TEST(ProfileFile, LookUp) {
    // "top" comes before any header, so it belongs to no section, and a line without "=" is no
    // key. The second "[MAIN]" section is never searched, because the first section of a name
    // wins.
    const auto profile = ProfileFile::parse(
        "top=0\r\n"
        "[Main]\r\n"
        "Key=first\r\n"
        "no equals sign\r\n"
        "key=second\r\n"
        "  spaced\t = v = w \r\n"
        "empty=\r\n"
        "[other]\r\n"
        "only=here\r\n"
        "[MAIN]\r\n"
        "late=hidden\r\n"
        "[ padded ]\r\n"
        "x=1\r\n");
    const struct {
        const char* section;
        const char* key;
        std::optional<std::string> value;
    } cases[] = {
        {"main", "KEY", "first"},       // case-insensitive, first occurrence counts
        {"Main", "spaced", " v = w "},  // names trimmed, value raw after the first "="
        {"main", "empty", ""},          {"main", "only", std::nullopt},  // in another section
        {"main", "late", std::nullopt},  // in a later section of the same name
        {"main", "top", std::nullopt},  {"main", "no equals sign", std::nullopt},
        {"padded", "x", "1"},           {" padded\t", " x ", "1"},
        {"missing", "x", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(profile.raw_value(c.section, c.key), c.value) << c.section << "/" << c.key;
    }
}

TEST(ProfileFile, NamesAreMatchedAsGbk) {
    // The second byte of a double-byte character is neither a bracket nor a letter
    // whose case could be ignored.
    const auto profile = ProfileFile::parse(
        "[\x81\x5D\r\n"
        "k=wrong\r\n"
        "[\x81\x5D]\r\n"
        "\x81\x41=upper\r\n"
        "k=right\r\n");
    // The first line is no header, because its last byte belongs to a character, so "k=wrong" sits
    // under no section that a look-up reaches.
    EXPECT_EQ(profile.raw_value("\x81\x5D", "k"), "right");
    EXPECT_EQ(profile.raw_value("\x81\x5D", "\x81\x61"), std::nullopt);
    EXPECT_EQ(profile.raw_value("\x81\x5D", "\x81\x41"), "upper");
}

// A set never reorders existing lines: the junk and blank lines after the last key stay after the
// new key. A section with no keys gets its first key right after its header, before the blank
// line.
TEST(ProfileFile, SetKeepsOrderAndPlace) {
    auto profile = ProfileFile::parse(
        "[a]\r\n"
        "One=1\r\n"
        "junk line\r\n"
        "\r\n"
        "[b]\r\n"
        "\r\n");
    profile.set("A", "one", "x=y");  // replaced in place, the key keeps its spelling
    profile.set("a", "two", "2");    // after the last key line, before what follows it
    profile.set("b", "k", "v");      // a section without keys
    profile.set("c", "k", "");       // a new section at the end
    // Values are written raw; "x=y" survives because a look-up splits only at the first "=".
    EXPECT_EQ(profile.serialise(),
              "[a]\r\n"
              "One=x=y\r\n"
              "two=2\r\n"
              "junk line\r\n"
              "\r\n"
              "[b]\r\n"
              "k=v\r\n"
              "\r\n"
              "[c]\r\n"
              "k=\r\n");
}

// A file's last line may lack its line end; what is added after it gets one.
TEST(ProfileFile, SetAtTheEndOfAFileWithoutALastLineEnd) {
    // A lone "\r" at the end counts as a line end, and a line whose text ends in "\r" before its
    // "\r\n" keeps that byte verbatim. A key that already exists is replaced in place even on the
    // last line ("j=old\r").
    const struct {
        const char* content;
        const char* section;
        const char* serialised;
    } cases[] = {
        {"[a]\r\nk=1", "a", "[a]\r\nk=1\r\nj=2\r\n"},
        {"[a]", "a", "[a]\r\nj=2\r\n"},
        {"[a]\r\nk=1\r", "a", "[a]\r\nk=1\r\nj=2\r\n"},
        {"[a]\r\nk=1\r", "b", "[a]\r\nk=1\r\n[b]\r\nj=2\r\n"},
        {"x", "b", "x\r\n[b]\r\nj=2\r\n"},
        {"", "b", "[b]\r\nj=2\r\n"},
        {"\n", "b", "\r\n[b]\r\nj=2\r\n"},
        {"[a]\nk=1\n[b]\n", "a", "[a]\r\nk=1\r\nj=2\r\n[b]\r\n"},
        {"[a]\nk=1\n[b]", "b", "[a]\r\nk=1\r\n[b]\r\nj=2\r\n"},
        {"[a]\nk=1\r\r\nj=old\r", "a", "[a]\r\nk=1\r\r\nj=2\r\n"},
    };
    for (const auto& c : cases) {
        auto profile = ProfileFile::parse(c.content);
        profile.set(c.section, "j", "2");
        EXPECT_EQ(profile.serialise(), c.serialised) << c.content;
        EXPECT_EQ(profile.raw_value(c.section, "j"), "2") << c.content;
        // Reparsing the serialised text proves the added line really parses back, not just that it
        // reads well in memory.
        EXPECT_EQ(ProfileFile::parse(profile.serialise()).raw_value(c.section, "j"), "2")
            << c.content;
    }
}

// White space is trimmed from both ends. Then one matching pair of double or single quotes is
// removed, and spaces inside the quotes are kept. A lone or mismatched quote stays, and "''v''"
// loses only its outer pair. A NUL ends the value. The result is cut to 10239 bytes. The quoted
// 10240-byte row still loses its quotes, so unquoting happens before the cut.
TEST(ProfileValue, TrimsQuotesAndLength) {
    const struct {
        std::string raw;
        std::string value;
    } cases[] = {
        {"  v  ", "v"},
        {"\t v w \t", "v w"},
        {"\"v\"", "v"},
        {"'v'", "v"},
        {" \" v \" ", " v "},
        {"\"", "\""},
        {"'", "'"},
        {"\"\"", ""},
        {"\"v'", "\"v'"},
        {"\"v", "\"v"},
        {"''v''", "'v'"},
        {"", ""},
        {std::string("a\0b", 3), "a"},
        {std::string(10240, 'x'), std::string(10239, 'x')},
        {"\"" + std::string(10240, 'x') + "\"", std::string(10239, 'x')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(profile_value(c.raw), c.value) << c.raw.substr(0, 20);
    }
}

// Each test gets a fresh temporary directory, and path() names settings.ini inside it, which
// exists only once a test writes it.
class ProfileStorage : public ::testing::Test {
  protected:
    std::string path() const { return dir_.file("settings.ini"); }
    TempDir dir_;
};

// The default is returned only when the file, section or key is missing, or the file is a
// directory. An existing empty value gives "" instead. An empty section, key or file name gives
// "", not the default. Leading bytes such as space, tab, \x01 and \x1F are stripped from the names
// and from the path before matching, and a key of only white space counts as empty.
TEST_F(ProfileStorage, ReadGivesTheDefaultOnlyForWhatIsMissing) {
    write_file(path(), "[s]\r\nk= \"quoted\" \r\nempty=\r\nlong=a=b\r\n");
    const struct {
        std::string file;
        const char* section;
        const char* key;
        const char* fallback;
        const char* result;
    } cases[] = {
        {path(), "s", "k", "d", "quoted"},
        {path(), "s", "empty", "d", ""},
        {path(), "s", "long", "d", "a=b"},
        {path(), "s", "missing", "d", "d"},
        {path(), "missing", "k", "d", "d"},
        {dir_.file("missing.ini"), "s", "k", "d", "d"},
        {dir_.path(), "s", "k", "d", "d"},
        {path(), "s", "", "d", ""},
        {path(), "", "k", "d", ""},
        {"", "s", "k", "d", ""},
        {path(), " \t\x01s", "\x1Fk", "d", "quoted"},
        {" " + path(), "s", "k", "d", "quoted"},
        {path(), "s", " \t", "d", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(profile_read(c.file, c.section, c.key, c.fallback), c.result)
            << c.file << " " << c.section << "/" << c.key;
    }
    // With no default given, a missing key reads as "".
    EXPECT_EQ(profile_read(path(), "s", "missing"), "");
    // A default is cut to 10239 bytes just like a stored value.
    EXPECT_EQ(profile_read(path(), "s", "missing", std::string(20000, 'd')).size(), 10239u);
}

TEST_F(ProfileStorage, WriteCreatesReplacesAndAppends) {
    // Names and values reach the profile layer in the files' code page.
    const std::string section = gbk("文件信息");
    const std::string count = gbk("循环次数");
    const std::string source = gbk("完整文件名");
    const std::string cipher = gbk("是否加密");
    // The first write creates the file with its header and key, both ending in "\r\n".
    ASSERT_TRUE(profile_write(path(), section, count, "3"));
    EXPECT_EQ(read_file(path()), "[" + section + "]\r\n" + count + "=3\r\n");
    ASSERT_TRUE(profile_write(path(), section, source, "/data/a b.doc"));
    ASSERT_TRUE(profile_write(path(), section, count, "12"));
    ASSERT_TRUE(profile_write(path(), "other", "k", ""));
    ASSERT_TRUE(profile_write(path(), section, cipher, "  padded  "));
    // Keys keep the order of their first write, and rewriting count changes its line in place. A
    // new section goes to the end. Values are stored with their padding, which only profile_read
    // trims.
    EXPECT_EQ(read_file(path()), "[" + section + "]\r\n" + count + "=12\r\n" + source +
                                     "=/data/a b.doc\r\n" + cipher + "=  padded  \r\n" +
                                     "[other]\r\nk=\r\n");
    EXPECT_EQ(profile_read(path(), section, count), "12");
    EXPECT_EQ(profile_read(path(), section, cipher), "padded");
    EXPECT_EQ(profile_read(path(), "other", "k", "d"), "");
}

// The comment line before any section survives. "S" and "a" match "[s]" and "A=1" regardless of
// case, so the key keeps its spelling "A". The whole file comes back with "\r\n" line ends and a
// final line end.
TEST_F(ProfileStorage, WriteKeepsWhatItDoesNotTouch) {
    write_file(path(), "; note\n[s]\nA=1\n\n[t]\nb=2");
    ASSERT_TRUE(profile_write(path(), "S", "a", "9"));
    EXPECT_EQ(read_file(path()), "; note\r\n[s]\r\nA=9\r\n\r\n[t]\r\nb=2\r\n");
}

// Each refused case would break parsing on reading back: a line end or NUL in a value, "=" or
// brackets in a key, a line end in a section, or an empty name. None of them may touch the file.
TEST_F(ProfileStorage, WriteRefusesWhatCouldNotBeReadBack) {
    write_file(path(), "[s]\r\nk=old\r\n");
    const struct {
        const char* section;
        const char* key;
        std::string value;
    } cases[] = {
        {"s", "k", "a\rb"}, {"s", "k", "a\nb"}, {"s", "k", std::string("a\0b", 3)},
        {"s", "a=b", "v"},  {"s", "[k]", "v"},  {"s\n", "k", "v"},
        {"s", "", "v"},     {"", "k", "v"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(profile_write(path(), c.section, c.key, c.value)) << c.key;
    }
    EXPECT_EQ(read_file(path()), "[s]\r\nk=old\r\n");
}

// Writes fail for a missing directory, a directory path and an empty path. They then fail for an
// unreadable file (mode 0), a read-only file (0400), and a writable file in a read-only directory
// (0500). The last case passes only because the write needs a new entry in the directory, so a
// write that just rewrote the file in place would not pass here.
TEST_F(ProfileStorage, WriteFailsWithoutHarm) {
    EXPECT_FALSE(profile_write(dir_.file("no/such/dir.ini"), "s", "k", "v"));
    EXPECT_FALSE(profile_write(dir_.path(), "s", "k", "v"));
    EXPECT_FALSE(profile_write("", "s", "k", "v"));
    if (geteuid() == 0) {
        return;  // permissions don't stop root
    }
    write_file(path(), "[s]\r\nk=old\r\n");
    chmod(path().c_str(), 0);
    EXPECT_FALSE(profile_write(path(), "s", "k", "new"));
    chmod(path().c_str(), 0400);
    EXPECT_FALSE(profile_write(path(), "s", "k", "new"));
    // Permissions are restored before the final check so read_file can open the file and list the
    // directory.
    chmod(path().c_str(), 0600);
    chmod(dir_.path().c_str(), 0500);
    EXPECT_FALSE(profile_write(path(), "s", "k", "new"));
    chmod(dir_.path().c_str(), 0700);
    EXPECT_EQ(read_file(path()), "[s]\r\nk=old\r\n");
}

// A rewritten file keeps its 0640 mode. A new file's mode passes through the process umask, so
// with 027 set it comes out as 0640.
TEST_F(ProfileStorage, WriteKeepsPermissionsAndLeavesNoTemporaryFile) {
    write_file(path(), "[s]\r\n");
    chmod(path().c_str(), 0640);
    ASSERT_TRUE(profile_write(path(), "s", "k", "v"));
    struct stat info {};
    ASSERT_EQ(stat(path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    const mode_t old_mask = umask(027);
    ASSERT_TRUE(profile_write(dir_.file("fresh.ini"), "s", "k", "v"));
    umask(old_mask);
    ASSERT_EQ(stat(dir_.file("fresh.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        ++entries;
    }
    // Only settings.ini and fresh.ini may remain, so no temporary file from either write is left
    // behind.
    EXPECT_EQ(entries, 2u);
}

// Writing through a symbolic link must update the target and leave the link a link, not replace it
// with a regular file.
TEST_F(ProfileStorage, WriteThroughALinkKeepsTheLink) {
    std::filesystem::create_directory(dir_.file("real"));
    write_file(dir_.file("real/target.ini"), "[s]\r\nk=1\r\n");
    std::filesystem::create_symlink(dir_.file("real/target.ini"), path());
    ASSERT_TRUE(profile_write(path(), "s", "k", "2"));
    EXPECT_TRUE(std::filesystem::is_symlink(path()));
    EXPECT_EQ(read_file(dir_.file("real/target.ini")), "[s]\r\nk=2\r\n");
}

// Found by fuzzing the writer: a header "[a\x81]" read as no header at all, so every
// rewrite added the section again and the keys written before were lost.
TEST_F(ProfileStorage, NamesEndingInALoneLeadByteKeepTheirKeys) {
    const struct {
        std::string section;
        std::string key;
    } cases[] = {
        {"\x81", "k"},  {"a\x81", "k"},    {"a]\xFE", "k"}, {gbk("文件") + "\x81", gbk("循环次数")},
        {"s", "k\x81"}, {"s\xFE", "\x81"},
    };
    // Each round starts without a file, writes two keys and another section, then rewrites the
    // first key. The final text must hold each header exactly once, in order, which shows that
    // every rewrite found the existing header again.
    for (const auto& c : cases) {
        const std::string file = dir_.file("lead.ini");
        std::filesystem::remove(file);
        ASSERT_TRUE(profile_write(file, c.section, c.key, "1"));
        ASSERT_TRUE(profile_write(file, c.section, "second", "2"));
        ASSERT_TRUE(profile_write(file, "after", "k", "3"));
        ASSERT_TRUE(profile_write(file, c.section, c.key, "4"));
        EXPECT_EQ(profile_read(file, c.section, c.key), "4") << c.section;
        EXPECT_EQ(profile_read(file, c.section, "second"), "2") << c.section;
        EXPECT_EQ(profile_read(file, "after", "k"), "3") << c.section;
        EXPECT_EQ(read_file(file),
                  "[" + c.section + "]\r\n" + c.key + "=4\r\nsecond=2\r\n" + "[after]\r\nk=3\r\n")
            << c.section;
    }
    // A bracket that isn't the last byte still belongs to the character before it.
    const auto profile = ProfileFile::parse("[\x81]x\r\nk=1\r\n");
    EXPECT_EQ(profile.raw_value("\x81", "k"), std::nullopt);
}

// profile_write stores all 12000 bytes; only profile_read cuts the value to 10239.
TEST_F(ProfileStorage, LongValuesAreCutOnReading) {
    const std::string value(12000, 'v');
    ASSERT_TRUE(profile_write(path(), "s", "k", value));
    EXPECT_EQ(profile_read(path(), "s", "k"), value.substr(0, 10239));
}

}  // namespace
}  // namespace sundrel

namespace sundrel {
namespace {

// Look-ups are indexed; a change must be seen by the next look-up.
TEST(ProfileFile, LookUpAfterAChangeSeesIt) {
    auto profile = ProfileFile::parse("[s]\r\nk=old\r\n");
    ASSERT_EQ(profile.raw_value("s", "k"), "old");
    // The changed key, the added key and the new section must each be visible immediately, even
    // when set spells a name in a different case.
    profile.set("S", "K", "new");
    profile.set("s", "added", "1");
    profile.set("t", "k", "2");
    EXPECT_EQ(profile.raw_value("s", "k"), "new");
    EXPECT_EQ(profile.raw_value("s", "added"), "1");
    EXPECT_EQ(profile.raw_value("t", "k"), "2");
}

}  // namespace
}  // namespace sundrel
