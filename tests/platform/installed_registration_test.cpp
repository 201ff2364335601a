// An installed copy leaves the user's data folder to the installation; any other copy
// registers itself for its user.
#include "platform/installed_registration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/type_registration.h"
#include "tests/platform/scoped_environment.h"
#include "tests/support/temp_dir.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;
using testing::write_file;

// An installation under PREFIX = <temp>/usr, whose share folder the desktop reads.
class InstalledRegistration : public ::testing::Test {
  protected:
    InstalledRegistration() {
        fs::create_directories(temp_.file("usr/bin"));
        fs::create_directories(share() + "/applications");
        fs::create_directories(share() + "/mime/packages");
        write_file(program(), "program");
        write_file(share() + "/applications/sundrel.desktop", "[Desktop Entry]\n");
        write_file(share() + "/mime/packages/sundrel-qorvani.xml", "<mime-info/>\n");
    }
    std::string program() const { return temp_.file("usr/bin/sundrel"); }
    std::string share() const { return temp_.file("usr/share"); }
    std::string data() const { return temp_.file("home-data"); }
    bool user_entry_exists() const { return fs::exists(data() + "/applications/sundrel.desktop"); }

    testing::TempDir temp_;
    ScopedEnvironment data_home_{"XDG_DATA_HOME", temp_.file("home-data")};
    ScopedEnvironment data_dirs_{"XDG_DATA_DIRS", temp_.file("usr/share") + ":/usr/share/"};
};

TEST_F(InstalledRegistration, CoveredOnlyWhenTheDesktopReadsTheInstalledFiles) {
    EXPECT_TRUE(installation_covers("qorvani", program()));
    EXPECT_TRUE(installation_covers("QORVANI", program()));
    EXPECT_FALSE(installation_covers("qorvani", temp_.file("build/app/sundrel")));
    EXPECT_FALSE(installation_covers("qorvani", "usr/bin/sundrel"));
    EXPECT_FALSE(installation_covers("qorvani", ""));
    {
        // The folder named another way (a trailing "/", a link) is the same folder.
        fs::create_directory_symlink(share(), temp_.file("share-link"));
        ScopedEnvironment dirs("XDG_DATA_DIRS", "/usr/share:" + temp_.file("share-link/"));
        EXPECT_TRUE(installation_covers("qorvani", program()));
    }
    for (const std::optional<std::string>& dirs :
         {std::optional<std::string>("/usr/local/share:/usr/share"), std::optional<std::string>(),
          std::optional<std::string>("usr/share")}) {
        ScopedEnvironment unread("XDG_DATA_DIRS", dirs);
        EXPECT_FALSE(installation_covers("qorvani", program())) << dirs.value_or("(unset)");
    }
    for (const char* missing :
         {"/applications/sundrel.desktop", "/mime/packages/sundrel-qorvani.xml"}) {
        const std::string path = share() + missing;
        fs::rename(path, path + ".away");
        EXPECT_FALSE(installation_covers("qorvani", program())) << missing;
        fs::rename(path + ".away", path);
    }
}

TEST_F(InstalledRegistration, AnInstalledCopyWritesNothingForItsUser) {
    refresh_file_type_registration("qorvani", program());
    EXPECT_FALSE(fs::exists(data()));
}

TEST_F(InstalledRegistration, ACopyFromElsewhereRegistersItself) {
    const std::string elsewhere = temp_.file("build/app/sundrel");
    refresh_file_type_registration("qorvani", elsewhere);
    EXPECT_EQ(user_registered_program(), elsewhere);
    EXPECT_TRUE(fs::exists(data() + "/mime/packages/sundrel-qorvani.xml"));
}

// The entry a build-folder copy left for the user would hide the installed one: the
// installed copy removes it. An entry that names the program without a folder (a menu
// editor's copy of the installed entry) or names this very program is the user's.
TEST_F(InstalledRegistration, AnInstalledCopyRemovesOnlyAnotherCopysRegistration) {
    ASSERT_TRUE(register_file_type("qorvani", temp_.file("build/app/sundrel")));
    refresh_file_type_registration("qorvani", program());
    EXPECT_FALSE(user_entry_exists());
    EXPECT_FALSE(fs::exists(data() + "/mime/packages/sundrel-qorvani.xml"));

    for (const std::string& kept : {std::string("sundrel"), program()}) {
        ASSERT_TRUE(register_file_type("qorvani", kept));
        refresh_file_type_registration("qorvani", program());
        EXPECT_TRUE(user_entry_exists()) << kept;
    }
}

}  // namespace
}  // namespace sundrel
