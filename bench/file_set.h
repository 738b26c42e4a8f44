// A throw-away folder of plain files that every comparison of one run works on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tempalor::bench {

class FileSet {
 public:
  // Creates count empty files in a new folder under root, with
  // modification times an hour and a few seconds apart, so that they span years and both
  // daylight-saving states.
  // With folders, the files are spread over that many folders below one, as a tree a walk
  // reaches.
  FileSet(int count, const std::string& root, int folders = 0);
  ~FileSet();
  FileSet(const FileSet&) = delete;
  FileSet& operator=(const FileSet&) = delete;

  const std::string& folder() const { return folder_; }
  // The folder holding the files, or their folders.
  std::string files_folder() const { return folder_ + "/files"; }
  const std::vector<std::string>& paths() const { return paths_; }
  // The same, as the floors take them.
  const std::vector<const char*>& c_paths() const { return c_paths_; }
  // The paths, each ended by a NUL byte, for xargs -0 and scripts.
  const std::string& list_file() const { return list_file_; }
  // A list of the first count paths only, written once, beside the whole list.
  std::string ListOfFirst(std::size_t count) const;

 private:
  void Fill(int count, int folders);
  std::string folder_;
  std::string list_file_;
  std::vector<std::string> paths_;
  std::vector<const char*> c_paths_;
};

// The folder benchmarks put their scratch files in: /dev/shm when it is there.
std::string ScratchRoot();

// The kind of file system a folder is on, in words: "tmpfs", "ext4", ...
std::string FileSystemKind(const std::string& folder);

}  // namespace tempalor::bench
