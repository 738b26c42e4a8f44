// The program before its window: information options, no display, Qt's German texts.
#include "app/start_up.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QSettings>
#include <QTranslator>
#include <cstring>
#include <filesystem>
#include <map>

#include "app/qt_translation.h"
#include "core/version_text.h"
#include "support/temp_dir.h"

// Start-up is checked on two levels: its functions are called directly with made-up arguments, and
// the built program is run as a child process. RunProgram gives that child an environment based on
// this process's own, with the display and home variables replaced, and returns its exit status
// and both output streams as an Outcome. The tests then compare the output with the start-up
// functions' own texts or with literal ones, and look at what the run left in its home folder. The
// translation tests need only a QCoreApplication, so they too run without a display.
extern char** environ;

namespace tempalor::app {
namespace {

using tempalor::testing::TempDir;

// Only an argument equal to the option counts, letter case included, so a file of that name can
// still be given as "./--help".
TEST(StartUp, InformationOptionsAreFoundAnywhereAndOnlyWhole) {
  const std::pair<std::vector<std::string>, InfoRequest> cases[] = {
      {{}, InfoRequest::None},
      {{"--help"}, InfoRequest::Help},
      {{"--version"}, InfoRequest::Version},
      {{"/tmp/a.txt", "--help"}, InfoRequest::Help},
      {{"./--help"}, InfoRequest::None},
      {{"--helpful"}, InfoRequest::None},
      {{"-h"}, InfoRequest::None},
      {{"--Version"}, InfoRequest::None},
  };
  for (const auto& [arguments, request] : cases) {
    EXPECT_EQ(FindInfoRequest(arguments), request) << ::testing::PrintToString(arguments);
  }
  EXPECT_NE(InfoText(InfoRequest::Help).find("Aufruf: tempalor"), std::string::npos);
  // The window's version text is the command line's, by the one rule both take.
  EXPECT_EQ(InfoText(InfoRequest::Version), VersionText("tempalor"));
  // TEMPALOR_VERSION is a string literal, joined with its neighbours at compile time.
  EXPECT_TRUE(InfoText(InfoRequest::Version).starts_with("tempalor " TEMPALOR_VERSION "\n"));
}

// The environment is passed in as a lookup function, so the cases need not change the variables of
// the test process.
TEST(StartUp, ADisplayIsNamedByQtsOptionItsVariableOrXOrWayland) {
  struct Case {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    bool display;
  };
  const Case cases[] = {
      {{}, {}, false},
      {{}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, false},
      {{}, {{"DISPLAY", ":0"}}, true},
      {{}, {{"WAYLAND_DISPLAY", "wayland-0"}}, true},
      {{}, {{"QT_QPA_PLATFORM", "offscreen"}}, true},
      {{"-platform", "offscreen"}, {}, true},
      {{"--platform", "offscreen"}, {}, true},
      {{"/tmp/-platform.txt"}, {}, false},
  };
  for (const Case& c : cases) {
    // Like getenv, this tells an unset variable (null) from an empty one (""); the second case
    // shows that empty display variables count as no display.
    const auto lookup = [&](const char* name) -> const char* {
      const auto it = c.environment.find(name);
      return it == c.environment.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(HasDisplay(c.arguments, lookup), c.display)
        << ::testing::PrintToString(c.arguments) << " " << ::testing::PrintToString(c.environment);
  }
}

struct Outcome {
  // Stays -1 when no child could be started for lack of pipes, a value no real exit gives.
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  // Reads until end of file, which comes only once every copy of the pipe's write end is closed; a
  // read error ends the loop as well.
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(fd);
  return text;
}

// Runs the built program with no display but what `extra` names, and the given home.
Outcome RunProgram(const std::vector<std::string>& arguments, const std::string& home,
                   const std::vector<std::string>& extra = {}) {
  // The five names filtered out would otherwise let the display or settings of whoever runs the
  // tests reach the program.
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM" &&
        name != "HOME" && name != "XDG_CONFIG_HOME") {
      environment.push_back(entry);
    }
  }
  environment.push_back("HOME=" + home);
  environment.push_back("XDG_CONFIG_HOME=" + home + "/.config");
  // Since the display variables were dropped above, one named in `extra` is the only one the child
  // sees.
  environment.insert(environment.end(), extra.begin(), extra.end());
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    std::vector<char*> argv = {const_cast<char*>(TEMPALOR_BINARY)};
    // execve wants non-const pointers but does not change the strings; they belong to `arguments`
    // and `environment`, which live until the program is replaced.
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execve(TEMPALOR_BINARY, argv.data(), envp.data());
    // Reached only when execve failed, so a binary that cannot be run shows as status 127, as in a
    // shell.
    _exit(127);
  }
  // The parent has to give up its own write ends first, or ReadAll would wait for an end of file
  // that never comes.
  close(out[1]);
  close(err[1]);
  Outcome outcome;
  outcome.out = ReadAll(out[0]);
  outcome.err = ReadAll(err[0]);
  int status = 0;
  // Waiting comes after reading: a child with more output than a pipe holds would block on its
  // write and never exit.
  waitpid(child, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

TEST(StartUp, InformationOptionsPrintAndEndBeforeAnyWindowOrSetting) {
  for (const char* option : {"--help", "--version"}) {
    const TempDir home;
    // The option stands behind a path, so the whole program is also shown to find it when it is
    // not the first argument.
    const Outcome run = RunProgram({"/tmp", option}, home.path());
    EXPECT_EQ(run.status, 0) << option << ": " << run.err;
    EXPECT_EQ(run.out, InfoText(FindInfoRequest({option})));
    EXPECT_EQ(run.err, "");
    // The home folder starts empty, so even a settings folder made on the way would fail this.
    EXPECT_TRUE(std::filesystem::is_empty(home.path())) << option << " wrote something";
  }
}

TEST(StartUp, WithoutADisplayTheLineExitOneAndTheRunIsCounted) {
  const TempDir home;
  const std::string store = home.path() + "/.config/morvane/tempalor.conf";
  std::filesystem::create_directories(home.path() + "/.config/morvane");
  {
    // The block ends before the program runs because QSettings writes its values out at the latest
    // when it is destroyed.
    QSettings seed(QString::fromStdString(store), QSettings::IniFormat);
    seed.setValue("Common/Cool", 41);
    seed.setValue("Settings/LastDate", "2.2.2002");
  }
  // Without a display; then with one named that does not answer, where Qt has its say first.
  const std::pair<std::vector<std::string>, int> runs[] = {{{}, 42}, {{"DISPLAY=:98765"}, 43}};
  // Both runs use the same store, so the counts build on each other: 41 is seeded, the first run
  // leaves 42 and the second 43.
  for (const auto& [extra, expected_count] : runs) {
    const Outcome run = RunProgram({}, home.path(), extra);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    if (extra.empty()) {
      EXPECT_EQ(run.err, kNoDisplayLine);
    } else {
      // Guards the subtraction below: with a shorter text the unsigned difference would wrap
      // around and substr would throw.
      ASSERT_GE(run.err.size(), std::strlen(kNoDisplayLine));
      EXPECT_EQ(run.err.substr(run.err.size() - std::strlen(kNoDisplayLine)), kNoDisplayLine)
          << run.err;
    }
    const QSettings written(QString::fromStdString(store), QSettings::IniFormat);
    EXPECT_EQ(written.value("Common/Cool").toInt(), expected_count);
    EXPECT_EQ(written.value("Settings/LastDate").toString(), QStringLiteral("2.2.2002"));
    // Two keys were seeded; nine show that a run without a window still writes the full set.
    EXPECT_EQ(written.allKeys().size(), 9);
  }
}

TEST(StartUp, QtsOwnGermanTextsAreLoaded) {
  // The install script brings the translations; without them Qt's texts would stay English.
  const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  ASSERT_TRUE(QFile::exists(translations + QStringLiteral("/qtbase_de.qm")))
      << "qt6-translations-l10n is missing in " << translations.toStdString();
  int argc = 1;
  // Qt keeps references to argc and argv, so both have to outlive the application object.
  char name[] = "start_up_test";
  char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);
  // Without a translator the source text comes back unchanged, which shows that the German below
  // comes from the installation.
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
  // Declared after the application, so it is destroyed first, while there is still an application
  // to remove it from.
  QTranslator translator;
  ASSERT_TRUE(InstallQtTranslation(application, translator));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Suchen in:"));
  EXPECT_EQ(QCoreApplication::translate("QWidgetTextControl", "Select All"),
            QStringLiteral("Alles auswählen"));
}

// The line a person reads, word for word as the window would say it, whatever it is made of.
TEST(StartUp, WithoutADisplayTheLineIsGermanAndNamesTheProgram) {
  const TempDir home;
  const Outcome run = RunProgram({"/tmp"}, home.path(), {"LANG=en_US.UTF-8"});
  EXPECT_EQ(run.status, 1);
  // Spelled out instead of taken from kNoDisplayLine, so that a change to the constant itself is
  // noticed here.
  EXPECT_EQ(run.err,
            "tempalor: keine Anzeige für das Fenster: DISPLAY oder WAYLAND_DISPLAY setzen; für "
            "Skripte gibt es tempalor-cli\n");
}

// Qt writes by the window's language: the types the file dialog names are German, also when
// the process's locale is another.
TEST(StartUp, QtWritesInGermanOnceItsTextsAreInstalled) {
  int argc = 1;
  char name[] = "start_up_test";
  char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);
  // Set to English first, so that German below cannot come from the machine's locale but only from
  // InstallQtTranslation.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  QTranslator translator;
  InstallQtTranslation(application, translator);
  EXPECT_EQ(QLocale().language(), QLocale::German);
  EXPECT_EQ(QLocale().territory(), QLocale::Germany);
  // The type's description follows the default QLocale, not the translator, so this fails if only
  // the texts were installed.
  EXPECT_EQ(QMimeDatabase().mimeTypeForName(QStringLiteral("image/jpeg")).comment(),
            QStringLiteral("JPEG-Bild"));
}

}  // namespace
}  // namespace tempalor::app
