// Any list, cut into blocks anywhere: the same names as the list read whole, none empty, none
// holding the separator, and no byte lost or added between them; a name beyond the bound comes as
// its first kMaxListName bytes and a NUL, which no system takes for a name.
#include <string>
#include <vector>

#include "cli/list_reader.h"
#include "fuzz_support.h"

using namespace tempalor;

namespace {

std::vector<std::string> SplitWhole(std::string_view list, char separator) {
  std::vector<std::string> names;
  std::string name;
  const auto end = [&] {
    if (name.size() > kMaxListName) name.replace(kMaxListName, std::string::npos, 1, '\0');
    names.push_back(name);
    name.clear();
  };
  for (const char c : list) {
    if (c != separator) {
      name += c;
    } else if (!name.empty()) {
      end();
    }
  }
  if (!name.empty()) end();
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte picks the separator, the second how the blocks are cut.
  const char separator = (data[0] & 1) ? '\0' : '\n';
  const unsigned cut_seed = data[1];
  const std::string_view list = fuzz::AsText(data + 2, size - 2);

  std::vector<std::string> names;
  const auto take = [&](const std::string& name) {
    names.push_back(name);
    return true;
  };
  ListSplitter splitter(separator);
  std::size_t at = 0;
  for (unsigned step = 0; at < list.size(); ++step) {
    const std::size_t block = 1 + (cut_seed * (step + 7)) % 19;
    const std::string_view piece = list.substr(at, block);
    if (!splitter.Feed(piece, take)) fuzz::Require("a taker that always goes on was stopped");
    at += piece.size();
  }
  splitter.Finish(take);

  if (names != SplitWhole(list, separator)) fuzz::Require("blocks changed the names");
  for (const std::string& name : names) {
    if (name.empty()) fuzz::Require("an empty name");
    const std::size_t length = name.size() > kMaxListName ? kMaxListName : name.size();
    if (name.size() > kMaxListName + 1) fuzz::Require("a name beyond its bound");
    if (name.find(separator) < length) fuzz::Require("a name holds its separator");
  }
  return 0;
}
