#include "uri_list.h"

#include <algorithm>

namespace tempalor::logic {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (LowerAscii(text[i]) != LowerAscii(prefix[i])) return false;
  }
  return true;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

bool IsLocalHost(std::string_view host, std::string_view host_name) {
  return host.empty() || EqualNoCase(host, "localhost") ||
         (!host_name.empty() && EqualNoCase(host, host_name));
}

// The path of one file URI, percent-decoded to bytes into path; false for anything that is not
// a local file.
bool LocalPathOf(std::string_view uri, std::string_view host_name, std::string& path) {
  if (!StartsWithNoCase(uri, "file:")) return false;
  std::string_view rest = uri.substr(5);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return false;
    const std::string_view host = rest.substr(0, slash);
    if (!IsLocalHost(host, host_name)) return false;
    rest.remove_prefix(slash);
  }
  if (!rest.starts_with('/')) return false;

  path.clear();
  // The bytes between escapes go over in one piece each.
  for (std::size_t percent; (percent = rest.find('%')) != std::string_view::npos;) {
    path.append(rest.substr(0, percent));
    rest.remove_prefix(percent);
    const int high = rest.size() > 2 ? HexValue(rest[1]) : -1;
    const int low = rest.size() > 2 ? HexValue(rest[2]) : -1;
    if (high >= 0 && low >= 0) {
      path += static_cast<char>(high * 16 + low);
      rest.remove_prefix(3);
    } else {
      path += '%';
      rest.remove_prefix(1);
    }
  }
  path.append(rest);
  // A file name cannot hold a NUL byte; such an item names no local file.
  return path.find('\0') == std::string::npos;
}

}  // namespace

std::optional<EntryList> LocalPathsFromUriList(std::string_view uri_list,
                                               std::string_view host_name) {
  EntryList paths;
  // One entry a line at most, and a line of fewer than seven bytes ("file:/" and its end)
  // names none: room made at once, however odd the list.
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = uri_list.find('\n', at)) != std::string_view::npos; ++at) {
    ++lines;
  }
  paths.reserve(std::min(lines, uri_list.size() / 7) + 1);
  std::string path;
  while (!uri_list.empty()) {
    std::size_t end = uri_list.find('\n');
    std::string_view line = uri_list.substr(0, end);
    uri_list = end == std::string_view::npos ? std::string_view() : uri_list.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.starts_with('#')) continue;
    if (!LocalPathOf(line, host_name, path)) return std::nullopt;
    paths.push_back(path);
  }
  if (paths.empty()) return std::nullopt;
  return paths;
}

}  // namespace tempalor::logic
