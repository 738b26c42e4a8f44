// Any dropped list, as another program may send it: local paths or nothing, and every list of
// paths the way file managers encode it reads back as those paths.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "logic/uri_list.h"
#include "support/file_uri.h"

using namespace tempalor;

namespace {

std::string CheckPaths(const std::optional<EntryList>& paths) {
  if (!paths) return {};
  if (paths->empty()) return "an empty list of paths";
  for (const std::string& path : *paths) {
    if (path.empty() || path.front() != '/') return "a path that is not absolute: " + path;
    if (path.find('\0') != std::string::npos) return "a path with a NUL byte";
  }
  return {};
}

// The input cut into paths at NUL bytes, each made absolute.
std::vector<std::string> PathsOf(std::string_view text) {
  std::vector<std::string> paths;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\0', start), text.size());
    paths.push_back("/" + std::string(text.substr(start, end - start)));
    start = end + 1;
  }
  return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  fuzz::Require(CheckPaths(logic::LocalPathsFromUriList(text)));
  fuzz::Require(CheckPaths(logic::LocalPathsFromUriList(text, "Werkbank")));

  const std::vector<std::string> paths = PathsOf(text);
  const auto read_back = logic::LocalPathsFromUriList(testing::UriList(paths), "Werkbank");
  if (!read_back || *read_back != paths) fuzz::Require("an encoded list did not read back");
  return 0;
}
