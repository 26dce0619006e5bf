// The shortcut tweens: moves, scales, rotations, jumps, shakes and punches of a transform, and
// tweens of any value through a getter and a setter.

#include <algorithm>
#include <cmath>

#include "engine/core/tween_entry.h"

namespace engine {

using namespace tween_detail;

// ---- shortcuts --------------------------------------------------------------------------------

namespace {

// The settings shared by all transform tweens. Callers fill it by position, so the order of the
// fields matters; leaving out the tail means all three axes and no snapping.
struct TransformTween {
  Channel channel;
  Shape shape;
  Vec4 to{0.0f};
  uint8_t axes = kAxesXYZ;
  bool snapping = false;
};

// Copies the common settings first and then runs `fill` for what a shape needs besides. The game
// object is the target: its end stops the tween, and DOKill finds it by that pointer. The lambdas
// run inside Make, before it returns, so capturing by reference holds. Without a manager neither
// runs and the handle comes back empty.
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
  // Turns the axis bit into a component index: kAxisY is 2 and gives index 1. The other two
  // components stay 0 here and Startup replaces them with the current values.
  to[axis == kAxisX ? 0 : axis == kAxisY ? 1 : 2] = end;
  return MakeOnTransform(transform, duration, {channel, Shape::Line, to, axis, snapping});
}

Tween Jump(Transform& transform, Channel channel, Vec3 end, float jumpPower, int numJumps, float duration,
           bool snapping) {
  return MakeOnTransform(transform, duration, {channel, Shape::Jump, Vec4(end, 0), kAxesXYZ, snapping},
                         [&](Entry& e) {
                           e.jumpPower = jumpPower;
                           // Zero jumps would clamp the arc phase to 0 and leave a flat move.
                           e.jumps = std::max(1, numJumps);
                         });
}

// Times at which each of `count` waypoints is reached: even steps, or steps growing one by one.
std::vector<float> WaypointEnds(int count, float duration, bool growing) {
  // For three waypoints in 6 seconds, even steps give 2, 4, 6 and growing steps give 1, 3, 6. The
  // count must be at least 1, as the last element is written below.
  std::vector<float> ends(static_cast<size_t>(count));
  float sum = 0;
  for (int i = 0; i < count; ++i) {
    sum += growing ? static_cast<float>(i + 1) : 1.0f;
    ends[static_cast<size_t>(i)] = sum;
  }
  // Scaling waits until the sum is complete, since each end is a share of the total.
  for (float& end : ends) end = end / sum * duration;
  // Set outright, so rounding cannot leave the last waypoint short of the duration or past it.
  ends.back() = duration;
  return ends;
}

int WaypointCount(int vibrato, float duration) {
  // Vibrato is waypoints per second: 10 over half a second gives 5. At least two are needed, one
  // to move out and one to come back to the start.
  return std::max(2, static_cast<int>(static_cast<float>(vibrato) * duration));
}

// Both lists must have the same length, with the times ascending, because Apply uses one index for
// both. On the LocalRotation channel the offsets are degrees.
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
  // Beyond 180 degrees either way the random turn would only cover the same directions again.
  randomness = std::clamp(randomness, 0.0f, 180.0f);
  // The loop below stops one short, so the last offset stays zero and the shake ends at the start
  // value.
  std::vector<Vec3> offsets(static_cast<size_t>(count), Vec3(0.0f));
  float magnitude = 1;
  float angle = Random::Range(0.0f, 360.0f);
  for (int i = 0; i + 1 < count; ++i) {
    // The half turn sends the shake back across the start: with randomness 0 an angle of 30
    // becomes -150, then -330.
    if (i > 0) angle = angle - 180.0f + Random::Range(-randomness, randomness);
    // The tilt about the up axis brings in z; without it the shake stays in the xy plane.
    const Quat tilt = math::AngleAxis(Random::Range(-randomness, randomness), math::Up());
    const float radians = angle * math::kDeg2Rad;
    // Strength is applied per axis after the tilt, so an axis with strength 0 does not move.
    offsets[static_cast<size_t>(i)] = tilt * Vec3(std::cos(radians), std::sin(radians), 0) * magnitude * strength;
    // With five waypoints the magnitudes are 1, 0.8, 0.6 and 0.4, followed by the zero one. Fading
    // also uses growing steps below, so the shake slows as it weakens.
    if (fadeOut) magnitude -= 1.0f / static_cast<float>(count);
  }
  return Waypoints(transform, channel, duration, std::move(offsets), WaypointEnds(count, duration, fadeOut),
                   snapping);
}

Vec3 ClampLength(const Vec3& v, float maxLength) {
  const float length = glm::length(v);
  // Vectors within the limit come back unchanged. A limit below zero, which rounding could give,
  // yields zero instead of a flipped vector, and a zero vector is never divided by its length.
  return length > maxLength && length > 0 ? v * (std::max(0.0f, maxLength) / length) : v;
}

// Out to the punch, then back and forth past the start with falling strength, slower each time.
Tween Punch(Transform& transform, Channel channel, Vec3 punch, float duration, int vibrato, float elasticity,
            bool snapping) {
  const int count = WaypointCount(vibrato, duration);
  elasticity = std::clamp(elasticity, 0.0f, 1.0f);
  float strength = glm::length(punch);
  // Takes off an equal share per waypoint, so the strength would reach zero at the last one, which
  // is left at zero.
  const float decay = strength / static_cast<float>(count);
  std::vector<Vec3> offsets(static_cast<size_t>(count), Vec3(0.0f));
  // For a punch of length 10 with five waypoints and elasticity 0.5, the swings are 10 out, 4 back
  // past the start, 6 out, 2 back, and then rest.
  for (int i = 0; i + 1 < count; ++i) {
    Vec3& offset = offsets[static_cast<size_t>(i)];
    if (i == 0) {
      offset = punch;
    } else if (i % 2 != 0) {
      // Elasticity scales only the swings to the far side; at 0 the value returns to the start
      // without passing it.
      offset = -ClampLength(punch, strength * elasticity);
    } else {
      offset = ClampLength(punch, strength);
    }
    strength -= decay;
  }
  // Steps always grow here, so the first hit is the quickest.
  return Waypoints(transform, channel, duration, std::move(offsets), WaypointEnds(count, duration, true), snapping);
}

// Every value type is packed into a Vec4, and the entry keeps its default Custom channel and Line
// shape. The getter is not called here but once, when the tween starts, so changes made during the
// delay count.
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
  // The float travels in x; the other components stay 0 and the setter ignores them.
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

Tween ColorTween(const Object* target, std::function<Color()> getter, std::function<void(Color)> setter, Color end,
                 float duration) {
  // Alpha is animated along with the three colour parts.
  return Custom(
      target, duration,
      [get = std::move(getter)] {
        const Color c = get();
        return Vec4(c.r, c.g, c.b, c.a);
      },
      [set = std::move(setter)](const Vec4& v) { set(Color(v.x, v.y, v.z, v.w)); }, Vec4(end.r, end.g, end.b, end.a));
}

}  // namespace

// Moves in world space; DOLocalMove does the same relative to the parent.
Tween DOMove(Transform& transform, Vec3 end, float duration, bool snapping) {
  return MakeOnTransform(transform, duration, {Channel::Position, Shape::Line, Vec4(end, 0), kAxesXYZ, snapping});
}
// Writes x alone, so DOMoveY or DOMoveZ can run beside it on the same transform.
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
// Uses the same end scale on all three axes.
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

// Each angle goes the shorter way round from where it stands at the start. For whole turns, make
// the tween relative before it starts.
Tween DORotate(Transform& transform, Vec3 endEulerDegrees, float duration) {
  return MakeOnTransform(transform, duration, {Channel::Rotation, Shape::Euler, Vec4(endEulerDegrees, 0)});
}
Tween DOLocalRotate(Transform& transform, Vec3 endEulerDegrees, float duration) {
  return MakeOnTransform(transform, duration, {Channel::LocalRotation, Shape::Euler, Vec4(endEulerDegrees, 0)});
}
Tween DORotateQuaternion(Transform& transform, Quat end, float duration) {
  // The end is given as a quaternion, so it goes straight into toRotation and the `to` vector is
  // not used.
  return MakeOnTransform(transform, duration, {Channel::Rotation, Shape::Slerp},
                         [&](Entry& e) { e.toRotation = end; });
}
// The point is stored in `to`, and the direction is worked out once, when the tween starts; a
// target that moves afterwards is not followed.
Tween DOLookAt(Transform& transform, Vec3 worldTarget, float duration, AxisConstraint constraint, Vec3 up) {
  return MakeOnTransform(transform, duration, {Channel::Rotation, Shape::LookAt, Vec4(worldTarget, 0)},
                         [&](Entry& e) {
                           e.constraint = constraint;
                           e.up = up;
                         });
}

// The jumps are spread evenly over the eased way to `end`, and jumpPower is the height each arc
// adds to y.
Tween DOJump(Transform& transform, Vec3 end, float jumpPower, int numJumps, float duration, bool snapping) {
  return Jump(transform, Channel::Position, end, jumpPower, numJumps, duration, snapping);
}
Tween DOLocalJump(Transform& transform, Vec3 end, float jumpPower, int numJumps, float duration, bool snapping) {
  return Jump(transform, Channel::LocalPosition, end, jumpPower, numJumps, duration, snapping);
}

// Shakes the local position, with the same strength on each axis, so a moving parent still carries
// the object along.
Tween DOShakePosition(Transform& transform, float duration, float strength, int vibrato, float randomness,
                      bool snapping, bool fadeOut) {
  return Shake(transform, Channel::LocalPosition, duration, Vec3(strength), vibrato, randomness, snapping, fadeOut);
}
Tween DOShakePosition(Transform& transform, float duration, Vec3 strength, int vibrato, float randomness,
                      bool snapping, bool fadeOut) {
  return Shake(transform, Channel::LocalPosition, duration, strength, vibrato, randomness, snapping, fadeOut);
}
// Strength is in degrees here, added to the local Euler angles.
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
// The punch is added to the scale, not multiplied: from scale 1, a punch of 0.2 peaks at 1.2.
Tween DOPunchScale(Transform& transform, Vec3 punch, float duration, int vibrato, float elasticity) {
  return Punch(transform, Channel::LocalScale, punch, duration, vibrato, elasticity, false);
}
// The punch is an Euler offset in degrees on the local rotation.
Tween DOPunchRotation(Transform& transform, Vec3 punch, float duration, int vibrato, float elasticity) {
  return Punch(transform, Channel::LocalRotation, punch, duration, vibrato, elasticity, false);
}

// Ends each tween whose target is this game object, whatever it animates, not just those on the
// transform.
void DOKill(Transform& transform, bool complete) { KillTweensOf(&transform.GetGameObject(), complete); }

void KillTweensOf(const Object* target, bool complete) {
  // With no manager there are no tweens to end, so the call does nothing.
  if (TweenManager* manager = TweenManager::Current()) manager->KillTweensOf(target, complete);
}

Tween To(Ref<Object> target, std::function<float()> getter, std::function<void(float)> setter, float end,
         float duration) {
  // An empty reference makes no tween and returns a default handle. Otherwise the tween is tied to
  // the target's life and stops with it.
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

// These forms have no target, so no object's end stops the tween and KillTweensOf cannot reach it.
// Whatever the getter and setter capture must last until the tween finishes or is killed through
// its handle.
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
