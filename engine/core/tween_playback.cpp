// Playing a tween: reading and writing the value it animates, the value at each point of its
// time under its ease, its start, and its loops.

#include <algorithm>
#include <cmath>

#include "engine/core/tween_entry.h"

namespace engine::tween_detail {

namespace {

// ---- reading and writing the animated value ---------------------------------------------------

Vec4 ReadVector(const Entry& e) {
  // Transform values leave the fourth component 0. The rotation channels go through ReadRotation
  // instead and would give zero here.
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
  return e.channel == Channel::Rotation ? e.transform->Rotation() : e.transform->LocalRotation();
}

void WriteVector(Entry& e, Vec4 value) {
  // Custom values reach the setter whole; snapping and the axes mask apply to transforms only.
  if (e.channel == Channel::Custom) {
    e.set(value);
    return;
  }
  if (e.snapping) value = glm::round(value);
  // Axes outside the mask are read afresh at each write, after the rounding, so a tween on x and
  // another on y can run on one transform without undoing each other, and snapping leaves the
  // other axes alone.
  if (e.axes != kAxesXYZ) {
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
  // Without parameters from the caller a flash ease goes through the ordinary Evaluate.
  if (e.easeParams && IsFlash(e.ease)) return EvaluateFlash(e.ease, t, e.overshoot, e.period);
  return Evaluate(e.ease, t, e.overshoot, e.period);
}

// Exact at both ends: from at k = 0, to at k = 1.
template <class V>
V Mix(const V& from, const V& to, float k) {
  return from * (1.0f - k) + to * k;
}

// Height of the jump arcs, 0..1, after `phase` jumps: up under OutQuad, down mirrored.
float JumpArc(float phase, int jumps) {
  // Eases that overshoot can push the phase outside the jumps; the clamp keeps the height at 0
  // there. Within a jump, phase 0.25 and phase 0.75 both give OutQuad(0.5) = 0.75, and a whole
  // phase gives 0, a landing.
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
      // Incremental loops shift both ends by the full distance per loop: 0 to 10 plays as 20 to 30
      // when cycle is 2.
      if (cycle != 0) {
        const Vec4 step = (to - from) * static_cast<float>(cycle);
        from += step;
        to += step;
      }
      Vec4 value = Mix(from, to, k);
      // The arc follows the eased progress, so height and travel stay together. With two jumps, k
      // = 0.25 is phase 0.5, the top of the first arc.
      if (e.shape == Shape::Jump) value.y += e.jumpPower * JumpArc(k * static_cast<float>(e.jumps), e.jumps);
      WriteVector(e, value);
      break;
    }
    case Shape::Euler: {
      const float k = EaseAt(e, t);
      // At the exact ends the stored rotations are written, which avoids a detour through Euler
      // angles.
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
      // The cycle is not used for this shape, so incremental loops repeat the same turn.
      if (k == 0.0f) {
        WriteRotation(e, e.fromRotation);
      } else if (k == 1.0f) {
        WriteRotation(e, e.toRotation);
      } else {
        WriteRotation(e, glm::normalize(glm::slerp(e.fromRotation, e.toRotation, k)));
      }
      break;
    }
    case Shape::Offsets: {
      // Each stretch between two waypoints plays under the ease of its own.
      const size_t last = e.offsets.size() - 1;
      // The defaults describe the finished tween: the last waypoint, fully reached. There must be
      // at least one waypoint, or the size minus one wraps around.
      size_t index = last;
      float local = 1.0f;
      if (t < 1.0f) {
        // Finds the first waypoint whose time is not yet past. With ends at 1, 3 and 6 seconds,
        // second 2 falls in stretch 1, which begins at 1 and lasts 2, so local is 0.5.
        const float seconds = t * e.duration;
        index = std::min(last, static_cast<size_t>(std::lower_bound(e.offsetEnds.begin(), e.offsetEnds.end(), seconds) -
                                                   e.offsetEnds.begin()));
        const float begin = index ? e.offsetEnds[index - 1] : 0.0f;
        const float length = e.offsetEnds[index] - begin;
        local = length > 0 ? (seconds - begin) / length : 1.0f;
      }
      // The first stretch leaves from offset zero, which is the start value.
      const Vec3 previous = index ? e.offsets[index - 1] : Vec3(0.0f);
      const Vec3 offset = Mix(previous, e.offsets[index], EaseAt(e, local));
      if (e.channel == Channel::LocalRotation) {
        // A zero offset puts back the rotation exactly as it was read. Shakes and punches end on a
        // zero waypoint, so they come to rest here.
        if (offset == Vec3(0.0f)) {
          WriteRotation(e, e.fromRotation);
        } else {
          const Vec3 euler = Vec3(e.from) + offset;
          WriteRotation(e, math::Euler(e.snapping ? glm::round(euler) : euler));
        }
      } else {
        WriteVector(e, e.from + Vec4(offset, 0));
      }
      break;
    }
  }
}

}  // namespace

void ApplyAt(Entry& e, int loop, double position) {
  // A tween without duration counts as fully played, which also avoids dividing by zero.
  float t = e.duration > 0 ? static_cast<float>(std::min(position / e.duration, 1.0)) : 1.0f;
  // Odd loops run backwards: a quarter into loop 1 gives 0.75. Two yoyo loops therefore end at the
  // start value.
  if (e.loopType == LoopType::Yoyo && loop % 2 != 0) t = 1.0f - t;
  Apply(e, t, e.loopType == LoopType::Incremental ? loop : 0);
}

// Reads the start value and settles the end value.
void Startup(Entry& e) {
  // Runs when the delay is over, not when the tween is made, so the start value is the one found
  // at that moment.
  e.started = true;
  switch (e.shape) {
    case Shape::Line:
    case Shape::Jump: {
      const Vec4 current = ReadVector(e);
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
      // A relative turn keeps its full size, so 720 degrees makes two rounds.
      if (e.relative) {
        end = start + request;
        e.toRotation = math::Euler(end);
      } else {
        // Each axis takes the shorter way: from 350 to 10 the difference of -340 becomes 20, and
        // the tween runs to 370. The end rotation is built from the request itself.
        const Vec3 delta = request - start;
        end = start + Vec3(std::remainder(delta.x, 360.0f), std::remainder(delta.y, 360.0f),
                           std::remainder(delta.z, 360.0f));
        e.toRotation = math::Euler(request);
      }
      e.from = Vec4(start, 0);
      e.to = Vec4(end, 0);
      break;
    }
    case Shape::Slerp:
      e.fromRotation = ReadRotation(e);
      // Multiplying on the right turns about the object's own axes, as they stand at the start.
      if (e.relative) e.toRotation = e.fromRotation * e.toRotation;
      break;
    case Shape::LookAt: {
      e.fromRotation = ReadRotation(e);
      // Until now `to` held the point to look at. A constraint drops that part of the direction,
      // so Y keeps the look level.
      Vec3 direction = Vec3(e.to) - e.transform->Position();
      switch (e.constraint) {
        case AxisConstraint::X: direction.x = 0; break;
        case AxisConstraint::Y: direction.y = 0; break;
        case AxisConstraint::Z: direction.z = 0; break;
        case AxisConstraint::None: break;
      }
      // A direction with no length gives no rotation to aim for, so the tween keeps the current
      // one.
      e.toRotation = glm::dot(direction, direction) > 1e-12f ? math::LookRotation(direction, e.up) : e.fromRotation;
      break;
    }
    case Shape::Offsets:
      // Rotation offsets are added to Euler angles, while the quaternion is kept for the way back
      // to rest.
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
  // Ends at once on the last loop; an endless tween without duration ends too, after one. Dividing
  // by the duration below would not work here.
  if (e.duration <= 0) {
    e.completedLoops = std::max(e.loops, 1) - 1;
    e.position = 0;
    return true;
  }
  const double duration = e.duration;
  if (e.position + kTimeSlop < duration) return false;
  // One long frame can cover several loops. With a duration of 1 and position 2.5, two passes
  // leave the tween 0.5 into loop 2; if it has only two loops, it stops at the end of loop 1.
  const double passes = std::floor((e.position + kTimeSlop) / duration);
  if (e.loops >= 0 && passes > e.loops - 1 - e.completedLoops) {
    e.completedLoops = e.loops - 1;
    e.position = duration;
    return true;
  }
  // The cap keeps the cast within int. The slop can count a pass slightly early, so the position
  // is held at 0 or above.
  e.completedLoops += static_cast<int>(std::min(passes, 1e9));
  e.position = std::max(0.0, e.position - passes * duration);
  return false;
}

// A tween made without a target has no life to check and counts as alive.
bool TargetAlive(const Entry& e) { return !e.life || e.life->alive; }

}  // namespace engine::tween_detail
