// --jobs: the command line's output, summary and exit status are those of --jobs 1, in the
// list's order, whatever the threads do.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "cli_run.h"
#include "core/file_system.h"
#include "support/fixed_clock.h"
#include "support/temp_dir.h"

namespace tempalor {
namespace {

using testing::TempDir;

struct Result {
  int status = -1;
  std::string out, err;
  std::vector<std::int64_t> mtimes;
};

// f a file, r read-only, d a folder, m missing, l a link to the file before, 2 the entry before
// once more, x a name below a file (not a folder).
Result RunList(const std::string& kinds, const std::vector<std::string>& options, int list_error) {
  TempDir dir;
  std::string list, last_file;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    std::string path = dir / ("e" + std::to_string(i));
    switch (kinds[i]) {
      case 'f':
        dir.MakeFile("e" + std::to_string(i), "data",
                     testing::kSummerFile + 3607 * static_cast<int>(i));
        last_file = path;
        break;
      case 'r':
        dir.MakeFile("e" + std::to_string(i));
        chmod(path.c_str(), 0444);
        break;
      case 'd':
        mkdir(path.c_str(), 0755);
        testing::SetTimes(path, testing::kSummerFile, testing::kSummerFile);
        break;
      case 'l':
        EXPECT_EQ(symlink(last_file.c_str(), path.c_str()), 0);
        break;
      case '2':
        path = last_file;
        break;
      case 'x':
        path = last_file + "/below";
        break;
      default:
        break;
    }
    list += path;
    list += '\0';
  }
  std::vector<std::string> args = {"--date", "5.3.2014", "--files-from", "-", "-0"};
  args.insert(args.end(), options.begin(), options.end());
  testing::StringSource in(list, list_error, 13);  // names straddle the blocks
  const FixedClock clock(Timestamp::FromSeconds(testing::kToday));
  const testing::CliResult run =
      testing::RunCliCaught(args, in, {RealFileSystem(), clock, nullptr, true});
  Result r;
  r.status = run.status;
  // The folder's name differs from run to run; what follows it must not.
  const auto strip = [&](std::string text) {
    for (std::size_t at; (at = text.find(dir.path())) != std::string::npos;) {
      text.erase(at, dir.path().size());
    }
    return text;
  };
  r.out = strip(run.out);
  r.err = strip(run.err);
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    struct stat st {};
    r.mtimes.push_back(stat((dir / ("e" + std::to_string(i))).c_str(), &st) == 0 ? st.st_mtime
                                                                                 : -1);
  }
  return r;
}

TEST(CliJobs, SayAndDoWhatOneJobDoes) {
  struct Case {
    std::string kinds;
    std::vector<std::string> options;
    int list_error;
  };
  const Case cases[] = {
      {std::string(300, 'f'), {}, 0},
      {"frdmfl2fxmmdrf2l", {}, 0},             // skips, failures, names of one file
      {"frdmfl2fxmmdrf2l", {"--dry-run"}, 0},  // the same, written nothing
      {std::string(150, 'f') + "md" + std::string(150, 'l'), {}, 0},
      {"ffmffdff", {}, EIO},  // the list breaks off after these: all of them first, then that
  };
  for (const Case& c : cases) {
    for (const std::string jobs : {"2", "8"}) {
      SCOPED_TRACE(c.kinds.substr(0, 20) + " --jobs " + jobs);
      const Result one = RunList(
          c.kinds,
          [&] {
            auto o = c.options;
            o.insert(o.end(), {"--jobs", "1"});
            return o;
          }(),
          c.list_error);
      const Result many = RunList(
          c.kinds,
          [&] {
            auto o = c.options;
            o.insert(o.end(), {"--jobs", jobs});
            return o;
          }(),
          c.list_error);
      EXPECT_EQ(many.status, one.status);
      EXPECT_EQ(many.out, one.out);
      EXPECT_EQ(many.err, one.err);
      EXPECT_EQ(many.mtimes, one.mtimes);
    }
  }
}

TEST(CliJobs, TakesACountFromOneToSixtyFour) {
  for (const std::string bad : {"0", "65", "-1", "2x", ""}) {
    TempDir dir;
    const std::string file = dir.MakeFile("a");
    testing::StringSource in;
    const FixedClock clock(Timestamp::FromSeconds(testing::kToday));
    const std::vector<std::string> args = {"--date", "5.3.2014", "--jobs=" + bad, file};
    const testing::CliResult r =
        testing::RunCliCaught(args, in, {RealFileSystem(), clock, nullptr, true});
    EXPECT_EQ(r.status, kExitUsage) << bad;
    EXPECT_NE(r.err.find("--jobs"), std::string::npos) << bad;
    EXPECT_EQ(testing::MTimeOf(file), testing::kCreatedFile) << bad;
  }
}

}  // namespace
}  // namespace tempalor
