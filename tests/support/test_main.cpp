// Every test program runs with HOME and the XDG directories in a temporary folder,
// so nothing a test does (trash, registration, settings) reaches the real desktop.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <stdlib.h>

namespace {

class PrivateHome : public ::testing::Environment {
  public:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "sundrel-home-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            FAIL() << "mkdtemp failed";
        }
        root_ = pattern;
        set("HOME", "home");
        set("XDG_DATA_HOME", "home/.local/share");
        set("XDG_CONFIG_HOME", "home/.config");
        set("XDG_CACHE_HOME", "home/.cache");
        set("XDG_RUNTIME_DIR", "runtime");
        std::filesystem::permissions(root_ + "/runtime", std::filesystem::perms::owner_all);
    }
    void TearDown() override {
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }

  private:
    void set(const char* name, const std::string& relative) {
        const std::string path = root_ + "/" + relative;
        std::filesystem::create_directories(path);
        setenv(name, path.c_str(), 1);
    }
    std::string root_;
};

}  // namespace

// LeakSanitizer reads this when the tests are built with it: fontconfig keeps a cache
// for the life of the process that it never frees, which is not our leak.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new PrivateHome);
    return RUN_ALL_TESTS();
}
