#include "engine/app/saves_watch.h"

#include "engine/app/browser.h"
#include "engine/core/log.h"

namespace engine {

SavesWatch::SavesWatch(std::function<void(const std::string&)>& notKept, SqliteStore& store)
    : notKept_(notKept), store_(store) {
  store_.onError = [this](const std::string& message) { StoreFailed(message); };
}

SavesWatch::~SavesWatch() {
  store_.onError = [](const std::string& message) { Debug::LogError(message); };
}

void SavesWatch::Check() {
  const std::string problem = browser::TakeSavesProblem();
  if (!problem.empty()) {
    if (!browserReported_)
      Say("Could not copy the saves to this browser's storage (" + problem +
          "); they stay in this page and are copied with the next save that succeeds.");
    browserReported_ = true;
    Tell("This browser's storage is not taking the game's saves");
  }
  if (!storeProblem_.empty()) Tell(storeProblem_);
}

void SavesWatch::Tell(const std::string& why) {
  if (told_ || !notKept_) return;
  told_ = true;
  notKept_(why);
}

// The engine's own output: stderr and the trace, past any logger the game has installed.
void SavesWatch::Say(const std::string& line) {
  Debug::EngineHandler()->LogFormat(LogType::Error, nullptr, "{0}", {line});
}

void SavesWatch::StoreFailed(const std::string& message) {
  // A write that failed once but reached the file with the rewrite after it lost nothing.
  if (!store_.FileBehind()) {
    Debug::LogWarning(message);
    return;
  }
  if (storeReported_) {
    Debug::LogError(message);
    return;
  }
  storeReported_ = true;
  Say(message);
  storeProblem_ = "The save file cannot be written: " + store_.LastError();
}

}  // namespace engine
