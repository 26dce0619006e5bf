/*
 * Plays the seeds in child processes and turns what they send back into the report file. RunReport
 * keeps up to `jobs` children going, polls their pipes from a single thread, and counts table
 * lines for the progress bar while storing all the output. Once the children are done it takes the
 * JSON array from the end of each output, passes the plays to Gather and writes the result. A
 * single failed seed makes the whole report fail.
 */
#include "tools/report_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/app/runtime.h"
#include "tools/report.h"

namespace report {

namespace {

// One seed's bot run in a process of its own: its table lines come up the pipe as it plays (the
// progress bar counts them), then its plays as one JSON line.
struct SeedProcess {
  unsigned seed = 0;
  pid_t pid = -1;
  // The read end, or -1 before the start and after the end of the run; the poll loop watches those
  // that are not -1.
  int pipe = -1;
  // `received` keeps the whole output for the JSON at its end, `line` just the unfinished line,
  // which may be split between two reads.
  std::string received, line;
  std::filesystem::path dataDir;
};

void StartSeed(SeedProcess& p, const PlaySeed& playSeed, const std::filesystem::path& folder) {
  int ends[2];
  if (::pipe(ends) != 0) return;
  p.dataDir = folder / ("seed-" + std::to_string(p.seed));
  std::filesystem::create_directories(p.dataDir);
  // fork copies unwritten stdio buffers, and a flush in the child would then write the same text a
  // second time.
  std::fflush(nullptr);
  p.pid = fork();
  if (p.pid == 0) {
    ::close(ends[0]);
    const int quiet = ::open((p.dataDir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (quiet >= 0) ::dup2(quiet, 2);
    std::FILE* out = fdopen(ends[1], "w");
    std::vector<content::Autoplay::Attempt> plays;
    const int status = playSeed(p.seed, p.dataDir / "data", out, &plays);
    nlohmann::json all = nlohmann::json::array();
    for (const auto& play : plays) all.push_back(AttemptJson(play));
    // dump() without an indent keeps the array on one line, and as that starts with '[' it is not
    // counted as a play.
    std::fprintf(out, "%s\n", all.dump().c_str());
    // _exit does not flush stdio, so without this close the end of the output could be lost. _exit
    // also skips the exit handlers inherited from the parent.
    std::fclose(out);
    _exit(status);
  }
  ::close(ends[1]);
  // The parent's copy of the write end is closed by now; while it stayed open, read would never
  // report the end of the output.
  p.pipe = ends[0];
}

// `done` must not exceed `total`, or the count of dots turns negative and becomes a huge size;
// callers cap it with std::min. 45 of 90 plays fill 15 of the 30 places.
void DrawProgress(int done, int total, int seedsDone, int seeds) {
  constexpr int kWidth = 30;
  const int filled = total ? done * kWidth / total : kWidth;
  std::fprintf(stderr, "\r[%s%s] %d/%d plays, %d/%d seeds", std::string(static_cast<size_t>(filled), '#').c_str(),
               std::string(static_cast<size_t>(kWidth - filled), '.').c_str(), done, total, seedsDone, seeds);
  std::fflush(stderr);
}

}  // namespace

int RunReport(const RunnerOptions& options, const PlaySeed& playSeed) {
  const auto started = std::chrono::steady_clock::now();
  // mkdtemp replaces the X's in place, so this string ends up as the folder's real name.
  std::string pattern = (std::filesystem::temp_directory_path() / "junction-report-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::fprintf(stderr, "junction: cannot make a temporary folder for the report's runs\n");
    return engine::kExitFailure;
  }
  const std::filesystem::path folder = pattern;
  const int seeds = options.seeds;
  // hardware_concurrency may return 0 when the number is unknown, and at least one job is needed.
  const int jobs = options.jobs > 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  // Never resized after this, so the pointers in `owners` stay valid.
  std::vector<SeedProcess> processes(static_cast<size_t>(seeds));
  for (int i = 0; i < seeds; ++i) processes[static_cast<size_t>(i)].seed = static_cast<unsigned>(i + 1);

  const int total = seeds * options.levels;
  int played = 0, finished = 0, next = 0, running = 0;
  std::string failure;
  DrawProgress(0, total, 0, seeds);
  while (finished < seeds) {
    while (running < jobs && next < seeds) {
      StartSeed(processes[static_cast<size_t>(next++)], playSeed, folder);
      ++running;
    }
    std::vector<pollfd> watched;
    std::vector<SeedProcess*> owners;
    for (SeedProcess& p : processes)
      if (p.pipe >= 0) {
        watched.push_back({p.pipe, POLLIN, 0});
        owners.push_back(&p);
      }
    // With nothing to watch, a poll without a timeout would not return.
    if (watched.empty()) break;
    ::poll(watched.data(), watched.size(), -1);
    for (size_t i = 0; i < watched.size(); ++i) {
      if (!(watched[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      SeedProcess& p = *owners[i];
      char buffer[4096];
      // One read per round. A finished child's leftover output is drained over further rounds, and
      // only a result of 0 or an error ends the run.
      const ssize_t got = ::read(p.pipe, buffer, sizeof buffer);
      if (got > 0) {
        // Each line of the bot's table that starts with its play number is one play done.
        for (ssize_t k = 0; k < got; ++k) {
          if (buffer[k] == '\n') {
            if (!p.line.empty() && std::isdigit(static_cast<unsigned char>(p.line[0]))) ++played;
            p.line.clear();
          } else {
            p.line += buffer[k];
          }
        }
        p.received.append(buffer, static_cast<size_t>(got));
        DrawProgress(std::min(played, total), total, finished, seeds);
        continue;
      }
      ::close(p.pipe);
      p.pipe = -1;
      int status = 0;
      ::waitpid(p.pid, &status, 0);
      --running;
      ++finished;
      // Keeps the first failure, with the first line of that run's stderr as the reason; the other
      // seeds still run to their end. Death by a signal counts as a failure too.
      if ((!WIFEXITED(status) || WEXITSTATUS(status) != 0) && failure.empty()) {
        std::ifstream err(p.dataDir / "stderr.txt");
        std::string line;
        std::getline(err, line);
        failure = "the bot's run on seed " + std::to_string(p.seed) + " failed" + (line.empty() ? "" : ": " + line);
      }
      DrawProgress(std::min(played, total), total, finished, seeds);
    }
  }
  std::fprintf(stderr, "\n");

  std::vector<SeedRun> runs;
  for (const SeedProcess& p : processes) {
    if (!failure.empty()) break;
    // Relies on the plays holding no '[' of their own, so that the last one opens the array. An
    // array field added to AttemptJson would break this.
    const size_t start = p.received.rfind('[');
    const nlohmann::json plays = start == std::string::npos ? nlohmann::json()
                                                            : nlohmann::json::parse(p.received.substr(start), nullptr, false);
    // Parsing without exceptions gives a discarded value for broken text, which fails this test
    // just as the null for a missing '[' does. An empty array passes.
    if (!plays.is_array()) {
      failure = "the bot's run on seed " + std::to_string(p.seed) + " sent no plays";
      break;
    }
    SeedRun run{p.seed, {}};
    for (const nlohmann::json& play : plays) run.plays.push_back(AttemptFromJson(play));
    runs.push_back(std::move(run));
  }
  std::error_code ec;
  // Comes before the failure exit so that the folder goes either way; the error code keeps a
  // failed removal from throwing.
  std::filesystem::remove_all(folder, ec);
  if (!failure.empty()) {
    std::fprintf(stderr, "junction: %s\n", failure.c_str());
    return engine::kExitFailure;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const nlohmann::json data = Gather(runs, options.levels, seconds, options.style);
  std::ofstream file(options.file, std::ios::trunc);
  file << (options.file.extension() == ".json" ? data.dump(2) + "\n" : Html(data));
  // Also catches a file that could not be opened, as the stream stays in its failed state.
  if (!file.flush()) {
    std::fprintf(stderr, "junction: cannot write the report %s\n", options.file.string().c_str());
    return engine::kExitFailure;
  }
  std::printf("report: %d seeds x %d plays in %.1f s, written to %s\n", seeds, options.levels, seconds,
              options.file.string().c_str());
  return engine::kExitOk;
}


}  // namespace report
