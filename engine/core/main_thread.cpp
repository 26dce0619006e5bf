/*
 * Guards one main-thread id and one work queue with a single mutex: Attach claims the calling
 * thread, Post queues only while one is attached, RunPosted drains the queue, and Detach forgets
 * both.
 */
#include "engine/core/main_thread.h"

#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace engine::MainThread {

namespace {
std::mutex mutex;
std::optional<std::thread::id> mainThread;
std::vector<std::function<void()>> posted;
}  // namespace

bool IsCurrent() {
  std::lock_guard lock(mutex);
  return !mainThread || *mainThread == std::this_thread::get_id();
}

void Post(std::function<void()> work) {
  std::lock_guard lock(mutex);
  if (mainThread) posted.push_back(std::move(work));
}

void RunPosted() {
  std::vector<std::function<void()>> due;
  {
    std::lock_guard lock(mutex);
    // Taken under the lock but run outside it, so work may call Post without deadlock; what it
    // adds waits for the next RunPosted.
    due.swap(posted);
  }
  for (auto& work : due) work();
}

void Attach() {
  std::lock_guard lock(mutex);
  mainThread = std::this_thread::get_id();
  posted.clear();
}

void Detach() {
  // Declared before the lock, so destroyed after it is released: destructors of dropped work may
  // then call into this namespace.
  std::vector<std::function<void()>> dropped;
  std::lock_guard lock(mutex);
  mainThread.reset();
  dropped.swap(posted);
}

}  // namespace engine::MainThread
