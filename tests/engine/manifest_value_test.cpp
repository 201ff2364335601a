#include "engine/manifest/manifest_value.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/manifest/naming.h"
#include "engine/manifest/piece_manifest.h"
#include "foundation/gbk_text.h"
#include "foundation/profile_file.h"
#include "tests/support/temp_dir.h"

namespace sundrel {
namespace {

TEST(Scrambling, ShiftsEveryByteBySevenHundredSeventy) {
    // 770 mod 256 is 2.
    EXPECT_EQ(scramble_value("abc"), "cde");
    EXPECT_EQ(scramble_value(std::string("\xFE\xFF", 2)), std::string("\x00\x01", 2));
    EXPECT_EQ(unscramble_value("cde"), "abc");
    EXPECT_EQ(scramble_value(""), "");
    // A stored byte that unscrambles to zero ends the value.
    EXPECT_EQ(unscramble_value(std::string("cd\x02"
                                           "e",
                                           4)),
              "ab");
    EXPECT_EQ(scramble_value("a", 1), "b");
}

// Values whose scrambled GBK bytes survive a profile line are stored in exactly that
// form; every other value still reads back exactly.
TEST(ManifestValues, EveryValueReadsBackAsWritten) {
    struct Case {
        std::string value;
        bool plain_form;
    };
    const Case cases[] = {
        {"/home/user/report.doc", true},
        {"3", true},
        {"真", true},
        {"假", true},
        {"", true},
        {"/data/文件.bin", false},  // 件 is BC FE; FE scrambles to a zero byte
        // A blank scrambles to a quotation mark: one at an end alone is kept...
        {"/data/name ending in a blank ", true},
        {" /leading blank", true},
        // ...a pair around the value would be dropped.
        {" both ends ", false},
        {"%percent signs%", false},  // % scrambles to '
        {"\x1E/x", false},           // scrambles to a leading blank
        {"/x\x07", false},           // scrambles to a trailing tab
        {"/data/tab\tinside", true},
        {"/data/\x0B"
         "vt",
         false},  // 0x0B scrambles to CR
        {"/data/\x08"
         "bs",
         false},  // 0x08 scrambles to LF
        {"/data/£ and 😀 (GB18030)", true},
        {std::string("/latin1/caf\xE9", 12), false},  // not UTF-8: kept as bytes
    };
    testing::TempDir dir;
    for (const Case& c : cases) {
        const std::string stored = encode_manifest_value(c.value);
        EXPECT_EQ(decode_manifest_value(profile_value(stored)), c.value) << c.value;
        if (c.plain_form) {
            EXPECT_EQ(stored, scramble_value(*utf8_to_gbk(c.value))) << c.value;
        }
        // Through a real file as well.
        const std::string path = dir.file("m.qorvani");
        ASSERT_TRUE(profile_write(path, "s", "k", stored)) << c.value;
        EXPECT_EQ(decode_manifest_value(profile_read(path, "s", "k")), c.value) << c.value;
    }
}

TEST(ManifestPath, BesideTheSourceWithTheLastExtensionReplaced) {
    struct Case {
        std::string source;
        std::string manifest;
    };
    const Case cases[] = {
        {"/data/report.doc", "/data/report.qorvani"}, {"/data/report.txt", "/data/report.qorvani"},
        {"/data/README", "/data/README.qorvani"},     {"/data/a.b.c", "/data/a.b.qorvani"},
        {"/data/x.QORVANI", "/data/x.qorvani"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manifest_path_of(c.source), c.manifest);
    }
}

}  // namespace
}  // namespace sundrel
