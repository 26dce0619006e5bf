/*
 * Joins the coroutine awaitables to the engine: the factories here only fill a WaitState, and no
 * clock is read until co_await moves that state into the suspended routine's promise. Starting,
 * stopping and awaiting a child routine are passed on to Engine::Current().
 */
#include "engine/core/routine.h"

#include "engine/core/engine.h"

namespace engine {

bool Routine::await_suspend(Handle parent) {
  // The child runs at once; the parent waits for it to end, or goes on if it already has.
  return Engine::Current().StartChildRoutine(parent, std::move(*this));
}

void WaitAwaiter::await_suspend(Routine::Handle h) {
  Engine& engine = Engine::Current();
  WaitState& wait = h.promise().wait;
  wait = std::move(state);
  wait.afterFrame = engine.FrameCount();
  // The state arrives with a duration and leaves with a deadline: a 0.75 s wait begun at game time
  // 10 ends at 10.75.
  if (wait.kind == WaitKind::Seconds) wait.until += engine.GameTime();
  if (wait.kind == WaitKind::RealSeconds) wait.until += engine.RealTime();
}

WaitAwaiter WaitForSeconds(float seconds) { return {WaitState{WaitKind::Seconds, seconds, 0, {}, 0}}; }
WaitAwaiter WaitForSecondsRealtime(float seconds) { return {WaitState{WaitKind::RealSeconds, seconds, 0, {}, 0}}; }
WaitAwaiter NextFrame() { return {WaitState{WaitKind::NextFrame, 0, 0, {}, 0}}; }
WaitAwaiter EndOfFrame() { return {WaitState{WaitKind::EndOfFrame, 0, 0, {}, 0}}; }
WaitAwaiter WaitUntil(std::function<bool()> condition) {
  return {WaitState{WaitKind::Until, 0, 0, std::move(condition), 0}};
}

RoutineHandle StartAsync(Routine routine) { return Engine::Current().StartRoutine(nullptr, std::move(routine)); }
void StopRoutine(RoutineHandle handle) { Engine::Current().StopRoutine(handle); }

}  // namespace engine
