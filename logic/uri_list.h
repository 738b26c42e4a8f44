// Dropped files arrive as a text/uri-list; their paths are taken from it as raw bytes, so a
// name that is not valid UTF-8 keeps its exact bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/entry_list.h"

namespace tempalor::logic {

// The local file paths of a text/uri-list, in its order; none unless it names at least one
// file and every item is a local file: file: with no host, "localhost", or this machine's
// own name (host_name), the host compared without regard to ASCII case. The list comes from
// other programs and may be anything.
std::optional<EntryList> LocalPathsFromUriList(std::string_view uri_list,
                                               std::string_view host_name = {});

}  // namespace tempalor::logic
