// What one benchmark run is asked for.
#pragma once

#include <string>
#include <vector>

#include "table.h"

namespace tempalor::bench {

struct Options {
  int files = 100000;       // the large batch and list
  int small_files = 10000;  // the small list of the list-fill comparison
  int repetitions = 7;      // of every benchmark, interleaved at random
  bool smoke = false;       // a tiny size, once each: keeps everything compiling and running
  std::string self;         // this program, for the child processes of the memory figure
};

// Registers one family of benchmarks, adding its rows of the table.
class FileSet;
void RegisterCoreBenchmarks(const Options& options, const FileSet& files, std::vector<Row>& rows);
void RegisterWindowBenchmarks(const Options& options, const FileSet& files, std::vector<Row>& rows);

// The child process of the memory figure: lists names in an offscreen window and exits.
int RunMemoryChild(int argc, char** argv);

}  // namespace tempalor::bench
