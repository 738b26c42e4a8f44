// Files made to be awkward: nodes with telling times, paths too deep for one system call.
#pragma once

#include <cstdint>
#include <string>

namespace tempalor::testing {

// Gives a node (the node itself, not what a link names) a modification time in whole seconds
// and an access time with nanoseconds, so that any write that refreshes or rounds it shows.
void AgeNode(int dir_fd, const std::string& name, std::int64_t mtime);

// A file whose absolute path is exactly `length` bytes, made a folder at a time so that the
// path may exceed what one system call accepts. The folders are named "ddd...".
std::string MakeDeepFile(const std::string& root, std::size_t length, std::int64_t mtime);

// Removes everything below root a folder at a time; the temporary folder's own removal works
// with whole paths and gives up on deep trees.
void RemoveBelow(const std::string& root);

}  // namespace tempalor::testing
