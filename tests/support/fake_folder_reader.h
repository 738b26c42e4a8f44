// A folder tree in memory for the walk's rules: devices, unreadable folders and links that a
// test on the real disk cannot make (running as root, say). It counts the handles open at once.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/tree_walk.h"

namespace tempalor::testing {

class FakeFolderReader final : public FolderReader {
 public:
  struct Node {
    FoundKind kind = FoundKind::File;
    FileStatus status;
    bool unreadable = false;         // a folder whose names cannot be read
    int open_error = 0;              // an errno the open of this name fails with
    std::vector<std::string> names;  // a folder's, in the order the "system" lists them
  };

  FakeFolderReader() { open_now() = 0; }

  // Adds a node under its parent, the parent first; "top" and "top/a" name the nodes.
  Node& Add(const std::string& path, FoundKind kind, std::uint64_t device = 1) {
    Node& node = nodes_[path];
    node.kind = kind;
    node.status.m_device = device;
    node.status.m_inode = ++inodes_;
    if (kind == FoundKind::Folder) node.status.m_attribute |= kAttributeDirectory;
    if (const auto slash = path.rfind('/'); slash != std::string::npos) {
      nodes_.at(path.substr(0, slash)).names.push_back(path.substr(slash + 1));
    }
    return node;
  }

  FoundEntry OpenNamed(const std::string& path) override {
    const auto it = nodes_.find(path);
    if (it == nodes_.end()) return {FoundKind::Folder, ErrorFromErrno(ENOENT)};
    return Opened(it->first);
  }

  FoundEntry OpenIn(const EntryHandle& folder, const FolderName& name) override {
    if (before_open) before_open(name.name);
    return Opened(paths_.at(static_cast<std::size_t>(folder.native())) + "/" + name.name);
  }

  std::optional<FileSystemError> ReadNames(const EntryHandle& folder,
                                           std::vector<FolderName>& names) override {
    const Node& node = nodes_.at(paths_.at(static_cast<std::size_t>(folder.native())));
    if (node.unreadable) return ErrorFromErrno(EACCES);
    for (const std::string& name : node.names) names.push_back({name, NameHint::Unknown});
    return std::nullopt;
  }

  // The most handles the walk held open at once.
  int most_open = 0;
  // Run before each name is opened in a folder: where a test changes the tree.
  std::function<void(const std::string&)> before_open;
  Node& At(const std::string& path) { return nodes_.at(path); }

  static int& open_now() {
    static int n = 0;
    return n;
  }

 private:
  FoundEntry Opened(const std::string& path) {
    const auto it = nodes_.find(path);
    if (it == nodes_.end()) return {FoundKind::File, ErrorFromErrno(ENOENT)};
    if (it->second.open_error != 0) {
      return {FoundKind::File, ErrorFromErrno(it->second.open_error)};
    }
    paths_.push_back(path);
    if (++open_now() > most_open) most_open = open_now();
    EntryHandle handle(static_cast<EntryHandle::Native>(paths_.size() - 1),
                       [](EntryHandle::Native) { --open_now(); });
    return {it->second.kind, StatusResult(it->second.status, std::move(handle))};
  }

  std::map<std::string, Node> nodes_;
  std::vector<std::string> paths_;  // by handle number
  std::uint64_t inodes_ = 0;
};

}  // namespace tempalor::testing
