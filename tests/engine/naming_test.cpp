// Reading a name back: a file is a piece of a set only under the name the split gives it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/manifest/naming.h"

namespace sundrel::testing {
namespace {

// Each accepted name must also be exactly what piece_path_of writes for its number, so reading and
// writing stay in step. Underscore names take the number unpadded, from 1 and up to
// 999999999999999999. Numbered names append the number to the whole source name, zero-padded to
// `digits` and wider only when the number needs it, as 1000 does with 3 digits.
TEST(PieceNameReading, ANameIsAPieceOnlyAsTheSplitWritesIt) {
    struct Case {
        const char* name;
        PieceNameStyle style;
        // The padding width of the numbered style. The underscore cases read the same with it set
        // to 3, so it does not pad them.
        std::size_t digits;
        // Empty when the name is not a piece of the source in this style and width.
        std::optional<std::int64_t> number;
    };
    const Case cases[] = {
        {"film_1.mkv", PieceNameStyle::underscore, 3, 1},
        {"film_12.mkv", PieceNameStyle::underscore, 3, 12},
        {"film_999999999999999999.mkv", PieceNameStyle::underscore, 3, 999999999999999999},
        {"film_01.mkv", PieceNameStyle::underscore, 3, std::nullopt},  // no leading zero
        {"film_0.mkv", PieceNameStyle::underscore, 3, std::nullopt},   // pieces count from 1
        {"film_1.avi", PieceNameStyle::underscore, 3, std::nullopt},
        {"film_1.mkv.part", PieceNameStyle::underscore, 3, std::nullopt},
        {"film_1x.mkv", PieceNameStyle::underscore, 3, std::nullopt},
        {"film_.mkv", PieceNameStyle::underscore, 3, std::nullopt},
        {"film_-1.mkv", PieceNameStyle::underscore, 3, std::nullopt},
        {"film_1000000000000000000.mkv", PieceNameStyle::underscore, 3, std::nullopt},
        {"other_1.mkv", PieceNameStyle::underscore, 3, std::nullopt},
        {"film.mkv.001", PieceNameStyle::underscore, 3, std::nullopt},
        {"film.mkv.001", PieceNameStyle::numbered, 3, 1},
        {"film.mkv.1000", PieceNameStyle::numbered, 3, 1000},
        {"film.mkv.0001", PieceNameStyle::numbered, 3, std::nullopt},  // one width a set
        {"film.mkv.0001", PieceNameStyle::numbered, 4, 1},
        {"film.mkv.01", PieceNameStyle::numbered, 3, std::nullopt},
        {"film.mkv.000", PieceNameStyle::numbered, 3, std::nullopt},
        {"film.mkv.001.mkv", PieceNameStyle::numbered, 3, std::nullopt},
        {"film_1.mkv", PieceNameStyle::numbered, 3, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The source is given with a folder, but only its file name is matched, so the piece names
        // carry no folder.
        EXPECT_EQ(piece_number_of(c.name, "/src/film.mkv", c.style, c.digits), c.number);
        // Only accepted names are written back, and the folder "/d/" comes out in front of the
        // name exactly as given.
        if (c.number) {
            EXPECT_EQ(piece_path_of("/d/", "/src/film.mkv", *c.number, c.style, c.digits),
                      std::string("/d/") + c.name);
        }
    }
}

// A piece met without its manifest tells the name of the file it was split from.
TEST(PieceNameReading, AnUnderscorePieceNamesItsSource) {
    // Names the underscore split could have written. The source is the name with its last "_N"
    // removed before the extension, so "a.tar_2.gz" gives "a.tar.gz" and "my_film_3.mkv" keeps its
    // first underscore.
    struct Case {
        const char* name;
        std::optional<std::string> source;
    };
    const Case cases[] = {
        {"film_3.mkv", "film.mkv"},
        {"my_film_3.mkv", "my_film.mkv"},
        {"notes_1", "notes"},
        {"a.tar_2.gz", "a.tar.gz"},
        {"two words_7.txt", "two words.txt"},
        {"影片_2.mkv", "影片.mkv"},
        {"film_03.mkv", std::nullopt},
        {"film_0.mkv", std::nullopt},
        {"_3.mkv", std::nullopt},
        {"film.mkv", std::nullopt},
        {"film_3", "film"},
        {"film_3x.mkv", std::nullopt},
        {"film_r3.qrec", std::nullopt},
        {"film.mkv.001", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(underscore_source_of(c.name), c.source);
        if (c.source) {
            // With no style or width given, piece_number_of reads the underscore style, and an
            // empty folder gives the bare name. So each source found writes the same piece name
            // back.
            const auto n = piece_number_of(c.name, *c.source);
            ASSERT_TRUE(n);
            EXPECT_EQ(piece_path_of("", *c.source, *n), c.name);
        }
    }
}

// Recovery pieces read as stem_rN.qrec, with N from 1 and no leading zero. The source may be a
// path or a bare name.
TEST(PieceNameReading, RecoveryPiecesReadBack) {
    EXPECT_EQ(recovery_piece_number_of("film_r1.qrec", "/src/film.mkv"), 1);
    EXPECT_EQ(recovery_piece_number_of("film_r12.qrec", "film.mkv"), 12);
    for (const char* name : {"film_r0.qrec", "film_r01.qrec", "film_r1.mkv", "film_1.mkv",
                             "film_r.qrec", "other_r1.qrec", "film_r1.qrec.part"}) {
        EXPECT_EQ(recovery_piece_number_of(name, "/src/film.mkv"), std::nullopt) << name;
    }
}

}  // namespace
}  // namespace sundrel::testing
