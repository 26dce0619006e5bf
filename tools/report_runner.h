#pragma once
// The difficulty report's runner: one bot run per seed, each in a process of its own and as many at
// once as the jobs allow, a progress bar over the plays on stderr, then the report gathered from
// every seed's plays and written as HTML (or JSON, for a .json file).

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/autoplay.h"

namespace report {

struct RunnerOptions {
  int seeds = 1;
  int levels = 30;
  int jobs = 0;  // 0: one per core
  std::filesystem::path file;
  std::string style = "bold";  // how the bot played, named on the report
};

// Plays one seed's bot run with its own data directory, its table lines to `out` and its plays into
// `plays`; returns the run's exit status. Called in the seed's process.
using PlaySeed = std::function<int(unsigned seed, const std::filesystem::path& dataDir, std::FILE* out,
                                   std::vector<content::Autoplay::Attempt>* plays)>;

// Runs seeds 1 to `options.seeds` and writes the report; returns the program's exit status.
int RunReport(const RunnerOptions& options, const PlaySeed& playSeed);

}  // namespace report
