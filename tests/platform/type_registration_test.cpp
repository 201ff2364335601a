/*
 * Tests how the program registers a file type with the desktop: register_file_type writes a
 * desktop entry, a MIME package and icons under the XDG data folder, user_registered_program reads
 * the registered path back, unregister_file_type removes those files, and desktop_exec_argument
 * quotes a path for the Exec key. The fixture points XDG_DATA_HOME at a fresh temporary folder, so
 * each test starts with no files.
 */
#include "platform/type_registration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/platform/scoped_environment.h"
#include "tests/support/temp_dir.h"

namespace sundrel {
namespace {

using testing::read_file;
using testing::ScopedEnvironment;

// The value of `key` in a desktop entry or similar key=value text; empty when absent.
std::string value_of(const std::string& text, const std::string& key) {
    // Only a line that starts with key= matches, the first one wins, and the = in the prefix keeps
    // Name from matching a key such as NameX; Exec=/a %f gives /a %f.
    const std::string prefix = key + "=";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline still counts.
        if (end == std::string::npos) {
            end = text.size();
        }
        if (text.compare(start, prefix.size(), prefix) == 0) {
            return text.substr(start + prefix.size(), end - start - prefix.size());
        }
        start = end + 1;
    }
    return {};
}

bool on_path(const std::string& program) {
    const char* path = getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    // Each colon-separated folder is tried in turn with the program's name appended; an executable
    // match there is enough.
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) {
            end = folders.size();
        }
        if (access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Width and height from a PNG's header.
std::pair<int, int> png_size(const std::string& png) {
    // A PNG starts with its 8-byte signature and the IHDR chunk's length and type, so width and
    // height are the big-endian words at 16 and 20; shorter or other data gives 0 by 0.
    if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        return {0, 0};
    }
    auto big_endian = [&](std::size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) |
               (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) |
               static_cast<unsigned char>(png[at + 3]);
    };
    return {big_endian(16), big_endian(20)};
}

// Every test writes into a data folder of its own.
class TypeRegistration : public ::testing::Test {
  protected:
    // The same path the fixture gives XDG_DATA_HOME.
    std::string data() const { return temp_.path() + "data"; }
    std::string desktop_entry() const {
        return read_file(data() + "/applications/sundrel.desktop");
    }
    std::string mime_package() const {
        return read_file(data() + "/mime/packages/sundrel-qorvani.xml");
    }

    testing::TempDir temp_;
    // Declared after temp_ so the folder path exists for the initializer, and destroyed first,
    // restoring XDG_DATA_HOME before the folder goes.
    ScopedEnvironment data_home_{"XDG_DATA_HOME", temp_.path() + "data"};
};

TEST_F(TypeRegistration, WritesTheAssociationAndTheIcons) {
    ASSERT_TRUE(register_file_type("qorvani", "/opt/sundrel/bin/sundrel"));

    const std::string entry = desktop_entry();
    EXPECT_EQ(value_of(entry, "Type"), "Application");
    EXPECT_EQ(value_of(entry, "Name"), "Sundrel");
    // The program path is followed by the %f field code for one file.
    EXPECT_EQ(value_of(entry, "Exec"), "/opt/sundrel/bin/sundrel %f");
    EXPECT_EQ(value_of(entry, "Icon"), "sundrel");
    EXPECT_EQ(value_of(entry, "MimeType"), "application/x-sundrel-qorvani;");
    EXPECT_EQ(value_of(entry, "Categories"), "Utility;");
    // rfind at position 0 checks that the entry begins with its group header.
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);

    const std::string package = mime_package();
    EXPECT_NE(package.find("<mime-type type=\"application/x-sundrel-qorvani\">"),
              std::string::npos);
    EXPECT_NE(package.find("<glob pattern=\"*.qorvani\" case-sensitive=\"false\"/>"),
              std::string::npos);
    EXPECT_NE(package.find("<icon name=\"sundrel\"/>"), std::string::npos);
    // Non-ASCII text in the package must be written intact.
    EXPECT_NE(package.find("分割配置文件"), std::string::npos);

    const std::string icons = data() + "/icons/hicolor";
    EXPECT_EQ(png_size(read_file(icons + "/16x16/apps/sundrel.png")), std::make_pair(16, 16));
    EXPECT_EQ(png_size(read_file(icons + "/32x32/apps/sundrel.png")), std::make_pair(32, 32));
    EXPECT_NE(read_file(icons + "/scalable/apps/sundrel.svg").find("<svg"), std::string::npos);
}

TEST_F(TypeRegistration, ProgramPathWithBlanksIsQuoted) {
    ASSERT_TRUE(register_file_type("qorvani", "/home/me/My Programs/sundrel"));
    EXPECT_EQ(value_of(desktop_entry(), "Exec"), "\"/home/me/My Programs/sundrel\" %f");
}

// Every start writes the files again: the same program gives the same files and
// leaves no temporary files behind; a moved program gets its new path.
TEST_F(TypeRegistration, RewritingIsIdempotentAndFollowsTheProgram) {
    ASSERT_TRUE(register_file_type("qorvani", "/opt/a/sundrel"));
    const std::string entry = desktop_entry();
    const std::string package = mime_package();
    ASSERT_TRUE(register_file_type("qorvani", "/opt/a/sundrel"));
    EXPECT_EQ(desktop_entry(), entry);
    EXPECT_EQ(mime_package(), package);
    // No name in the data tree may start with a dot, so no hidden temporary file remains after
    // rewriting.
    for (const auto& file : std::filesystem::recursive_directory_iterator(data())) {
        EXPECT_NE(file.path().filename().string().front(), '.') << file.path();
    }

    ASSERT_TRUE(register_file_type("qorvani", "/opt/b/sundrel"));
    EXPECT_EQ(value_of(desktop_entry(), "Exec"), "/opt/b/sundrel %f");
}

// What the desktop's own tools make of the files: the type is known by its
// extension in any case, and our entry opens it.
TEST_F(TypeRegistration, DesktopCachesKnowTheType) {
    // The test expects registration to have run both tools, whose caches it then reads.
    if (!on_path("update-mime-database") || !on_path("update-desktop-database")) {
        GTEST_SKIP() << "desktop cache tools not installed";
    }
    ASSERT_TRUE(register_file_type("qorvani", "/opt/sundrel/bin/sundrel"));
    const std::string globs = read_file(data() + "/mime/globs2");
    const std::size_t line = globs.find(":application/x-sundrel-qorvani:*.qorvani");
    ASSERT_NE(line, std::string::npos) << globs;
    // In globs2 a :cs flag marks a case-sensitive pattern, so the line for the extension must not
    // carry one.
    EXPECT_EQ(globs.substr(line, globs.find('\n', line) - line).find(":cs"), std::string::npos)
        << "the extension must match in any case";
    EXPECT_NE(read_file(data() + "/applications/mimeinfo.cache")
                  .find("application/x-sundrel-qorvani=sundrel.desktop;"),
              std::string::npos);
}

TEST_F(TypeRegistration, RefusesWordsThatAreNoExtension) {
    // An empty word, a slash, a glob character, a blank and a quote are refused, and nothing is
    // created.
    for (const char* word : {"", "a/b", "q*", "a b", "x\"y"}) {
        EXPECT_FALSE(register_file_type(word, "/opt/sundrel")) << word;
    }
    EXPECT_FALSE(std::filesystem::exists(data()));
}

TEST_F(TypeRegistration, NotWritableDataFolderFailsSilently) {
    // Root ignores permission bits, so the folder would be writable.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes anywhere";
    }
    std::filesystem::create_directories(data());
    // 0500 leaves the owner read and search rights but no write.
    chmod(data().c_str(), 0500);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const bool ok = register_file_type("qorvani", "/opt/sundrel");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(ok);
}

TEST_F(TypeRegistration, DataFolderInsideAFileFails) {
    testing::write_file(temp_.file("plain"), "x");
    // XDG_DATA_HOME lies below a regular file, so no folder can be made there; this object
    // overrides the fixture's and restores it first.
    ScopedEnvironment data_home("XDG_DATA_HOME", temp_.file("plain") + "/share");
    EXPECT_FALSE(register_file_type("qorvani", "/opt/sundrel"));
}

// An unset or relative XDG_DATA_HOME means ~/.local/share.
TEST_F(TypeRegistration, DefaultDataFolderIsUnderHome) {
    ScopedEnvironment home("HOME", temp_.path() + "home");
    for (const std::optional<std::string>& setting :
         std::vector<std::optional<std::string>>{std::nullopt, "relative/share"}) {
        // Both an unset and a relative value fall back to HOME/.local/share; the home folder is
        // removed before each round so each checks a fresh write.
        ScopedEnvironment data_home("XDG_DATA_HOME", setting);
        std::filesystem::remove_all(temp_.path() + "home");
        ASSERT_TRUE(register_file_type("qorvani", "/opt/sundrel"));
        EXPECT_TRUE(std::filesystem::exists(temp_.path() +
                                            "home/.local/share/applications/sundrel.desktop"));
    }
    ScopedEnvironment data_home("XDG_DATA_HOME", std::nullopt);
    ScopedEnvironment no_home("HOME", std::nullopt);
    // With neither XDG_DATA_HOME nor HOME set there is no data folder to use.
    EXPECT_FALSE(register_file_type("qorvani", "/opt/sundrel"));
}

// What the user's entry starts reads back as the program registered, however its path
// had to be quoted and escaped.
TEST_F(TypeRegistration, TheRegisteredProgramReadsBack) {
    // With nothing registered yet the answer is empty.
    EXPECT_EQ(user_registered_program(), "");
    for (const char* program :
         {"/opt/sundrel", "/opt/my apps/sundrel", "/opt/100%/sundrel", "/opt/100% sure/s",
          "/opt/$HOME/s", "/opt/a\\b/s", "/opt/say \"hi\"/s", "/opt/`x`/s", "/opt/it's/s",
          "/opt/line\nbreak/s", "/opt/tab\there/s", "/opt/分割/s"}) {
        ASSERT_TRUE(register_file_type("qorvani", program));
        EXPECT_EQ(user_registered_program(), program);
    }
}

TEST_F(TypeRegistration, UnregisteringRemovesEveryFileAndNothingElse) {
    ASSERT_TRUE(register_file_type("qorvani", "/opt/sundrel"));
    testing::write_file(data() + "/applications/other.desktop", "[Desktop Entry]\n");
    ASSERT_TRUE(unregister_file_type("qorvani"));
    for (const char* gone :
         {"/applications/sundrel.desktop", "/mime/packages/sundrel-qorvani.xml",
          "/icons/hicolor/16x16/apps/sundrel.png", "/icons/hicolor/32x32/apps/sundrel.png",
          "/icons/hicolor/scalable/apps/sundrel.svg"}) {
        EXPECT_FALSE(std::filesystem::exists(data() + gone)) << gone;
    }
    // Other entries in the same folder stay.
    EXPECT_TRUE(std::filesystem::exists(data() + "/applications/other.desktop"));
    EXPECT_EQ(user_registered_program(), "");
    EXPECT_TRUE(unregister_file_type("qorvani"));  // nothing left to remove
}

struct ExecCase {
    const char* path;
    const char* exec;  // as it stands in the file
};

// Quoting of the Exec argument by the desktop entry rules; the reserved characters
// force quotes, and string escapes apply on top (a backslash becomes four).
TEST(DesktopExecArgument, QuotesAndEscapesByTheEntryRules) {
    // Percent signs are doubled even without quotes, 100% becoming 100%%; a blank, apostrophe,
    // semicolon, double quote, dollar, backtick, backslash, newline or tab brings quotes. Inside
    // quotes the dollar, backtick, double quote and backslash first get one backslash, which
    // string escaping then doubles, so a dollar ends up with two before it; newline and tab become
    // backslash n and backslash t. Non-ASCII letters and = stay as they are.
    const ExecCase cases[] = {
        {"/opt/sundrel", "/opt/sundrel"},
        {"/opt/my apps/sundrel", "\"/opt/my apps/sundrel\""},
        {"/opt/100%/sundrel", "/opt/100%%/sundrel"},
        {"/opt/100% sure/s", "\"/opt/100%% sure/s\""},
        {"/opt/$HOME/s", "\"/opt/\\\\$HOME/s\""},
        {"/opt/a\\b/s", "\"/opt/a\\\\\\\\b/s\""},
        {"/opt/say \"hi\"/s", "\"/opt/say \\\\\"hi\\\\\"/s\""},
        {"/opt/`x`/s", "\"/opt/\\\\`x\\\\`/s\""},
        {"/opt/it's/s", "\"/opt/it's/s\""},
        {"/opt/a;b/s", "\"/opt/a;b/s\""},
        {"/opt/line\nbreak/s", "\"/opt/line\\nbreak/s\""},
        {"/opt/tab\there/s", "\"/opt/tab\\there/s\""},
        {"/opt/分割/s", "/opt/分割/s"},
        {"/opt/a=b/s", "/opt/a=b/s"},
    };
    for (const ExecCase& c : cases) {
        EXPECT_EQ(desktop_exec_argument(c.path), c.exec) << c.path;
    }
}

}  // namespace
}  // namespace sundrel
