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
  int many_files = 1000000;    // the command line's longest list, all of them files
  int tree_folders = 1000;     // the folders -R walks, options.files files among them
  int repetitions = 7;         // of every benchmark, interleaved at random
  int pairs = 2;               // whole processes taking turns: pairs in a repetition
  bool smoke = false;          // a tiny size, once each: keeps everything compiling and running
  std::string self;            // this program, for the child processes
  std::string cli;             // the command-line program timed as "cli"
  std::string floor;           // the floor as a whole process (tempalor_bench_floor)
  std::string disk_root = "/var/tmp";  // a folder on a real disk, for the rows beside memory
  int cores = 1;                       // online
  std::string affinity;                // the CPUs this process may run on, as "0-3,8"
  int affinity_cpus = 1;               // how many
  int jobs = 1;  // N: the default --jobs as the program computes it, the affinity's CPUs, at most 8
};

// Registers one family of benchmarks, adding its rows of the table.
class FileSet;
void RegisterCoreBenchmarks(const Options& options, const FileSet& files, const FileSet* disk_files,
                            std::vector<Row>& rows);
// Whole processes taking turns; many holds options.many_files files, or is none.
// tree holds options.files files in options.tree_folders folders, or is none.
void RegisterProcessBenchmarks(const Options& options, const FileSet& files,
                               const FileSet* disk_files, const FileSet* many, const FileSet* tree,
                               std::vector<Row>& rows);
void RegisterWindowBenchmarks(const Options& options, const FileSet& files, std::vector<Row>& rows);
// The command line's --from-metadata over options.files JPEGs of its own, beside --date.
void RegisterMetadataBenchmarks(const Options& options, std::vector<Row>& rows);

// One run of the command line with its default --jobs over the list, untimed, watching how many
// threads it has: a line for the heading.
std::string ProbeCliThreads(const Options& options, const FileSet& files);

// The child processes: the memory figure's, which lists names in an offscreen window, and the
// start figure's, which starts a window and exits at its first paint.
int RunMemoryChild(int argc, char** argv);
int RunStartChild(int argc, char** argv);

}  // namespace tempalor::bench
