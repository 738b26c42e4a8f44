// A batch outlet that keeps every status-line text and every box, for tests to read.
#pragma once

#include <string>
#include <vector>

#include "core/batch.h"

namespace tempalor::testing {

class RecordingOutlet final : public BatchOutlet {
 public:
  void ShowEntry(std::string_view entry, FileClass file_class, const FileStatus& status) override {
    lines.push_back(ComposeBatchLine(entry, file_class, status));
  }
  void ShowError(const std::string& text) override { boxes.push_back(text); }

  std::vector<std::string> lines;
  std::vector<std::string> boxes;
};

}  // namespace tempalor::testing
