// The chain of sources the --from-… options and --name-pattern name, made before any file is
// touched: patterns compiled, CSV files read whole.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/options.h"
#include "core/file_system.h"
#include "core/time_finders.h"

namespace tempalor {

// A CSV file is read up to this size; a larger one is refused.
inline constexpr std::size_t kMaxCsvFile = 256 * 1024 * 1024;

struct BuiltChain {
  std::vector<std::unique_ptr<TimeFinder>> chain;
  // With no names given: every name the CSV files hold, each once, in their order.
  std::vector<std::string> csv_names;
  // Why the chain cannot be made (German), and whether that is a usage error.
  std::string problem;
  bool usage = false;
};

// shown: how a name appears in a message.
BuiltChain BuildChain(const CliOptions& options, FileSystem& fs, const Zone& zone,
                      std::string (*shown)(std::string_view name, bool terminal),
                      bool err_is_terminal);

}  // namespace tempalor
