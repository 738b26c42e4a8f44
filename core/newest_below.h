// For --folders-from-newest: the newest modification time of the files below each folder of a
// walk, at any depth, known when the folder is left.
#pragma once

#include <optional>
#include <vector>

#include "file_status.h"
#include "new_time.h"

namespace tempalor {

class NewestBelow {
 public:
  // A folder begins; what follows until its Leave is below it.
  void Enter() { newest_.emplace_back(); }
  // A file (anything but a folder or a link) in the folder entered last.
  void File(const FileStatus& status);
  // The folder entered last ends: the newest time of the files below it, none when there was no
  // file. That time counts for the folders above it too.
  std::optional<NewTime> Leave();

 private:
  void Offer(const NewTime& time);
  // One per folder entered and not yet left: memory in the depth, not the tree.
  std::vector<std::optional<NewTime>> newest_;
};

}  // namespace tempalor
