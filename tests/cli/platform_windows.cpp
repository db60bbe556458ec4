// Windows' executable search and default folders.
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "cli/platform.h"
#include "support/system.h"

namespace ovk::cli {
namespace {

namespace fs = std::filesystem;

// Sets variables for one test and puts the old values back afterwards.
class Variables {
 public:
  // The old value is read before it is overwritten. A variable that was not set is saved as empty
  // text.
  void set(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? old : "");
    ovk::testing::setEnv(name, value);
  }
  // Restoring backwards matters when a name is set twice: the first saved pair is applied last,
  // and it holds the value from before the test.
  ~Variables() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) ovk::testing::setEnv(it->first, it->second);
  }

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST(WindowsPaths, ExecutableSearchTakesPathextAndNeverTheCurrentFolder) {
  fs::path dir = ovk::testing::makeTempDir("ovk-path-");
  std::FILE* f = std::fopen((dir / "orvik.cmd").string().c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  Variables vars;
  vars.set("PATHEXT", ".COM;.EXE;.CMD");
  vars.set("PATH", "relative;" + dir.string());
  // The extension comes back as PATHEXT spells it, ".CMD", though the file was created as
  // "orvik.cmd"; Windows matches file names without regard to case. A name that already has its
  // extension is returned unchanged.
  EXPECT_EQ(platform::findExecutable("orvik"), dir.string() + "\\orvik.CMD");
  EXPECT_EQ(platform::findExecutable("orvik.cmd"), dir.string() + "\\orvik.cmd");
  vars.set("PATHEXT", ".EXE");
  EXPECT_EQ(platform::findExecutable("orvik"), "");  // .cmd is no longer an executable kind

  fs::path before = fs::current_path();
  fs::current_path(dir);
  vars.set("PATHEXT", ".CMD");
  // The current folder holds orvik.cmd, so a search that honoured "relative", "." or the empty
  // last entry would find it.
  vars.set("PATH", "relative;.;");
  EXPECT_EQ(platform::findExecutable("orvik"), "");
  // Windows does not remove a folder that is a process's current one, so the test leaves it first.
  fs::current_path(before);
  fs::remove_all(dir);
}

TEST(WindowsPaths, FoldersComeFromAppDataElseTheProfile) {
  Variables vars;
  vars.set("LOCALAPPDATA", "D:\\Local");
  vars.set("APPDATA", "D:\\Roaming");
  EXPECT_EQ(platform::defaultLogDir(), "D:\\Local\\orvik\\logs");
  EXPECT_EQ(platform::defaultConfigDir(), "D:\\Roaming\\orvik");
  EXPECT_EQ(platform::defaultCacheDir(), "D:\\Local\\orvik\\cache");
  // An empty variable counts as missing, which sends all three folders to the profile.
  vars.set("LOCALAPPDATA", "");
  vars.set("APPDATA", "");
  vars.set("USERPROFILE", "C:\\Users\\u");
  EXPECT_EQ(platform::defaultLogDir(), "C:\\Users\\u\\AppData\\Local\\orvik\\logs");
  EXPECT_EQ(platform::defaultConfigDir(), "C:\\Users\\u\\AppData\\Roaming\\orvik");
  EXPECT_EQ(platform::defaultCacheDir(), "C:\\Users\\u\\AppData\\Local\\orvik\\cache");
}

}  // namespace
}  // namespace ovk::cli
