// --from-metadata on files the real tools make (ImageMagick, heif-enc, ffmpeg, tags written by
// exiftool), run as the binary in zones with and without daylight saving, Dublin's negative
// difference among them, on one thread and on four. Each run is checked over the whole folder:
// only the modification times meant to move, no access time of any file read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/cet_rules.h"
#include "support/folder_facts.h"
#include "support/temp_dir.h"

namespace tempalor {
namespace {

using testing::TempDir;
using testing::Utc;

// Makes one shell word of the text. Inside single quotes only the quote itself is special, so each
// one closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string quoted = "'";
  for (const char c : s) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct Ran {
  int status = -1;
  std::string output;
};

// Collects standard output only; a caller that also wants the error messages adds 2>&1 to the
// command. The status stays -1 if the pipe can't be opened or the shell doesn't exit normally, so
// neither case passes for exit code 0 or 1.
Ran Shell(const std::string& command) {
  Ran r;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
  // Comes after the output has been read to its end: closing earlier would cut it short and could
  // end the command with SIGPIPE.
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

bool HaveTool(const char* name) {
  return Shell(std::string("command -v ") + name + " >/dev/null 2>&1").status == 0;
}

// Quoting word by word keeps a tag such as -DateTimeOriginal=2019:07:14 16:05:33 one argument
// despite its space. The tool's output is dropped, so the exit code alone decides.
bool Tool(const std::vector<std::string>& words) {
  std::string command;
  for (const std::string& w : words) command += Quote(w) + ' ';
  return Shell(command + ">/dev/null 2>&1").status == 0;
}

// A file and what its metadata holds: a wall-clock reading (its instant depends on the zone)
// or an instant.
struct Made {
  std::string name;
  std::string source;  // as the preview names it
  // A local reading: its UTC instant in Berlin, Dublin and New York.
  std::int64_t in_zone[3];
};

// The order is shared with kSummer, kWinter and Made::in_zone: one index picks the zone and the
// instant expected in it.
constexpr const char* kZones[] = {"Europe/Berlin", "Europe/Dublin", "America/New_York"};

// 16:05:33 on a summer day: CEST +2, IST +1, EDT -4; 08:00 on a winter day: CET +1, GMT, EST -5.
constexpr std::int64_t kSummer[3] = {Utc(2019, 7, 14, 14, 5, 33), Utc(2019, 7, 14, 15, 5, 33),
                                     Utc(2019, 7, 14, 20, 5, 33)};
constexpr std::int64_t kWinter[3] = {Utc(2019, 1, 10, 7, 0, 0), Utc(2019, 1, 10, 8, 0, 0),
                                     Utc(2019, 1, 10, 13, 0, 0)};

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body; in a
// helper it would leave only the helper and the test would go on.
#define REQUIRE_TOOLS(...)                                            \
  for (const char* tool : {__VA_ARGS__}) {                            \
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed"; \
  }

TEST(MetadataZones, FilesMadeByTheToolsGetTheirCaptureTimeInEveryZone) {
  REQUIRE_TOOLS("exiftool", "convert", "heif-enc", "ffmpeg");
  for (const char* zone : kZones) {
    // A TZ name without zone data is commonly taken as UTC, which would make the expected local
    // readings wrong, so the test is skipped instead.
    if (!std::filesystem::exists(std::string("/usr/share/zoneinfo/") + zone)) {
      GTEST_SKIP() << zone << " has no zone data here";
    }
  }
  // Holds the originals, made once; each run below works on fresh copies of them.
  TempDir made;
  const auto tag = [&](const std::string& file, std::vector<std::string> tags) {
    std::vector<std::string> command = {"exiftool", "-q", "-overwrite_original"};
    command.insert(command.end(), tags.begin(), tags.end());
    command.push_back(made / file);
    return Tool(command);
  };
  std::vector<Made> files;
  const auto same = [](std::int64_t t) { return std::vector<std::int64_t>{t, t, t}; };
  const auto add = [&](const std::string& name, const std::string& source,
                       const std::vector<std::int64_t>& t) {
    // Reads three entries without a check, so each list passed in needs one instant per zone, in
    // the order of kZones.
    files.push_back({name, source, {t[0], t[1], t[2]}});
  };
  ASSERT_TRUE(Tool({"convert", "-size", "16x16", "xc:red", made / "summer.jpg"}));
  ASSERT_TRUE(tag("summer.jpg", {"-DateTimeOriginal=2019:07:14 16:05:33"}));
  // The tag has no offset, so 16:05:33 is a local reading and the expected instant differs by
  // zone.
  add("summer.jpg", "EXIF", {kSummer[0], kSummer[1], kSummer[2]});
  ASSERT_TRUE(Tool({"convert", "-size", "16x16", "xc:red", made / "offset.jpg"}));
  ASSERT_TRUE(
      tag("offset.jpg", {"-DateTimeOriginal=2019:01:10 08:00:00", "-OffsetTimeOriginal=+05:30"}));
  // The offset fixes the instant: 08:00 at +05:30 is 02:30 UTC, whatever zone the run is in.
  add("offset.jpg", "EXIF", same(Utc(2019, 1, 10, 2, 30, 0)));
  ASSERT_TRUE(Tool({"convert", "-size", "16x16", "xc:red", made / "winter.png"}));
  ASSERT_TRUE(tag("winter.png", {"-XMP-xmp:CreateDate=2019:01:10 08:00:00"}));
  add("winter.png", "XMP", {kWinter[0], kWinter[1], kWinter[2]});
  ASSERT_TRUE(Tool({"convert", "-size", "64x64", "xc:blue", made / "source.jpg"}));
  ASSERT_TRUE(Tool({"heif-enc", "-q", "50", made / "source.jpg", "-o", made / "bild.heic"}));
  std::filesystem::remove(made / "source.jpg");
  ASSERT_TRUE(tag("bild.heic", {"-DateTimeOriginal=2019:07:14 16:05:33"}));
  add("bild.heic", "EXIF", {kSummer[0], kSummer[1], kSummer[2]});
  ASSERT_TRUE(Tool({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "color=c=red:s=176x144:d=0.1", "-metadata",
                    "creation_time=2019-07-14T16:05:33Z", made / "film.mp4"}));
  add("film.mp4", "QuickTime", same(Utc(2019, 7, 14, 16, 5, 33)));
  ASSERT_TRUE(Tool({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "color=c=red:s=176x144:d=0.1", made / "film.mov"}));
  ASSERT_TRUE(tag("film.mov", {"-Keys:CreationDate=2023:10:29 02:30:00+01:00"}));
  // In Berlin 02:30 comes twice on this day, as the clocks go back from 03:00 to 02:00. The +01:00
  // picks the second one, 01:30 UTC.
  add("film.mov", "QuickTime", same(Utc(2023, 10, 29, 1, 30, 0)));
  ASSERT_TRUE(Tool({"convert", "-size", "16x16", "xc:red", made / "bild.webp"}));
  ASSERT_TRUE(tag("bild.webp", {"-DateTimeOriginal=2019:07:14 16:05:33"}));
  add("bild.webp", "EXIF", {kSummer[0], kSummer[1], kSummer[2]});
  ASSERT_TRUE(Tool({"convert", "-size", "16x16", "xc:red", made / "bild.tif"}));
  ASSERT_TRUE(tag("bild.tif", {"-DateTimeOriginal=2019:01:10 08:00:00"}));
  add("bild.tif", "EXIF", {kWinter[0], kWinter[1], kWinter[2]});
  ASSERT_TRUE(Tool({"convert", "-size", "64x64", "xc:blue", made / "quelle.jpg"}));
  ASSERT_TRUE(Tool({"heif-enc", "-A", "-q", "50", made / "quelle.jpg", "-o", made / "bild.avif"}));
  std::filesystem::remove(made / "quelle.jpg");
  ASSERT_TRUE(tag("bild.avif", {"-DateTimeOriginal=2019:01:10 08:00:00"}));
  add("bild.avif", "EXIF", {kWinter[0], kWinter[1], kWinter[2]});
  for (const auto& [name, format] : {std::pair<std::string, std::vector<std::string>>{
                                         "film.3gp", {"-c:v", "mpeg4", "-f", "3gp"}},
                                     {"film.m4v", {"-f", "ipod"}}}) {
    std::vector<std::string> command = {
        "ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=176x144:d=0.1"};
    command.insert(command.end(), format.begin(), format.end());
    // The file name has to come last: ffmpeg applies the options before an output name to that
    // output.
    command.insert(command.end(), {"-metadata", "creation_time=2019-01-10T08:00:00Z", made / name});
    ASSERT_TRUE(Tool(command)) << name;
    add(name, "QuickTime", same(Utc(2019, 1, 10, 8, 0, 0)));
  }
  // Enough files that four workers share them.
  for (int i = 0; i < 40; ++i) {
    const std::string name = "kopie" + std::to_string(i) + ".jpg";
    std::filesystem::copy_file(made / "summer.jpg", made / name);
    add(name, "EXIF", {kSummer[0], kSummer[1], kSummer[2]});
  }
  // Stays out of files, so no time is expected for it. It is handed to each run all the same, to
  // test the message and the exit code.
  const std::string no_time = "leer.jpg";
  ASSERT_TRUE(Tool({"convert", "-size", "16x16", "xc:red", made / no_time}));

  for (int z = 0; z < 3; ++z) {
    for (const char* jobs : {"1", "4"}) {
      SCOPED_TRACE(std::string(kZones[z]) + " --jobs " + jobs);
      // A new folder for each run, since a real run moves modification times and the next one must
      // not start from its results.
      TempDir dir;
      std::string names;
      std::set<std::string> written;
      for (const Made& f : files) {
        std::filesystem::copy_file(made / f.name, dir / f.name);
        testing::SetOddAccessTime(dir / f.name);
        names += ' ' + Quote(f.name);
        // Full paths of the files whose modification time may move. The file without a time is
        // left out, so a change to it counts as a failure.
        written.insert(dir / f.name);
      }
      std::filesystem::copy_file(made / no_time, dir / no_time);
      testing::SetOddAccessTime(dir / no_time);
      names += ' ' + Quote(no_time);
      // TZ is set for this one command only. After the cd the files are given by bare name, which
      // is how the output is searched for them below.
      const std::string run = "cd " + Quote(dir.path()) + " && TZ=" + kZones[z] + ' ' +
                              Quote(TEMPALOR_CLI_BINARY) + " --from-metadata --jobs " + jobs;

      // The preview names the source of each time, and changes nothing at all.
      testing::FolderFacts before = testing::ReadFolderFacts(dir.path());
      const Ran preview = Shell(run + " --dry-run" + names + " 2>&1");
      // The one file without a time makes the exit code 1, in the preview as in the real run.
      EXPECT_EQ(preview.status, 1) << preview.output;
      for (const std::string& difference :
           testing::CompareFolderFacts(before, testing::ReadFolderFacts(dir.path()), {})) {
        ADD_FAILURE() << difference;
      }
      for (const Made& f : files) {
        // The newline before and the space after the name pin the match to a whole name at the
        // start of a line. The match begins at that newline, so the search for the line's end
        // starts one character later.
        const std::size_t line = preview.output.find("\n" + f.name + " ");
        ASSERT_NE(line, std::string::npos) << f.name << "\n" << preview.output;
        const std::size_t end = preview.output.find('\n', line + 1);
        EXPECT_TRUE(preview.output.substr(line, end - line).ends_with(" (" + f.source + ")"))
            << preview.output.substr(line, end - line);
      }

      // Taken again after the preview, so the comparison below shows only what the real run
      // changed.
      before = testing::ReadFolderFacts(dir.path());
      const Ran r = Shell(run + names + " 2>&1");
      EXPECT_EQ(r.status, 1) << r.output;
      // Only the end of the output is fixed. Standard error is merged in, so this also checks that
      // the message for the file comes before the closing count.
      EXPECT_TRUE(
          r.output.ends_with("tempalor-cli: leer.jpg: keine Zeit gefunden (--from-metadata)\n"
                             "Ohne gefundene Zeit: 1\n"))
          << r.output;
      for (const std::string& difference :
           testing::CompareFolderFacts(before, testing::ReadFolderFacts(dir.path()), written)) {
        ADD_FAILURE() << difference;
      }
      for (const Made& f : files) {
        struct stat st {};
        ASSERT_EQ(stat((dir / f.name).c_str(), &st), 0);
        // Compares whole seconds only. For summer.jpg the New York run, z = 2, expects 20:05:33
        // UTC, four hours after the reading in the tag.
        EXPECT_EQ(st.st_mtim.tv_sec, f.in_zone[z]) << f.name;
      }
    }
  }
}

}  // namespace
}  // namespace tempalor
