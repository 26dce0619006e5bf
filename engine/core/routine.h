#pragma once
// Timed routines as C++20 coroutines. A routine is a function returning `Routine` that
// suspends with `co_await WaitForSeconds(0.75f)`, `NextFrame()`, `EndOfFrame()`,
// `WaitUntil(pred)`, `WaitForSecondsRealtime(s)` or another routine, and is resumed by the engine
// on the main thread at the right moment of the frame.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

enum class WaitKind : uint8_t { None, Seconds, RealSeconds, NextFrame, EndOfFrame, Until, Child };

struct WaitState {
  WaitKind kind = WaitKind::None;
  double until = 0;          // game or real time at which the wait ends
  uint64_t afterFrame = 0;   // never resume in the frame the wait began
  std::function<bool()> condition;
  uint64_t child = 0;        // routine id awaited
};

class Routine {
 public:
  struct promise_type {
    WaitState wait;
    std::exception_ptr error;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  ~Routine() {
    if (handle_) handle_.destroy();
  }
  Handle Release() { return std::exchange(handle_, {}); }
  bool Valid() const { return static_cast<bool>(handle_); }

  // Awaiting a routine inside another runs it as a child; the parent resumes when it ends.
  bool await_ready() const noexcept { return !handle_; }
  bool await_suspend(Handle parent);
  void await_resume() const noexcept {}

 private:
  Handle handle_;
};

// Identifies a started routine so that it can be stopped.
struct RoutineHandle {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
};

// The awaitables. Each records in the suspended routine what it waits for.
struct WaitAwaiter {
  WaitState state;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h);
  void await_resume() const noexcept {}
};

WaitAwaiter WaitForSeconds(float seconds);          // scaled game time
WaitAwaiter WaitForSecondsRealtime(float seconds);  // real (unscaled) time, as the ad layer's pauses
WaitAwaiter NextFrame();
WaitAwaiter EndOfFrame();
// GCC 12 destroys a temporary lambda that owns captured copies twice when it is built inside
// the co_await expression; name the condition first: `auto ready = [..]{..}; co_await WaitUntil(ready);`
WaitAwaiter WaitUntil(std::function<bool()> condition);

// Starts a routine that belongs to no object: the ad layer's asynchronous waits.
RoutineHandle StartAsync(Routine routine);
void StopRoutine(RoutineHandle handle);

}  // namespace engine
