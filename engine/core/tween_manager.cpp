// The tween manager: keeps the tweens, plays them after each update, and ends them.

#include <algorithm>
#include <cmath>

#include "engine/core/tween_entry.h"

namespace engine {

using namespace tween_detail;

namespace {

TweenManager* g_currentManager = nullptr;
// Shared by every manager, so a handle never names a tween of another manager.
uint64_t g_nextTweenId = 1;

}  // namespace

// ---- TweenManager -----------------------------------------------------------------------------

TweenManager::TweenManager() { g_currentManager = this; }

TweenManager::~TweenManager() {
  if (g_currentManager == this) g_currentManager = nullptr;
  // The engine may outlive this manager: it must not call it again.
  if (Engine* engine = Engine::TryCurrent()) engine->RemoveSubsystem(this);
}

TweenManager* TweenManager::Current() { return g_currentManager; }

TweenManager::Entry* TweenManager::Find(uint64_t id) {
  for (std::vector<Entry>* list : {&tweens_, &pending_}) {
    auto it = std::lower_bound(list->begin(), list->end(), id,
                               [](const Entry& e, uint64_t wanted) { return e.id < wanted; });
    if (it != list->end() && it->id == id) return &*it;
  }
  return nullptr;
}

TweenManager::Entry& TweenManager::Add(const Object* target, float duration) {
  Entry& e = pending_.emplace_back();
  e.id = g_nextTweenId++;
  e.target = target;
  if (target) e.life = target->GetLife();
  e.duration = std::max(0.0f, duration);
  return e;
}

size_t TweenManager::ActiveCount() const { return tweens_.size() + pending_.size() - deadCount_; }

void TweenManager::Finish(Entry& e) {
  if (e.dead) return;
  e.dead = true;
  ++deadCount_;
  // The callback may add tweens, which can move this entry.
  std::function<void()> callback = std::move(e.onComplete);
  e.onComplete = nullptr;
  e.onUpdate = nullptr;
  if (callback) callback();
}

void TweenManager::RunUpdateCallback(Entry& e) {
  // Held aside while it runs, so it may set another update callback on its own tween.
  std::function<void()> callback = std::move(e.onUpdate);
  e.onUpdate = nullptr;
  callback();
  if (!e.dead && !e.onUpdate) e.onUpdate = std::move(callback);
}

void TweenManager::Kill(uint64_t id, bool complete) {
  Entry* e = Find(id);
  if (!e || e->dead) return;
  if (complete && TargetAlive(*e)) {
    if (!e->started) Startup(*e);
    e->completedLoops = e->loops >= 0 ? e->loops - 1 : e->completedLoops;
    e->position = e->duration;
    ApplyAt(*e, e->completedLoops, e->position);
    Finish(*e);
    return;
  }
  e->dead = true;
  ++deadCount_;
}

void TweenManager::KillTweensOf(const Object* target, bool complete) {
  if (!target) return;
  std::vector<uint64_t> ids;
  for (const std::vector<Entry>* list : {&tweens_, &pending_})
    for (const Entry& e : *list)
      if (!e.dead && e.target == target) ids.push_back(e.id);
  for (uint64_t id : ids) Kill(id, complete);
}

void TweenManager::AfterUpdate(float deltaTime) {
  // Ended tweens leave and the ones made since the last update join.
  if (deadCount_ > 0) std::erase_if(tweens_, [](const Entry& e) { return e.dead; });
  for (Entry& e : pending_)
    if (!e.dead) tweens_.push_back(std::move(e));
  pending_.clear();
  deadCount_ = 0;

  Engine* engine = Engine::TryCurrent();
  const float unscaledDelta = engine ? engine->UnscaledDeltaTime() : deltaTime;
  for (Entry& e : tweens_) {
    if (e.dead || e.paused) continue;
    if (!TargetAlive(e)) {
      e.dead = true;
      ++deadCount_;
      continue;
    }
    double step = e.unscaled ? unscaledDelta : deltaTime;
    if (!e.started) {
      e.delayLeft -= step;
      if (e.delayLeft > kTimeSlop) continue;
      step = std::max(0.0, -e.delayLeft);
      e.delayLeft = 0;
      Startup(e);
    }
    e.position += step;
    const bool finished = Advance(e);
    ApplyAt(e, e.completedLoops, e.position);
    if (e.onUpdate) RunUpdateCallback(e);
    if (finished) Finish(e);
  }
}

}  // namespace engine
