// A batch's list of entries made on disk from one letter each, for runs compared with runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace tempalor::testing {

// An entry "e<i>" in dir for the i-th letter: f a file, ! a file named "e<i>!" (one whose write
// a test makes fail), r a read-only file, d a folder, l a link to the file before it, h a second
// name of that file, 2 the entry before it once more; any other letter is a missing name. The
// i-th file's time is mtime + i * spacing; read-only files and folders get mtime.
std::vector<std::string> MakeKindList(const TempDir& dir, std::string_view kinds,
                                      std::int64_t mtime, std::int64_t spacing = 0);

// The name MakeKindList gives the i-th letter.
std::string KindListName(std::string_view kinds, std::size_t i);

}  // namespace tempalor::testing
