/*
 * Turns the ordered source options of a command line into a chain of finder objects that keeps
 * their order. Patterns are compiled in a first pass, then a second pass checks folders, loads CSV
 * files and creates the finders. The first problem ends the build: its text is left in the result,
 * beside whatever finders were already added, so a caller must look at the problem before using
 * the chain. A bad pattern also sets the usage mark, which the folder and CSV failures leave
 * alone. If the command line names no files or lists, the names found in the CSV files are handed
 * back too.
 */
#include "time_chain.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <unordered_set>

#include "cli/open_file.h"
#include "core/csv_times.h"
#include "core/failure.h"
#include "core/path_syntax.h"

namespace tempalor {
namespace {

// The whole file, a regular one only: a pipe or a device could give no end. What it is is told
// on the open file, so that a FIFO put in its place after a look by name blocks nothing.
std::optional<FailureClass> ReadCsvFile(const std::string& path, std::string& text,
                                        bool& too_large) {
  // With an error code the test does not throw; a path it cannot examine counts as no folder here,
  // and the open below reports the failure.
  std::error_code ec;
  if (std::filesystem::is_directory(NativePath(path), ec)) {
    return FailureClassFromErrno(EISDIR);  // Windows opens no folder as a file
  }
  // Cleared so that an older error is not reported for this open; EACCES stands in if the open
  // fails without setting errno.
  errno = 0;
  std::FILE* file = OpenFile(path, false);
  if (file == nullptr) return FailureClassFromErrno(errno != 0 ? errno : EACCES);
  std::uint64_t size = 0;
  const NotAFile kind = KindOfOpenFile(file, size);
  if (kind != NotAFile::None || size > kMaxCsvFile) {
    std::fclose(file);
    // Only a regular file can be refused for its size; a file of exactly the limit is still read.
    too_large = kind == NotAFile::None;
    return kind == NotAFile::Directory ? FailureClassFromErrno(EISDIR) : FailureClass::Generic;
  }
  char buffer[65536];
  text.clear();
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    if (text.size() + n > kMaxCsvFile) {  // it grew since
      std::fclose(file);
      too_large = true;
      return FailureClass::Generic;
    }
    text.append(buffer, n);
  }
  // fread returns 0 both at the end and on an error, so the stream must be asked before it is
  // closed.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return FailureClass::Generic;
  return std::nullopt;
}

}  // namespace

BuiltChain BuildChain(const CliOptions& options, FileSystem& fs, const Zone& zone,
                      std::string (*shown)(std::string_view name, bool terminal),
                      bool err_is_terminal) {
  BuiltChain built;
  const bool names_given = !options.files.empty() || !options.lists.empty();
  // With --from-name every pattern is tried by it, before its own forms; without, patterns
  // given one after another form one source where they stand.
  const bool name_source =
      std::any_of(options.chain.begin(), options.chain.end(),
                  [](const FoundStep& step) { return step.where == FoundIn::Name; });
  // Compiled before the main loop, so a bad pattern is refused before any folder is looked up or
  // CSV file read.
  std::vector<NamePattern> patterns;
  for (const FoundStep& step : options.chain) {
    if (step.where != FoundIn::Pattern) continue;
    std::string problem;
    std::optional<NamePattern> pattern = NamePattern::Compile(step.value, &problem);
    if (!pattern) {
      built.problem = "--name-pattern " + Quoted(step.value) + ": " + problem;
      built.usage = true;
      return built;
    }
    patterns.push_back(std::move(*pattern));
  }
  // Index of the first compiled pattern not yet handed out; it advances once for each pattern
  // step, which keeps it matched to the chain.
  std::size_t next_pattern = 0;
  std::unordered_set<std::string> listed;
  for (std::size_t i = 0; i < options.chain.size(); ++i) {
    const FoundStep& step = options.chain[i];
    switch (step.where) {
      case FoundIn::Metadata:
        built.chain.push_back(std::make_unique<MetadataFinder>(zone));
        break;
      case FoundIn::Name:
        built.chain.push_back(std::make_unique<NameFinder>(patterns, true, zone));
        break;
      case FoundIn::Pattern: {
        // The name finder already holds these patterns; this break leaves the switch, so the step
        // adds nothing.
        if (name_source) break;
        std::vector<NamePattern> here;
        // Takes the whole run of neighbouring patterns. For pattern A, pattern B, metadata,
        // pattern C, the first pass collects A and B and leaves i at 1, the loop moves on to
        // metadata, and C later gets a finder of its own.
        while (true) {
          here.push_back(patterns[next_pattern++]);
          if (i + 1 >= options.chain.size() || options.chain[i + 1].where != FoundIn::Pattern) {
            break;
          }
          ++i;
        }
        built.chain.push_back(std::make_unique<NameFinder>(std::move(here), false, zone));
        break;
      }
      case FoundIn::Tree: {
        // A mistyped folder would leave every file without a time: refused before any is
        // touched.
        const std::string folder(step.value);
        const StatusResult status = fs.GetStatus(folder);
        if (!status) {
          built.problem =
              ComposeNamedFailureText(status.error().failure, shown(folder, err_is_terminal));
          return built;
        }
        if ((status->m_attribute & kAttributeDirectory) == 0) {
          built.problem = Quoted(shown(folder, err_is_terminal)) + " ist kein Ordner";
          return built;
        }
        built.chain.push_back(std::make_unique<TreeFinder>(folder, fs));
        break;
      }
      case FoundIn::Csv: {
        const std::string path(step.value);
        std::string text;
        bool too_large = false;
        if (const auto failure = ReadCsvFile(path, text, too_large)) {
          built.problem = too_large
                              ? Quoted(shown(path, err_is_terminal)) + " ist größer als 256 MiB"
                              : ComposeNamedFailureText(*failure, shown(path, err_is_terminal));
          return built;
        }
        const CsvTimes times = ParseCsvTimes(text);
        if (!times.problem.empty()) {
          built.problem = shown(path, err_is_terminal) + ", Zeile " +
                          std::to_string(times.problem_line) + ": " + times.problem;
          return built;
        }
        // Names relative to the working folder, whichever way the files are named.
        std::string working;
        // The working folder stays empty on other systems, and also when it cannot be read or is
        // not absolute.
        if (kHostPathSyntax == PathSyntax::Posix) {
          std::error_code ec;
          working = std::filesystem::current_path(ec).string();
          if (ec || !working.starts_with('/')) working.clear();
        }
        auto finder = std::make_unique<CsvFinder>(zone, working);
        if (std::string problem = finder->Load(times); !problem.empty()) {
          built.problem = shown(path, err_is_terminal) + ", " + problem;
          return built;
        }
        if (!names_given) {
          for (const std::string& name : finder->Names()) {
            // The set outlives the loop, so a name found in two CSV files, or twice in one, is
            // listed once, in its first spelling.
            if (listed.insert(NormalCsvName(name)).second) built.csv_names.push_back(name);
          }
        }
        // Moved only now, since the names above are read from the finder.
        built.chain.push_back(std::move(finder));
        break;
      }
      case FoundIn::Created:
        built.chain.push_back(std::make_unique<OwnTimeFinder>(TimeKind::Created));
        break;
      case FoundIn::Accessed:
        built.chain.push_back(std::make_unique<OwnTimeFinder>(TimeKind::Accessed));
        break;
      case FoundIn::Modified:
        built.chain.push_back(std::make_unique<OwnTimeFinder>(TimeKind::Modified));
        break;
    }
  }
  return built;
}

}  // namespace tempalor
