/*
 * Checks how resolve_data_dir picks a per-application data folder from the environment and how
 * create_data_dir makes it. Each test gets a fresh temporary root from the fixture. Because the
 * tests set and unset HOME and XDG_DATA_HOME, the fixture saves both first and puts them back
 * afterwards.
 */
#include "app/data_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace kz::app {
namespace {

class DataDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kz-data-XXXXXX";
    root_ = mkdtemp(tmpl);
    // getenv returns null for an unset variable, so an unset HOME or XDG_DATA_HOME is saved as an
    // empty string.
    saved_home_ = getenv("HOME") ? getenv("HOME") : "";
    saved_xdg_ = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
  }
  void TearDown() override {
    setenv("HOME", saved_home_.c_str(), 1);
    // An empty saved value stands for an unset variable, so XDG_DATA_HOME is unset again rather
    // than set to an empty string.
    if (saved_xdg_.empty()) unsetenv("XDG_DATA_HOME");
    else setenv("XDG_DATA_HOME", saved_xdg_.c_str(), 1);
    std::filesystem::remove_all(root_);
  }
  std::filesystem::path root_;
  std::string saved_home_, saved_xdg_;
};

TEST_F(DataDir, ResolvesUnderXdgDataHomeOrHome) {
  setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1);
  EXPECT_EQ(resolve_data_dir("app.id").value(), root_ / "xdg" / "app.id");
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", root_.c_str(), 1);
  EXPECT_EQ(resolve_data_dir("app.id").value(), root_ / ".local" / "share" / "app.id");
  // A relative XDG_DATA_HOME is not used, and the path falls back to HOME as if the variable were
  // unset.
  setenv("XDG_DATA_HOME", "relative/path", 1);
  EXPECT_EQ(resolve_data_dir("app.id").value(), root_ / ".local" / "share" / "app.id");
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  auto none = resolve_data_dir("app.id");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "unknown path");
}

TEST_F(DataDir, CreatesPrivateFoldersAndReusesExistingOnes) {
  auto dir = root_ / "a" / "b" / "app.id";
  ASSERT_TRUE(create_data_dir(dir).ok());
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  // Only the permission bits are compared, and 0700 gives read, write and enter to the owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(create_data_dir(dir).ok()) << "an existing folder is no error";
}

TEST_F(DataDir, AFileInTheWayIsTheSystemsError) {
  std::ofstream(root_ / "taken") << "x";
  auto r = create_data_dir(root_ / "taken");
  ASSERT_FALSE(r.ok());
  // The error text carries the operating system's own message, so it is matched as a substring.
  EXPECT_NE(r.error().find("File exists"), std::string::npos) << r.error();
  auto below = create_data_dir(root_ / "taken" / "inner");
  ASSERT_FALSE(below.ok());
  EXPECT_NE(below.error().find("Not a directory"), std::string::npos) << below.error();
}

}  // namespace
}  // namespace kz::app
