/*
 * Animates transform values and caller-supplied values over time. Each shortcut fills an Entry in
 * the current manager and returns a small handle that finds the entry again by id. New entries
 * wait in a pending list until the next AfterUpdate, which counts down delays, reads the start
 * value, steps through the loops, writes the result and runs callbacks. Ended tweens are first
 * only flagged dead and counted, then swept out when the next update begins, so the list being
 * walked does not shift under the loop or its callbacks.
 */
#include "platform/tween.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// The manager constructed last holds this slot until it is destroyed. While it is null, new tweens
// are dropped.
TweenManager* g_currentManager = nullptr;
// Shared by every manager, so a handle never names a tween of another manager.
uint64_t g_nextTweenId = 1;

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

// One bit per component: bit 0 is x, bit 1 is y, bit 2 is z, so `axes & (1 << axis)` tells whether
// the tween moves that component.
constexpr uint8_t kAxisX = 1, kAxisY = 2, kAxisZ = 4, kAxesXYZ = 7;

}  // namespace

// The whole state of one tween. Entries live by value in vectors, so a pointer or reference to one
// holds only until a tween is added or the lists are swept; keep the id across such steps.
struct TweenManager::Entry {
  uint64_t id = 0;
  // Compared by address when killing by target. Whether the object still exists is asked of
  // `life`, not of this pointer.
  const Object* target = nullptr;
  std::shared_ptr<Life> life;  // null: belongs to no object
  // Null for Custom tweens. Usable only while the target lives, hence the TargetAlive checks
  // before a start or a write.
  Transform* transform = nullptr;
  std::function<Vec4()> get;  // Custom channel
  std::function<void(const Vec4&)> set;
  std::function<void()> onComplete, onUpdate;

  Channel channel = Channel::Custom;
  Shape shape = Shape::Line;
  uint8_t axes = kAxesXYZ;
  Ease ease = kDefaultEase;
  bool easeParams = false;  // overshoot and period given by the caller
  float overshoot = kDefaultOvershoot;
  float period = 0;

  float duration = 0;
  // Seconds still to wait before the start value is read. The step that ends the wait takes it
  // below zero, and that surplus is played as the first stretch of the tween.
  double delayLeft = 0;
  double position = 0;  // seconds into the current loop
  int loops = 1;
  // Doubles as the zero-based number of the loop now playing.
  int completedLoops = 0;
  LoopType loopType = LoopType::Restart;
  // `relative` is consumed by Startup, which folds it into the end value; `dead` entries stay in
  // their list until the next sweep.
  bool relative = false, unscaled = false, paused = false, started = false, dead = false, snapping = false;

  // Until Startup runs, `to` holds the request as given, which may be an offset or a point to look
  // at. For lines, jumps and Euler turns it then becomes the settled end value.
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

  // Null for a handle whose manager is not the current one, for an id already swept out and for an
  // entry flagged dead, so the setters built on it quietly do nothing.
  static Entry* Live(const Tween& tween) {
    TweenManager* manager = tween.Manager();
    Entry* entry = manager ? manager->Find(tween.id_) : nullptr;
    return entry && !entry->dead ? entry : nullptr;
  }

  // `fill` works on a reference into the pending list, so it must not create another tween: growth
  // of that list would leave the reference dangling before the id is read.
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

namespace {

using Entry = TweenAccess::Entry;

// ---- reading and writing the animated value ---------------------------------------------------

Vec4 ReadVector(const Entry& e) {
  // Transform channels leave the fourth component at zero; Custom tweens may use it, as the colour
  // tweens do for alpha.
  switch (e.channel) {
    case Channel::Position: return Vec4(e.transform->Position(), 0);
    case Channel::LocalPosition: return Vec4(e.transform->LocalPosition(), 0);
    case Channel::LocalScale: return Vec4(e.transform->LocalScale(), 0);
    case Channel::Custom: return e.get();
    case Channel::Rotation:
    case Channel::LocalRotation: break;
  }
  return Vec4(0.0f);
}

Quat ReadRotation(const Entry& e) {
  // Whatever is not Rotation is treated as LocalRotation, so a vector channel must not be passed
  // in.
  return e.channel == Channel::Rotation ? e.transform->Rotation() : e.transform->LocalRotation();
}

void WriteVector(Entry& e, Vec4 value) {
  // Custom values go out unrounded and with all four components; snapping and the axis mask below
  // concern transforms only.
  if (e.channel == Channel::Custom) {
    e.set(value);
    return;
  }
  // Rounding comes before the merge of untouched axes, so those keep their fractions.
  if (e.snapping) value = glm::round(value);
  if (e.axes != kAxesXYZ) {
    // The other axes are read at the moment of writing, not taken from the start value. That lets
    // a tween of x and another of y run on the same transform without undoing each other.
    const Vec4 current = ReadVector(e);
    for (int axis = 0; axis < 3; ++axis)
      if (!(e.axes & (1 << axis))) value[axis] = current[axis];
  }
  const Vec3 v(value);
  switch (e.channel) {
    case Channel::Position: e.transform->SetPosition(v); break;
    case Channel::LocalPosition: e.transform->SetLocalPosition(v); break;
    case Channel::LocalScale: e.transform->SetLocalScale(v); break;
    default: break;
  }
}

void WriteRotation(Entry& e, const Quat& q) {
  if (e.channel == Channel::Rotation) {
    e.transform->SetRotation(q);
  } else {
    e.transform->SetLocalRotation(q);
  }
}

// ---- the value at a point of the tween --------------------------------------------------------

float EaseAt(const Entry& e, float t) {
  // Flash eases get their own evaluator only when the caller supplied the parameters; otherwise
  // the stored defaults go through the general one.
  if (e.easeParams && IsFlash(e.ease)) return EvaluateFlash(e.ease, t, e.overshoot, e.period);
  return Evaluate(e.ease, t, e.overshoot, e.period);
}

// Exact at both ends: from at k = 0, to at k = 1.
template <class V>
V Mix(const V& from, const V& to, float k) {
  // The form from + (to - from) * k could miss `to` by a rounding error. A k outside 0..1
  // extrapolates, which overshooting eases rely on.
  return from * (1.0f - k) + to * k;
}

// Height of the jump arcs, 0..1, after `phase` jumps: up under OutQuad, down mirrored.
float JumpArc(float phase, int jumps) {
  // The clamp stops an overshooting ease from starting an extra arc. With 2 jumps, phase 1.5 gives
  // f = 0.5 and the peak height 1, phase 0.25 gives OutQuad(0.5) = 0.75, and a whole phase gives
  // 0, a landing.
  phase = std::clamp(phase, 0.0f, static_cast<float>(jumps));
  const float f = phase - std::floor(phase);
  return Evaluate(Ease::OutQuad, f < 0.5f ? 2.0f * f : 2.0f - 2.0f * f);
}

// Writes the value at progress t (0..1) of loop number `cycle` counted for incremental loops.
void Apply(Entry& e, float t, int cycle) {
  switch (e.shape) {
    case Shape::Line:
    case Shape::Jump: {
      const float k = EaseAt(e, t);
      Vec4 from = e.from, to = e.to;
      // Incremental loops shift both ends by the distance already covered: from 0 to 10, cycle 2
      // adds 20 and plays 20 to 30.
      if (cycle != 0) {
        const Vec4 step = (to - from) * static_cast<float>(cycle);
        from += step;
        to += step;
      }
      Vec4 value = Mix(from, to, k);
      // The arc follows the eased progress, so height and travel stay in step: halfway along a
      // single jump is also its top.
      if (e.shape == Shape::Jump) value.y += e.jumpPower * JumpArc(k * static_cast<float>(e.jumps), e.jumps);
      WriteVector(e, value);
      break;
    }
    case Shape::Euler: {
      const float k = EaseAt(e, t);
      // At the ends of the first cycle the stored rotations are written as they are, so the tween
      // lands on the requested rotation and not on one rebuilt from interpolated angles. Later
      // incremental cycles have no stored rotation and always take the computed path.
      if (cycle == 0 && k == 0.0f) {
        WriteRotation(e, e.fromRotation);
      } else if (cycle == 0 && k == 1.0f) {
        WriteRotation(e, e.toRotation);
      } else {
        const Vec3 step = Vec3(e.to - e.from) * static_cast<float>(cycle);
        WriteRotation(e, math::Euler(Mix(Vec3(e.from) + step, Vec3(e.to) + step, k)));
      }
      break;
    }
    case Shape::Slerp:
    case Shape::LookAt: {
      const float k = EaseAt(e, t);
      if (k == 0.0f) {
        WriteRotation(e, e.fromRotation);
      } else if (k == 1.0f) {
        WriteRotation(e, e.toRotation);
      } else {
        // Interpolating can leave the quaternion slightly off unit length, so it is normalized
        // before it is written.
        WriteRotation(e, glm::normalize(glm::slerp(e.fromRotation, e.toRotation, k)));
      }
      break;
    }
    case Shape::Offsets: {
      // Each stretch between two waypoints plays under the ease of its own.
      const size_t last = e.offsets.size() - 1;
      // At t = 1 the last waypoint is taken directly, without a search that rounding could upset.
      // The list must not be empty; WaypointCount ensures at least two.
      size_t index = last;
      float local = 1.0f;
      if (t < 1.0f) {
        const float seconds = t * e.duration;
        // Finds the first waypoint not yet passed. With ends 0.2, 0.6 and 1.2, second 0.4 falls in
        // stretch 1, which begins at 0.2 and lasts 0.4, so local = 0.5. The min keeps the index
        // valid should rounding push `seconds` past the last end.
        index = std::min(last, static_cast<size_t>(std::lower_bound(e.offsetEnds.begin(), e.offsetEnds.end(), seconds) -
                                                   e.offsetEnds.begin()));
        const float begin = index ? e.offsetEnds[index - 1] : 0.0f;
        const float length = e.offsetEnds[index] - begin;
        local = length > 0 ? (seconds - begin) / length : 1.0f;
      }
      // The first stretch sets out from the start value itself, which is offset zero.
      const Vec3 previous = index ? e.offsets[index - 1] : Vec3(0.0f);
      const Vec3 offset = Mix(previous, e.offsets[index], EaseAt(e, local));
      if (e.channel == Channel::LocalRotation) {
        // A zero offset restores the original quaternion exactly, so a shake that ends on zero
        // leaves no drift from the trip through Euler angles.
        if (offset == Vec3(0.0f)) {
          WriteRotation(e, e.fromRotation);
        } else {
          const Vec3 euler = Vec3(e.from) + offset;
          WriteRotation(e, math::Euler(e.snapping ? glm::round(euler) : euler));
        }
      } else {
        // Offsets are added to the value read at the start, so movement applied by other code
        // while the shake runs is overwritten.
        WriteVector(e, e.from + Vec4(offset, 0));
      }
      break;
    }
  }
}

void ApplyAt(Entry& e, int loop, double position) {
  // A tween without duration is at its end from the outset, which also avoids dividing by zero.
  float t = e.duration > 0 ? static_cast<float>(std::min(position / e.duration, 1.0)) : 1.0f;
  // Odd yoyo loops run backwards. A yoyo of 2 loops therefore ends in loop 1 at t = 1 - 1 = 0,
  // back at the start value.
  if (e.loopType == LoopType::Yoyo && loop % 2 != 0) t = 1.0f - t;
  Apply(e, t, e.loopType == LoopType::Incremental ? loop : 0);
}

// Reads the start value and settles the end value.
void Startup(Entry& e) {
  // Runs once per tween, when the delay is over or when an unstarted tween is killed with
  // completion. Reading the value this late lets a delayed tween set out from wherever the object
  // is by then.
  e.started = true;
  switch (e.shape) {
    case Shape::Line:
    case Shape::Jump: {
      const Vec4 current = ReadVector(e);
      // A relative request of 5 on a current value of 3 settles the end at 8.
      if (e.relative) e.to += current;
      // Axes the tween leaves alone keep their start value, so the maths only moves the others.
      if (e.channel != Channel::Custom)
        for (int axis = 0; axis < 3; ++axis)
          if (!(e.axes & (1 << axis))) e.to[axis] = current[axis];
      e.from = current;
      break;
    }
    case Shape::Euler: {
      e.fromRotation = ReadRotation(e);
      const Vec3 start = math::ToEuler(e.fromRotation);
      const Vec3 request(e.to);
      Vec3 end;
      if (e.relative) {
        // Relative angles are not wrapped, so a request of 720 really turns twice.
        end = start + request;
        e.toRotation = math::Euler(end);
      } else {
        // Absolute angles take the shorter way round on each axis. From 350 to 10 the difference
        // is -340, whose remainder by 360 is 20, so the angle runs from 350 to 370 and not back
        // through 180.
        const Vec3 delta = request - start;
        end = start + Vec3(std::remainder(delta.x, 360.0f), std::remainder(delta.y, 360.0f),
                           std::remainder(delta.z, 360.0f));
        // Built from the angles as requested, so the final rotation is free of the rounding in
        // `end`.
        e.toRotation = math::Euler(request);
      }
      e.from = Vec4(start, 0);
      e.to = Vec4(end, 0);
      break;
    }
    case Shape::Slerp:
      e.fromRotation = ReadRotation(e);
      // Multiplying on the right applies the extra turn in the object's own axes.
      if (e.relative) e.toRotation = e.fromRotation * e.toRotation;
      break;
    case Shape::LookAt: {
      e.fromRotation = ReadRotation(e);
      // `to` holds a point in world space here. The direction is taken once, so the tween does not
      // follow an object that moves during the turn.
      Vec3 direction = Vec3(e.to) - e.transform->Position();
      switch (e.constraint) {
        case AxisConstraint::X: direction.x = 0; break;
        case AxisConstraint::Y: direction.y = 0; break;
        case AxisConstraint::Z: direction.z = 0; break;
        case AxisConstraint::None: break;
      }
      // A direction shorter than about 1e-6 has no usable heading, for instance when the object
      // stands on the point; the tween then holds its start rotation.
      e.toRotation = glm::dot(direction, direction) > 1e-12f ? math::LookRotation(direction, e.up) : e.fromRotation;
      break;
    }
    case Shape::Offsets:
      if (e.channel == Channel::LocalRotation) {
        e.fromRotation = ReadRotation(e);
        e.from = Vec4(math::ToEuler(e.fromRotation), 0);
      } else {
        e.from = ReadVector(e);
      }
      break;
  }
}

// Moves into the next loops once the current one is over; true when the last loop has ended.
bool Advance(Entry& e) {
  // With no duration the tween jumps to its last loop and ends at once. Endless loops end too:
  // max(-1, 1) - 1 gives loop 0, where stepping through loops of zero length would divide by zero.
  if (e.duration <= 0) {
    e.completedLoops = std::max(e.loops, 1) - 1;
    e.position = 0;
    return true;
  }
  const double duration = e.duration;
  if (e.position + kTimeSlop < duration) return false;
  // One long step may cross several loops. With duration 1 and 3 loops, position 2.5 makes 2
  // passes and continues in loop 2 at 0.5, while position 3.2 makes 3 passes, more than the 2 left
  // before the last loop, and finishes.
  const double passes = std::floor((e.position + kTimeSlop) / duration);
  if (e.loops >= 0 && passes > e.loops - 1 - e.completedLoops) {
    e.completedLoops = e.loops - 1;
    e.position = duration;
    return true;
  }
  // The cap keeps the conversion to int in range when a tiny duration meets a long step.
  e.completedLoops += static_cast<int>(std::min(passes, 1e9));
  // The slop can count a loop as over slightly early, which would leave the position just below
  // zero: 0.9999995 - 1 becomes 0.
  e.position = std::max(0.0, e.position - passes * duration);
  return false;
}

// A tween without an object counts as alive until it finishes or is killed.
bool TargetAlive(const Entry& e) { return !e.life || e.life->alive; }

}  // namespace

// ---- Tween ------------------------------------------------------------------------------------

TweenManager* Tween::Manager() const {
  // The stored pointer is only compared, not followed, so a handle that outlives its manager
  // simply turns inactive.
  return manager_ && manager_ == TweenManager::Current() ? manager_ : nullptr;
}

Tween Tween::SetEase(Ease ease) const {
  if (Entry* e = TweenAccess::Live(*this)) {
    e->ease = ResolveEase(ease);
    // Drops parameters set earlier through the other overload.
    e->easeParams = false;
    e->overshoot = kDefaultOvershoot;
    e->period = 0;
  }
  return *this;
}

Tween Tween::SetEase(Ease ease, float overshootOrAmplitude, float period) const {
  if (Entry* e = TweenAccess::Live(*this)) {
    e->ease = ResolveEase(ease);
    e->easeParams = true;
    e->overshoot = overshootOrAmplitude;
    e->period = period;
  }
  return *this;
}

Tween Tween::OnComplete(std::function<void()> callback) const {
  if (Entry* e = TweenAccess::Live(*this)) e->onComplete = std::move(callback);
  return *this;
}

Tween Tween::OnUpdate(std::function<void()> callback) const {
  if (Entry* e = TweenAccess::Live(*this)) e->onUpdate = std::move(callback);
  return *this;
}

Tween Tween::SetDelay(float seconds) const {
  // Ignored once the tween has started, since the wait is over by then; a negative delay counts as
  // none.
  if (Entry* e = TweenAccess::Live(*this); e && !e->started) e->delayLeft = std::max(0.0f, seconds);
  return *this;
}

Tween Tween::SetLoops(int loops, LoopType type) const {
  if (Entry* e = TweenAccess::Live(*this)) {
    // Any negative count means endless and is stored as -1, which Advance and Kill test for; 0
    // becomes a single loop.
    e->loops = loops < 0 ? -1 : std::max(loops, 1);
    e->loopType = type;
  }
  return *this;
}

Tween Tween::SetRelative(bool relative) const {
  // Startup has already folded the flag into the end value, so a later change could no longer take
  // effect.
  if (Entry* e = TweenAccess::Live(*this); e && !e->started) e->relative = relative;
  return *this;
}

Tween Tween::SetUpdate(bool unscaledTime) const {
  if (Entry* e = TweenAccess::Live(*this)) e->unscaled = unscaledTime;
  return *this;
}

void Tween::Kill(bool complete) const {
  if (TweenManager* manager = Manager()) manager->Kill(id_, complete);
}

void Tween::Pause() const {
  // A paused tween is skipped before its delay is counted down, so the delay stands still as well.
  if (Entry* e = TweenAccess::Live(*this)) e->paused = true;
}

void Tween::Play() const {
  if (Entry* e = TweenAccess::Live(*this)) e->paused = false;
}

bool Tween::IsActive() const { return TweenAccess::Live(*this) != nullptr; }

bool Tween::IsPlaying() const {
  // Also true while the tween is still waiting out its delay.
  const Entry* e = TweenAccess::Live(*this);
  return e && !e->paused;
}

// ---- TweenManager -----------------------------------------------------------------------------

TweenManager::TweenManager() { g_currentManager = this; }

TweenManager::~TweenManager() {
  // A newer manager may have taken the slot, and destroying this one must not clear it.
  if (g_currentManager == this) g_currentManager = nullptr;
  // The engine may outlive this manager: it must not call it again.
  if (Engine* engine = Engine::TryCurrent()) engine->RemoveSubsystem(this);
}

TweenManager* TweenManager::Current() { return g_currentManager; }

// The binary search needs ids in rising order. Add hands them out rising, and AfterUpdate appends
// the pending entries in order behind older ones, so sorting or inserting elsewhere in either list
// would break lookups.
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
  // The shared life record outlasts the object, so the tween can notice the object's end without
  // touching it.
  if (target) e.life = target->GetLife();
  e.duration = std::max(0.0f, duration);
  return e;
}

// Dead entries still sit in the lists and are subtracted. Paused and delayed tweens count as
// active.
size_t TweenManager::ActiveCount() const { return tweens_.size() + pending_.size() - deadCount_; }

void TweenManager::Finish(Entry& e) {
  // The update callback may have killed or completed the tween in this same step. Returning here
  // keeps the completion callback from running afterwards and the dead from being counted twice.
  if (e.dead) return;
  // Flagged before the callback runs, so the callback sees its own tween as inactive and cannot
  // complete it again.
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
  // The entry is still in place here: it sits in the main list, and tweens made by the callback go
  // to the pending one. The old callback returns only if the tween lives and no new one was set.
  if (!e.dead && !e.onUpdate) e.onUpdate = std::move(callback);
}

void TweenManager::Kill(uint64_t id, bool complete) {
  Entry* e = Find(id);
  if (!e || e->dead) return;
  // When the target is gone there is nothing to write to, so the tween just dies, without its
  // completion callback.
  if (complete && TargetAlive(*e)) {
    // A tween killed during its delay has not read its start value, and without it there is no
    // settled end to write.
    if (!e->started) Startup(*e);
    // Completion jumps to the end of the last loop, so a yoyo of 2 loops lands on its start value.
    // An endless tween ends the loop it is in.
    e->completedLoops = e->loops >= 0 ? e->loops - 1 : e->completedLoops;
    e->position = e->duration;
    ApplyAt(*e, e->completedLoops, e->position);
    Finish(*e);
    return;
  }
  // A plain kill leaves the animated value where it is and does not run the completion callback.
  e->dead = true;
  ++deadCount_;
}

void TweenManager::KillTweensOf(const Object* target, bool complete) {
  if (!target) return;
  // Ids are gathered first because completing a tween runs callbacks that may add tweens and
  // reallocate the lists. Kill looks each id up afresh and skips those that died meanwhile.
  std::vector<uint64_t> ids;
  for (const std::vector<Entry>* list : {&tweens_, &pending_})
    for (const Entry& e : *list)
      if (!e.dead && e.target == target) ids.push_back(e.id);
  for (uint64_t id : ids) Kill(id, complete);
}

// One step of every tween, in creation order. Tweens made by callbacks during the step wait in the
// pending list and take their first step in the next update.
void TweenManager::AfterUpdate(float deltaTime) {
  // Ended tweens leave and the ones made since the last update join.
  if (deadCount_ > 0) std::erase_if(tweens_, [](const Entry& e) { return e.dead; });
  for (Entry& e : pending_)
    if (!e.dead) tweens_.push_back(std::move(e));
  pending_.clear();
  // Both lists are free of dead entries now, so the count starts again from zero.
  deadCount_ = 0;

  Engine* engine = Engine::TryCurrent();
  const float unscaledDelta = engine ? engine->UnscaledDeltaTime() : deltaTime;
  for (Entry& e : tweens_) {
    if (e.dead || e.paused) continue;
    // Checked before anything touches the transform. The tween of a dead object ends without
    // writing and without its completion callback.
    if (!TargetAlive(e)) {
      e.dead = true;
      ++deadCount_;
      continue;
    }
    double step = e.unscaled ? unscaledDelta : deltaTime;
    if (!e.started) {
      // Time beyond the delay is not lost. With a delay of 0.1 and steps of 0.06, the first leaves
      // 0.04 and the second -0.02, so the tween starts and plays 0.02 at once. Without a delay the
      // whole step is played.
      e.delayLeft -= step;
      if (e.delayLeft > kTimeSlop) continue;
      step = std::max(0.0, -e.delayLeft);
      e.delayLeft = 0;
      Startup(e);
    }
    e.position += step;
    const bool finished = Advance(e);
    // The value is written before the callbacks, so they see the new state; the completion
    // callback comes last.
    ApplyAt(e, e.completedLoops, e.position);
    if (e.onUpdate) RunUpdateCallback(e);
    if (finished) Finish(e);
  }
}

// ---- shortcuts --------------------------------------------------------------------------------

namespace {

// What the transform shortcuts have in common. They fill it by position, so reordering the members
// would change the meaning of their braces.
struct TransformTween {
  Channel channel;
  Shape shape;
  Vec4 to{0.0f};
  uint8_t axes = kAxesXYZ;
  bool snapping = false;
};

// The tween is registered on the game object, so killing by that object reaches it. `fill` runs
// last and may add to or override the common settings.
template <class Fill>
Tween MakeOnTransform(Transform& transform, float duration, const TransformTween& how, Fill&& fill) {
  return TweenAccess::Make(&transform.GetGameObject(), duration, [&](Entry& e) {
    e.transform = &transform;
    e.channel = how.channel;
    e.shape = how.shape;
    e.to = how.to;
    e.axes = how.axes;
    e.snapping = how.snapping;
    fill(e);
  });
}

Tween MakeOnTransform(Transform& transform, float duration, const TransformTween& how) {
  return MakeOnTransform(transform, duration, how, [](Entry&) {});
}

Tween MoveAxis(Transform& transform, Channel channel, uint8_t axis, float end, float duration, bool snapping) {
  Vec4 to(0.0f);
  // Turns the axis bit into a component index. The other two components are placeholders that
  // Startup replaces with the current value.
  to[axis == kAxisX ? 0 : axis == kAxisY ? 1 : 2] = end;
  return MakeOnTransform(transform, duration, {channel, Shape::Line, to, axis, snapping});
}

Tween Jump(Transform& transform, Channel channel, Vec3 end, float jumpPower, int numJumps, float duration,
           bool snapping) {
  return MakeOnTransform(transform, duration, {channel, Shape::Jump, Vec4(end, 0), kAxesXYZ, snapping},
                         [&](Entry& e) {
                           e.jumpPower = jumpPower;
                           // At least one arc, so a count of zero or less still jumps.
                           e.jumps = std::max(1, numJumps);
                         });
}

// Times at which each of `count` waypoints is reached: even steps, or steps growing one by one.
std::vector<float> WaypointEnds(int count, float duration, bool growing) {
  // `count` must be at least 1. For 3 waypoints over 1.2 seconds, growing steps add up to 1, 3 and
  // 6 and give 0.2, 0.6 and 1.2; even steps give 0.4, 0.8 and 1.2.
  std::vector<float> ends(static_cast<size_t>(count));
  float sum = 0;
  for (int i = 0; i < count; ++i) {
    sum += growing ? static_cast<float>(i + 1) : 1.0f;
    ends[static_cast<size_t>(i)] = sum;
  }
  for (float& end : ends) end = end / sum * duration;
  // Pinned so that rounding in the division cannot leave the last waypoint short of the duration.
  ends.back() = duration;
  return ends;
}

int WaypointCount(int vibrato, float duration) {
  // `vibrato` is a rate per second: 10 over 0.5 seconds gives 5 waypoints. Two is the least, one
  // to move out and one to return.
  return std::max(2, static_cast<int>(static_cast<float>(vibrato) * duration));
}

Tween Waypoints(Transform& transform, Channel channel, float duration, std::vector<Vec3> offsets,
                std::vector<float> ends, bool snapping) {
  return MakeOnTransform(transform, duration, {channel, Shape::Offsets, Vec4(0.0f), kAxesXYZ, snapping},
                         [&](Entry& e) {
                           e.offsets = std::move(offsets);
                           e.offsetEnds = std::move(ends);
                         });
}

// Each shake heads roughly opposite to the previous one, turned by up to `randomness` degrees.
Tween Shake(Transform& transform, Channel channel, float duration, Vec3 strength, int vibrato, float randomness,
            bool snapping, bool fadeOut) {
  const int count = WaypointCount(vibrato, duration);
  randomness = std::clamp(randomness, 0.0f, 180.0f);
  // The last waypoint keeps its zero, because the loop below stops one short, so the shake comes
  // back to the start value.
  std::vector<Vec3> offsets(static_cast<size_t>(count), Vec3(0.0f));
  float magnitude = 1;
  float angle = Random::Range(0.0f, 360.0f);
  for (int i = 0; i + 1 < count; ++i) {
    // With no randomness each direction is exactly opposite to the last. With 90 the turn lies
    // between 90 and 270 degrees.
    if (i > 0) angle = angle - 180.0f + Random::Range(-randomness, randomness);
    // The direction is made in the xy plane; this tilt about the up axis brings in z.
    const Quat tilt = math::AngleAxis(Random::Range(-randomness, randomness), math::Up());
    const float radians = angle * math::kDeg2Rad;
    // Strength applies per component, so a zero there keeps that axis still.
    offsets[static_cast<size_t>(i)] = tilt * Vec3(std::cos(radians), std::sin(radians), 0) * magnitude * strength;
    // With 5 waypoints the strengths are 1, 0.8, 0.6 and 0.4, followed by the zero one. Fading
    // also selects growing time steps, so the shakes slow down as they weaken.
    if (fadeOut) magnitude -= 1.0f / static_cast<float>(count);
  }
  return Waypoints(transform, channel, duration, std::move(offsets), WaypointEnds(count, duration, fadeOut),
                   snapping);
}

Vec3 ClampLength(const Vec3& v, float maxLength) {
  const float length = glm::length(v);
  // Only shortens. A negative limit gives the zero vector, and a zero vector is returned as it is,
  // without a division by zero.
  return length > maxLength && length > 0 ? v * (std::max(0.0f, maxLength) / length) : v;
}

// Out to the punch, then back and forth past the start with falling strength, slower each time.
Tween Punch(Transform& transform, Channel channel, Vec3 punch, float duration, int vibrato, float elasticity,
            bool snapping) {
  const int count = WaypointCount(vibrato, duration);
  elasticity = std::clamp(elasticity, 0.0f, 1.0f);
  float strength = glm::length(punch);
  // For a punch of length 10, 5 waypoints and elasticity 0.5, strength falls by 2 each time and
  // the offsets along the punch are 10, -4, 6, -2 and 0.
  const float decay = strength / static_cast<float>(count);
  std::vector<Vec3> offsets(static_cast<size_t>(count), Vec3(0.0f));
  for (int i = 0; i + 1 < count; ++i) {
    Vec3& offset = offsets[static_cast<size_t>(i)];
    if (i == 0) {
      offset = punch;
    } else if (i % 2 != 0) {
      // Elasticity scales just the swings behind the start; at 0 they stop at the start value.
      offset = -ClampLength(punch, strength * elasticity);
    } else {
      offset = ClampLength(punch, strength);
    }
    strength -= decay;
  }
  return Waypoints(transform, channel, duration, std::move(offsets), WaypointEnds(count, duration, true), snapping);
}

// The entry keeps its default Custom channel and Line shape, so the setter receives the plain mix
// of start and end. A null target means no object's death can end the tween.
Tween Custom(const Object* target, float duration, std::function<Vec4()> get, std::function<void(const Vec4&)> set,
             Vec4 end) {
  return TweenAccess::Make(target, duration, [&](Entry& e) {
    e.get = std::move(get);
    e.set = std::move(set);
    e.to = end;
  });
}

Tween FloatTween(const Object* target, std::function<float()> getter, std::function<void(float)> setter, float end,
                 float duration) {
  return Custom(
      target, duration, [get = std::move(getter)] { return Vec4(get(), 0, 0, 0); },
      [set = std::move(setter)](const Vec4& v) { set(v.x); }, Vec4(end, 0, 0, 0));
}

Tween VectorTween(const Object* target, std::function<Vec3()> getter, std::function<void(Vec3)> setter, Vec3 end,
                  float duration) {
  return Custom(
      target, duration, [get = std::move(getter)] { return Vec4(get(), 0); },
      [set = std::move(setter)](const Vec4& v) { set(Vec3(v)); }, Vec4(end, 0));
}

// Colours travel as four components, so alpha is animated along with the rest.
Tween ColorTween(const Object* target, std::function<Color()> getter, std::function<void(Color)> setter, Color end,
                 float duration) {
  return Custom(
      target, duration,
      [get = std::move(getter)] {
        const Color c = get();
        return Vec4(c.r, c.g, c.b, c.a);
      },
      [set = std::move(setter)](const Vec4& v) { set(Color(v.x, v.y, v.z, v.w)); }, Vec4(end.r, end.g, end.b, end.a));
}

}  // namespace

Tween DOMove(Transform& transform, Vec3 end, float duration, bool snapping) {
  return MakeOnTransform(transform, duration, {Channel::Position, Shape::Line, Vec4(end, 0), kAxesXYZ, snapping});
}
Tween DOMoveX(Transform& transform, float end, float duration, bool snapping) {
  return MoveAxis(transform, Channel::Position, kAxisX, end, duration, snapping);
}
Tween DOMoveY(Transform& transform, float end, float duration, bool snapping) {
  return MoveAxis(transform, Channel::Position, kAxisY, end, duration, snapping);
}
Tween DOMoveZ(Transform& transform, float end, float duration, bool snapping) {
  return MoveAxis(transform, Channel::Position, kAxisZ, end, duration, snapping);
}
Tween DOLocalMove(Transform& transform, Vec3 end, float duration, bool snapping) {
  return MakeOnTransform(transform, duration, {Channel::LocalPosition, Shape::Line, Vec4(end, 0), kAxesXYZ, snapping});
}
Tween DOLocalMoveX(Transform& transform, float end, float duration, bool snapping) {
  return MoveAxis(transform, Channel::LocalPosition, kAxisX, end, duration, snapping);
}
Tween DOLocalMoveY(Transform& transform, float end, float duration, bool snapping) {
  return MoveAxis(transform, Channel::LocalPosition, kAxisY, end, duration, snapping);
}
Tween DOLocalMoveZ(Transform& transform, float end, float duration, bool snapping) {
  return MoveAxis(transform, Channel::LocalPosition, kAxisZ, end, duration, snapping);
}

Tween DOScale(Transform& transform, Vec3 end, float duration) {
  return MakeOnTransform(transform, duration, {Channel::LocalScale, Shape::Line, Vec4(end, 0)});
}
Tween DOScale(Transform& transform, float end, float duration) { return DOScale(transform, Vec3(end), duration); }
Tween DOScaleX(Transform& transform, float end, float duration) {
  return MoveAxis(transform, Channel::LocalScale, kAxisX, end, duration, false);
}
Tween DOScaleY(Transform& transform, float end, float duration) {
  return MoveAxis(transform, Channel::LocalScale, kAxisY, end, duration, false);
}
Tween DOScaleZ(Transform& transform, float end, float duration) {
  return MoveAxis(transform, Channel::LocalScale, kAxisZ, end, duration, false);
}

// Each axis turns the shorter way to the given angle; made relative, the angles are added in full.
Tween DORotate(Transform& transform, Vec3 endEulerDegrees, float duration) {
  return MakeOnTransform(transform, duration, {Channel::Rotation, Shape::Euler, Vec4(endEulerDegrees, 0)});
}
Tween DOLocalRotate(Transform& transform, Vec3 endEulerDegrees, float duration) {
  return MakeOnTransform(transform, duration, {Channel::LocalRotation, Shape::Euler, Vec4(endEulerDegrees, 0)});
}
// The end goes straight into `toRotation`, since `to` holds vector values.
Tween DORotateQuaternion(Transform& transform, Quat end, float duration) {
  return MakeOnTransform(transform, duration, {Channel::Rotation, Shape::Slerp},
                         [&](Entry& e) { e.toRotation = end; });
}
Tween DOLookAt(Transform& transform, Vec3 worldTarget, float duration, AxisConstraint constraint, Vec3 up) {
  return MakeOnTransform(transform, duration, {Channel::Rotation, Shape::LookAt, Vec4(worldTarget, 0)},
                         [&](Entry& e) {
                           e.constraint = constraint;
                           e.up = up;
                         });
}

Tween DOJump(Transform& transform, Vec3 end, float jumpPower, int numJumps, float duration, bool snapping) {
  return Jump(transform, Channel::Position, end, jumpPower, numJumps, duration, snapping);
}
Tween DOLocalJump(Transform& transform, Vec3 end, float jumpPower, int numJumps, float duration, bool snapping) {
  return Jump(transform, Channel::LocalPosition, end, jumpPower, numJumps, duration, snapping);
}

// Shakes the local position, so the object shakes relative to its parent and still follows it.
Tween DOShakePosition(Transform& transform, float duration, float strength, int vibrato, float randomness,
                      bool snapping, bool fadeOut) {
  return Shake(transform, Channel::LocalPosition, duration, Vec3(strength), vibrato, randomness, snapping, fadeOut);
}
Tween DOShakePosition(Transform& transform, float duration, Vec3 strength, int vibrato, float randomness,
                      bool snapping, bool fadeOut) {
  return Shake(transform, Channel::LocalPosition, duration, strength, vibrato, randomness, snapping, fadeOut);
}
// The strength is in degrees here, as the offsets are added to Euler angles.
Tween DOShakeRotation(Transform& transform, float duration, float strength, int vibrato, float randomness,
                      bool snapping, bool fadeOut) {
  return Shake(transform, Channel::LocalRotation, duration, Vec3(strength), vibrato, randomness, snapping, fadeOut);
}
Tween DOShakeRotation(Transform& transform, float duration, Vec3 strength, int vibrato, float randomness,
                      bool snapping, bool fadeOut) {
  return Shake(transform, Channel::LocalRotation, duration, strength, vibrato, randomness, snapping, fadeOut);
}

Tween DOPunchPosition(Transform& transform, Vec3 punch, float duration, int vibrato, float elasticity,
                      bool snapping) {
  return Punch(transform, Channel::LocalPosition, punch, duration, vibrato, elasticity, snapping);
}
Tween DOPunchScale(Transform& transform, Vec3 punch, float duration, int vibrato, float elasticity) {
  return Punch(transform, Channel::LocalScale, punch, duration, vibrato, elasticity, false);
}
Tween DOPunchRotation(Transform& transform, Vec3 punch, float duration, int vibrato, float elasticity) {
  return Punch(transform, Channel::LocalRotation, punch, duration, vibrato, elasticity, false);
}

// Reaches all tweens registered on the game object, including value tweens made with it as target.
void DOKill(Transform& transform, bool complete) { KillTweensOf(&transform.GetGameObject(), complete); }

void KillTweensOf(const Object* target, bool complete) {
  if (TweenManager* manager = TweenManager::Current()) manager->KillTweensOf(target, complete);
}

// A null target gives an empty handle; passing it on would create a tween tied to no object.
Tween To(Ref<Object> target, std::function<float()> getter, std::function<void(float)> setter, float end,
         float duration) {
  return target ? FloatTween(target.Get(), std::move(getter), std::move(setter), end, duration) : Tween{};
}
Tween To(Ref<Object> target, std::function<Vec3()> getter, std::function<void(Vec3)> setter, Vec3 end,
         float duration) {
  return target ? VectorTween(target.Get(), std::move(getter), std::move(setter), end, duration) : Tween{};
}
Tween To(Ref<Object> target, std::function<Color()> getter, std::function<void(Color)> setter, Color end,
         float duration) {
  return target ? ColorTween(target.Get(), std::move(getter), std::move(setter), end, duration) : Tween{};
}

// Tied to no object, so it runs until it finishes or is killed through its handle. Whatever the
// getter and setter capture must stay valid that long.
Tween To(std::function<float()> getter, std::function<void(float)> setter, float end, float duration) {
  return FloatTween(nullptr, std::move(getter), std::move(setter), end, duration);
}
Tween To(std::function<Vec3()> getter, std::function<void(Vec3)> setter, Vec3 end, float duration) {
  return VectorTween(nullptr, std::move(getter), std::move(setter), end, duration);
}
Tween To(std::function<Color()> getter, std::function<void(Color)> setter, Color end, float duration) {
  return ColorTween(nullptr, std::move(getter), std::move(setter), end, duration);
}

}  // namespace engine
