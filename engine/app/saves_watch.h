#pragma once
// Saves that stop reaching lasting storage: a write the store file does not take (a full disk, a file
// removed or made read-only), or a browser's storage that stops taking the copies. Each is said at
// once on stderr and in the trace, whatever the game's log filter holds back, and the player is told
// once a run. The entries stay in memory, and the next write that succeeds saves them.

#include <functional>
#include <string>

#include "engine/core/store.h"

namespace engine {

class SavesWatch {
 public:
  // Hears the store's failed writes from now on; `notKept` shows the player one short line.
  SavesWatch(std::function<void(const std::string& why)>& notKept, SqliteStore& store);
  ~SavesWatch();
  SavesWatch(const SavesWatch&) = delete;
  SavesWatch& operator=(const SavesWatch&) = delete;

  // Between frames: the player's notice is built outside the handlers that saved.
  void Check();
  // Tells the player, once a run.
  void Tell(const std::string& why);

 private:
  static void Say(const std::string& line);
  void StoreFailed(const std::string& message);

  std::function<void(const std::string&)>& notKept_;
  SqliteStore& store_;
  std::string storeProblem_;
  bool browserReported_ = false, storeReported_ = false, told_ = false;
};

}  // namespace engine
