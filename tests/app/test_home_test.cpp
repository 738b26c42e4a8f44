// Tests run with a home of their own: a real file dialog leaves the user's settings alone.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string Contents(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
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

  // Other programs may write the real history meanwhile; the folder this dialog visits has a
  // name of its own, so only its mention there would be this test's doing.
  const std::string real_history = real_home + "/.config/QtProject.conf";
  std::string visited_path;
  {
    int argc = 1;
    char name[] = "test_home_test";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QTemporaryDir visited;
    visited_path = visited.path().toStdString();
    QFileDialog dialog(nullptr, QStringLiteral("Dateien auswählen..."), visited.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.show();
    QApplication::processEvents();
    dialog.reject();
  }  // the dialog writes its history as it goes
  const std::string history = Contents(config + "/QtProject.conf");
  EXPECT_NE(history.find(visited_path), std::string::npos) << "no history here: " << history;
  EXPECT_EQ(Contents(real_history).find(visited_path), std::string::npos) << real_history;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
