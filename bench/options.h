// What one benchmark run is asked for.
#pragma once

#include <string>
#include <vector>

#include "table.h"

namespace tempalor::bench {

struct Options {
  int files = 100000;          // the large batch and list
  int small_files = 10000;     // the small list of the list-fill comparison
  int memory_names = 1000000;  // the longest list of the memory figure
  int repetitions = 7;         // of every benchmark, interleaved at random
  bool smoke = false;          // a tiny size, once each: keeps everything compiling and running
  std::string self;            // this program, for the child processes
  std::string cli;             // the command-line program timed as "cli"
  std::string disk_root = "/var/tmp";  // a folder on a real disk, for the rows beside memory
  int cores = 1;                       // online, as the heading says
  int jobs = 1;                        // of the --jobs row: the cores, at most 8
  double jobs_bound = 1.5;             // its target: 0.30 with 8 cores or more, else 1.5 / cores
};

// Registers one family of benchmarks, adding its rows of the table.
class FileSet;
void RegisterCoreBenchmarks(const Options& options, const FileSet& files, const FileSet* disk_files,
                            std::vector<Row>& rows);
void RegisterWindowBenchmarks(const Options& options, const FileSet& files, std::vector<Row>& rows);

// The child processes: the memory figure's, which lists names in an offscreen window, and the
// start figure's, which starts a window and exits at its first paint.
int RunMemoryChild(int argc, char** argv);
int RunStartChild(int argc, char** argv);

}  // namespace tempalor::bench
