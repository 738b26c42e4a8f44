// The tool run in this process with its output caught: what the tests of the command line share.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/list_reader.h"
#include "cli/run_cli.h"

namespace tempalor::testing {

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

// A list's bytes from memory, at most `block` at a time so that names can straddle reads, and
// a read error after them when one is given. Empty: standard input with nothing on it.
class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string bytes = {}, int error_at_end = 0, std::size_t block = SIZE_MAX)
      : bytes_(std::move(bytes)), error_at_end_(error_at_end), block_(block) {}
  long Read(char* buffer, std::size_t size, int* error) override {
    if (at_ == bytes_.size() && error_at_end_ != 0) {
      *error = error_at_end_;
      return -1;
    }
    const std::size_t n = std::min({size, bytes_.size() - at_, block_});
    bytes_.copy(buffer, n, at_);
    at_ += n;
    return static_cast<long>(n);
  }

 private:
  std::string bytes_;
  int error_at_end_;
  std::size_t block_;
  std::size_t at_ = 0;
};

// One run over `system`, reading a list on standard input from `in`.
inline CliResult RunCliCaught(const std::vector<std::string>& args, ByteSource& in,
                              const CliSystem& system, bool terminal = false) {
  std::ostringstream out, err;
  CliResult r;
  r.status = RunCli(args, {in, out, err, terminal, terminal}, system);
  r.out = out.str();
  r.err = err.str();
  return r;
}

}  // namespace tempalor::testing
