// Tests run with a home of their own: a real file dialog leaves the user's settings alone.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

struct Seen {
  bool exists = false;
  std::int64_t mtime_ns = 0;
  std::int64_t size = 0;
  bool operator==(const Seen&) const = default;
};

Seen Look(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  return {true, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, st.st_size};
}

TEST(TestHome, IsTheTestsOwnAndTakesTheFileDialogsHistory) {
  const std::string home = Variable("HOME");
  const std::string config = Variable("XDG_CONFIG_HOME");
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  const std::string real_home = user->pw_dir;

  ASSERT_FALSE(home.empty());
  EXPECT_NE(fs::weakly_canonical(home), fs::weakly_canonical(real_home));
  EXPECT_EQ(fs::path(home).filename(), "test_home_test") << home;
  EXPECT_EQ(config, home + "/.config");
  ASSERT_TRUE(fs::is_directory(config));
  EXPECT_TRUE(fs::is_empty(config)) << "made empty before the run";

  const std::string real_history = real_home + "/.config/QtProject.conf";
  const Seen before = Look(real_history);
  {
    int argc = 1;
    char name[] = "test_home_test";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QTemporaryDir visited;
    QFileDialog dialog(nullptr, QStringLiteral("Dateien auswählen..."), visited.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.show();
    QApplication::processEvents();
    dialog.reject();
  }  // the dialog writes its history as it goes
  EXPECT_TRUE(fs::exists(config + "/QtProject.conf")) << "the dialog kept no history here";
  EXPECT_EQ(Look(real_history), before) << real_history;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
