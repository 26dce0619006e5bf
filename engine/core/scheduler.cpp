// The scheduler: calls scheduled by name (Invoke, InvokeRepeating) and routines, run once per
// frame after Update (routines waiting for the end of the frame run there).
#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

// ---- scheduled calls --------------------------------------------------------------------------

void Engine::ScheduleInvoke(Component& c, std::string_view method, float delay, float repeat) {
  // The name is checked here because RunInvocations later looks the method up and calls it with no
  // check of its own.
  const MethodTable* table = c.InvokableMethods();
  if (!table || !table->Find(method)) {
    Debug::LogError(Format("Trying to Invoke method: {0}.{1} couldn't be called.", c.Name(), method));
    return;
  }
  // A negative delay counts as 0, and the current frame is stored so that the call waits for a
  // later one. With delay 0 in frame 10, the earliest run is frame 11.
  invocations_.push_back({Ref<Component>(&c), std::string(method), time_ + std::max(0.0f, delay), frame_, repeat});
}

// Only marks the matching calls, so a method called from RunInvocations can cancel others without
// shifting the list being walked. An empty method name matches every call of the component.
void Engine::CancelInvokes(const Component* c, std::string_view method) {
  for (Invocation& inv : invocations_)
    if (inv.target.Get() == c && (method.empty() || inv.method == method)) inv.cancelled = true;
}

// A call that doesn't repeat is marked cancelled before it runs, so asked from inside its own
// method this no longer counts it.
bool Engine::IsInvoking(const Component* c, std::string_view method) const {
  for (const Invocation& inv : invocations_)
    if (!inv.cancelled && inv.target.Get() == c && (method.empty() || inv.method == method)) return true;
  return false;
}

void Engine::RunInvocations() {
  // Walks by index because a called method may append to the vector and move its storage. Calls
  // added during the pass carry the current frame and are skipped until the next one.
  for (size_t i = 0; i < invocations_.size(); ++i) {
    Invocation& inv = invocations_[i];
    Component* target = inv.target.Get();
    if (inv.cancelled || !target || target->destroyed_) {
      inv.cancelled = true;
      continue;
    }
    // The small slack lets a call run when rounding leaves the clock a hair below its due time.
    if (frame_ <= inv.scheduledFrame || time_ + 1e-9 < inv.due) continue;
    const MethodTable::Method* method = target->InvokableMethods()->Find(inv.method);
    if (inv.repeat > 0) {
      // The next time counts from the due time, not from now, so late frames don't add drift: due
      // at 1.0 with repeat 0.5 and run at 1.2, it is next due at 1.5. After a long frame it
      // catches up by one call per frame.
      inv.due += inv.repeat;
    } else {
      inv.cancelled = true;
    }
    (*method)(*target);  // may schedule more calls: `inv` is not touched after this
  }
  invocations_.erase(std::remove_if(invocations_.begin(), invocations_.end(), [](auto& i) { return i.cancelled; }),
                     invocations_.end());
}

// ---- routines ---------------------------------------------------------------------------------

RoutineHandle Engine::StartRoutine(Component* owner, Routine routine) {
  if (!routine.Valid()) return {};
  // A null owner is allowed: such a routine isn't tied to any component, and RunRoutines skips the
  // owner check for it.
  if (owner && (owner->destroyed_ || !owner->gameObject_->ActiveInHierarchy())) {
    Debug::LogWarning(Format("Coroutine couldn't be started because the the game object '{0}' is inactive!",
                             owner->gameObject_->Name()));
    return {};
  }
  const uint64_t id = nextRoutineId_++;
  RoutineEntry entry;
  entry.handle = routine.Release();
  entry.owner = Ref<Component>(owner);
  entry.owned = owner != nullptr;
  routines_.emplace(id, std::move(entry));
  // The first stretch runs inside this call, up to the first suspension. A routine that ends there
  // is already out of the table, and stopping the returned handle then does nothing.
  Resume(id);
  return {id};
}

// Returns true when the parent has to stay suspended for the child. False means that the parent
// goes on at once, either because the child already ended or because `parent` isn't the routine
// running now.
bool Engine::StartChildRoutine(Routine::Handle parent, Routine child) {
  uint64_t parentId = currentRoutine_;
  auto parentIt = routines_.find(parentId);
  if (parentIt == routines_.end() || parentIt->second.handle != parent) return false;
  const uint64_t id = nextRoutineId_++;
  RoutineEntry entry;
  entry.handle = child.Release();
  // The child takes over the parent's owner, so the owner checks and StopRoutinesOf reach it as
  // well.
  entry.owner = parentIt->second.owner;
  entry.owned = parentIt->second.owned;
  entry.parent = parentId;
  routines_.emplace(id, std::move(entry));
  // The wait is in place before the child first runs, so a child that ends in a later frame finds
  // its parent waiting for it.
  parent.promise().wait = WaitState{WaitKind::Child, 0, frame_, {}, id};
  Resume(id);
  currentRoutine_ = parentId;
  if (!routines_.count(id)) {
    parent.promise().wait = {};
    return false;
  }
  return true;
}

void Engine::Resume(uint64_t id) {
  auto it = routines_.find(id);
  if (it == routines_.end() || it->second.finished) return;
  // Resumes nest when a routine starts another or a finished child wakes its parent, so the outer
  // id is put back afterwards.
  const uint64_t previous = currentRoutine_;
  currentRoutine_ = id;
  Routine::Handle h = it->second.handle;
  h.promise().wait = {};
  h.resume();
  currentRoutine_ = previous;
  if (h.promise().error) {
    try {
      std::rethrow_exception(h.promise().error);
    } catch (const std::exception& e) {
      Debug::LogException(e);
    } catch (...) {
      Debug::LogError("A routine ended with an unknown failure");
    }
    h.promise().error = nullptr;
    FinishRoutine(id);
    return;
  }
  // The body may have started or stopped routines, so the entry is looked up again.
  it = routines_.find(id);
  if (it == routines_.end()) return;
  // `finished` is set when a routine was stopped while running. Its frame can be destroyed only
  // now that it is suspended.
  if (h.done() || it->second.finished) FinishRoutine(id);
}

void Engine::FinishRoutine(uint64_t id) {
  auto it = routines_.find(id);
  if (it == routines_.end()) return;
  const uint64_t parent = it->second.parent;
  it->second.handle.destroy();
  routines_.erase(it);
  // A parent waiting on this child goes on at once, as the child's last step.
  auto p = routines_.find(parent);
  if (p != routines_.end() && !p->second.finished) {
    WaitState& wait = p->second.handle.promise().wait;
    // If the parent is still the current routine, it is inside StartChildRoutine and not suspended
    // yet. It goes on through that method's false result instead of being resumed here.
    if (wait.kind == WaitKind::Child && wait.child == id && currentRoutine_ != parent) Resume(parent);
  }
}

void Engine::StopRoutine(RoutineHandle handle) {
  auto it = routines_.find(handle.id);
  if (it == routines_.end()) return;
  // A routine that is running right now (it stopped itself) is freed once it suspends.
  bool running = false;
  // Walks from the running routine up through its parents, so a parent whose child is running now
  // also counts as running.
  for (uint64_t r = currentRoutine_; r;) {
    if (r == handle.id) running = true;
    auto rit = routines_.find(r);
    r = rit == routines_.end() ? 0 : rit->second.parent;
  }
  if (running) {
    it->second.finished = true;
    return;
  }
  // The ids are gathered first because each StopRoutine below changes the table.
  std::vector<uint64_t> children;
  for (auto& [cid, e] : routines_)
    if (e.parent == handle.id) children.push_back(cid);
  it->second.handle.destroy();
  routines_.erase(it);
  for (uint64_t c : children) StopRoutine({c});
}

void Engine::StopRoutinesOf(const Component* owner) {
  if (!owner || routines_.empty()) return;
  std::vector<uint64_t> ids;
  for (auto& [id, e] : routines_)
    if (e.owned && e.owner.Get() == owner) ids.push_back(id);
  for (uint64_t id : ids) StopRoutine({id});
}

bool Engine::WaitSatisfied(const WaitState& wait, bool endOfFrame) const {
  switch (wait.kind) {
    // A routine that suspended without naming a wait goes on in the next frame, like NextFrame.
    case WaitKind::None: return !endOfFrame && frame_ > wait.afterFrame;
    case WaitKind::Seconds: return !endOfFrame && frame_ > wait.afterFrame && time_ + 1e-9 >= wait.until;
    case WaitKind::RealSeconds: return !endOfFrame && frame_ > wait.afterFrame && realTime_ + 1e-9 >= wait.until;
    case WaitKind::NextFrame: return !endOfFrame && frame_ > wait.afterFrame;
    // There is no frame check, so a routine that starts waiting during Update goes on at the end
    // of that same frame.
    case WaitKind::EndOfFrame: return endOfFrame;
    case WaitKind::Until: return !endOfFrame && frame_ > wait.afterFrame && wait.condition && wait.condition();
    // Also holds when the child was stopped rather than finished, since StopRoutine doesn't wake
    // the parent itself.
    case WaitKind::Child: return !routines_.count(wait.child);
  }
  return false;
}

void Engine::RunRoutines(bool endOfFrame) {
  if (routines_.empty()) return;
  // Works on a copy of the ids: routines may come and go during the pass, and those started in it
  // are first looked at in the next pass.
  std::vector<uint64_t> ids;
  ids.reserve(routines_.size());
  for (auto& [id, e] : routines_) ids.push_back(id);
  for (uint64_t id : ids) {
    auto it = routines_.find(id);
    if (it == routines_.end()) continue;
    RoutineEntry& e = it->second;
    if (e.owned) {
      Component* owner = e.owner.Get();
      // An inactive owner ends the routine for good. It isn't paused and won't go on when the
      // object is active again.
      if (!owner || owner->destroyed_ || !owner->gameObject_->ActiveInHierarchy()) {
        StopRoutine({id});
        continue;
      }
    }
    if (WaitSatisfied(e.handle.promise().wait, endOfFrame)) Resume(id);
  }
}

}  // namespace engine
