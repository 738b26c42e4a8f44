// File URIs as file managers write them into a text/uri-list: every byte outside the
// unreserved ones and '/' percent-encoded, so that names that are not UTF-8 travel as their
// bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tempalor::testing {

inline std::string FileUri(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  uri.reserve(uri.size() + path.size());
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
        u == '.' || u == '_' || u == '~' || u == '/') {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[u >> 4];
      uri += kHex[u & 15];
    }
  }
  return uri;
}

// The list of several, each line ended by CR LF.
inline std::string UriList(const std::vector<std::string>& paths) {
  std::string list;
  for (const std::string& path : paths) list += FileUri(path) + "\r\n";
  return list;
}

}  // namespace tempalor::testing
