#pragma once
// A tween as the tween module keeps it: what it writes, how it gets there, and where it stands;
// shared by the manager, the handles, the playback and the shortcuts.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/tween.h"

namespace engine {

namespace tween_detail {

// Remaining time below this counts as none, so frame steps that add up to the duration finish the tween.
constexpr double kTimeSlop = 1e-6;

// What a tween writes.
enum class Channel : uint8_t { Position, LocalPosition, LocalScale, Rotation, LocalRotation, Custom };
// How it gets from the start to the end.
enum class Shape : uint8_t {
  Line,     // from -> to, only the axes it moves
  Euler,    // Euler angles from -> to
  Slerp,    // rotation fromRotation -> toRotation
  LookAt,   // as Slerp, towards a point read at the start
  Jump,     // Line plus arcs in y
  Offsets,  // waypoints about the start value (shakes and punches)
};

constexpr uint8_t kAxisX = 1, kAxisY = 2, kAxisZ = 4, kAxesXYZ = 7;

}  // namespace tween_detail

struct TweenManager::Entry {
  uint64_t id = 0;
  const Object* target = nullptr;
  std::shared_ptr<Life> life;  // null: belongs to no object
  Transform* transform = nullptr;
  std::function<Vec4()> get;  // Custom channel
  std::function<void(const Vec4&)> set;
  std::function<void()> onComplete, onUpdate;

  tween_detail::Channel channel = tween_detail::Channel::Custom;
  tween_detail::Shape shape = tween_detail::Shape::Line;
  uint8_t axes = tween_detail::kAxesXYZ;
  Ease ease = kDefaultEase;
  bool easeParams = false;  // overshoot and period given by the caller
  float overshoot = kDefaultOvershoot;
  float period = 0;

  float duration = 0;
  double delayLeft = 0;
  double position = 0;  // seconds into the current loop
  int loops = 1;
  int completedLoops = 0;
  LoopType loopType = LoopType::Restart;
  bool relative = false, unscaled = false, paused = false, started = false, dead = false, snapping = false;

  Vec4 from{0.0f}, to{0.0f};
  Quat fromRotation{1, 0, 0, 0}, toRotation{1, 0, 0, 0};
  Vec3 up{0, 1, 0};
  AxisConstraint constraint = AxisConstraint::None;
  float jumpPower = 0;
  int jumps = 1;
  std::vector<Vec3> offsets;     // Offsets: waypoint i is reached at offsetEnds[i] seconds
  std::vector<float> offsetEnds;
};

// The tween module's own door to the manager's storage and the handles' ids.
struct TweenAccess {
  using Entry = TweenManager::Entry;

  static Entry* Live(const Tween& tween) {
    TweenManager* manager = tween.Manager();
    Entry* entry = manager ? manager->Find(tween.id_) : nullptr;
    return entry && !entry->dead ? entry : nullptr;
  }

  template <class Fill>
  static Tween Make(const Object* target, float duration, Fill&& fill) {
    TweenManager* manager = TweenManager::Current();
    if (!manager) {
      Debug::LogError("No tween manager is running: the tween is dropped");
      return {};
    }
    Entry& entry = manager->Add(target, duration);
    fill(entry);
    return Tween(entry.id, manager);
  }
};

namespace tween_detail {

using Entry = TweenAccess::Entry;

// Reads the start value and settles the end value.
void Startup(Entry& e);
// Writes the value at `position` seconds into loop number `loop`.
void ApplyAt(Entry& e, int loop, double position);
// Moves into the next loops once the current one is over; true when the last loop has ended.
bool Advance(Entry& e);
bool TargetAlive(const Entry& e);

}  // namespace tween_detail

}  // namespace engine
