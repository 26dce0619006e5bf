/*
 * Blends and converts colours, builds rotations from angles or directions, and eases floats and
 * vectors. Angles are degrees at the interface and become radians just before the trigonometry.
 * Euler and ToEuler must keep the same axis order, or a round trip changes the rotation. Nothing
 * is stored here: SmoothDamp remembers its speed through the caller's velocity reference, so each
 * moving value needs its own.
 */
#include "engine/core/math.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

namespace engine {

Color Color::Lerp(const Color& a, const Color& b, float t) {
  t = math::Clamp01(t);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

void Color::RGBToHSV(const Color& c, float& h, float& s, float& v) {
  const float maxc = std::max({c.r, c.g, c.b});
  const float minc = std::min({c.r, c.g, c.b});
  const float delta = maxc - minc;
  v = maxc;
  s = maxc > 0 ? delta / maxc : 0;
  if (delta <= 0) {
    h = 0;
    return;
  }
  float hue;
  if (maxc == c.r) {
    hue = (c.g - c.b) / delta;
  } else if (maxc == c.g) {
    hue = 2 + (c.b - c.r) / delta;
  } else {
    hue = 4 + (c.r - c.g) / delta;
  }
  hue /= 6;
  // Only the red branch can go negative: (1, 0, 0.5) gives -0.5, then -0.083, which wraps to
  // 0.917.
  if (hue < 0) hue += 1;
  h = hue;
}

Color Color::HSVToRGB(float h, float s, float v) {
  if (s <= 0) return {v, v, v, 1};
  h = (h - std::floor(h)) * 6;
  // Hue wraps by whole turns, so -0.25 acts as 0.75. A tiny negative hue can round up to exactly
  // 6, which the modulo sends back to sector 0, red.
  const int sector = static_cast<int>(h) % 6;
  const float f = h - std::floor(h);
  const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (sector) {
    case 0: return {v, t, p, 1};
    case 1: return {q, v, p, 1};
    case 2: return {p, v, t, 1};
    case 3: return {p, q, v, 1};
    case 4: return {t, p, v, 1};
    default: return {v, p, q, 1};
  }
}

namespace math {

Quat Euler(const Vec3& degrees) {
  const Vec3 r = degrees * kDeg2Rad;
  const Quat qx = glm::angleAxis(r.x, Vec3(1, 0, 0));
  const Quat qy = glm::angleAxis(r.y, Vec3(0, 1, 0));
  const Quat qz = glm::angleAxis(r.z, Vec3(0, 0, 1));
  return qy * qx * qz;
}

Vec3 ToEuler(const Quat& q) {
  // Inverse of Euler(): R = Ry * Rx * Rz.
  const Mat4 m = glm::mat4_cast(q);
  const float sx = -m[2][1];
  float x, y, z;
  // Near a pitch of 90 degrees either way, yaw and roll turn about the same axis and cannot be
  // told apart. The other branch puts it all into yaw: Euler(90, 30, 10) comes back as (90, 20,
  // 0).
  if (std::abs(sx) < 0.9999f) {
    x = std::asin(std::clamp(sx, -1.0f, 1.0f));
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    x = sx > 0 ? kPi / 2 : -kPi / 2;
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  auto wrap = [](float deg) { return deg < 0 ? deg + 360.0f : deg; };
  return {wrap(x * kRad2Deg), wrap(y * kRad2Deg), wrap(z * kRad2Deg)};
}

Quat LookRotation(const Vec3& direction, const Vec3& up) {
  if (glm::dot(direction, direction) < 1e-12f) return Quat(1, 0, 0, 0);
  const Vec3 f = glm::normalize(direction);
  Vec3 u = up;
  // Nearly every caller looks with the world's up, which is already of unit length.
  const Vec3 unitUp = up == Vec3(0, 1, 0) ? up : glm::normalize(up);
  // An up parallel to the direction would make the cross product below zero, with no direction to
  // normalise, so another axis steps in.
  if (std::abs(glm::dot(f, unitUp)) > 0.9999f) u = std::abs(f.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(0, 0, 1);
  const Vec3 r = glm::normalize(glm::cross(u, f));
  const Vec3 realUp = glm::cross(f, r);
  glm::mat3 m(r, realUp, f);
  return glm::normalize(glm::quat_cast(m));
}

Quat AngleAxis(float degrees, const Vec3& axis) { return glm::angleAxis(degrees * kDeg2Rad, glm::normalize(axis)); }

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
// Also works for a descending range: from 10 to 0, the value 2.5 gives 0.75.
float InverseLerp(float a, float b, float v) { return a == b ? 0.0f : Clamp01((v - a) / (b - a)); }

float MoveTowards(float current, float target, float maxDelta) {
  if (std::abs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDelta) {
  const Vec3 d = target - current;
  const float len = glm::length(d);
  if (len <= maxDelta || len == 0) return target;
  return current + d / len * maxDelta;
}

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime, float maxSpeed) {
  smoothTime = std::max(0.0001f, smoothTime);
  const float omega = 2.0f / smoothTime;
  const float x = omega * deltaTime;
  // Approximates e^-x without calling exp. Going from 0 to 10 from rest, smoothTime 1 and
  // deltaTime 0.5 give x = 1 and a factor of 0.368, so the output is 2.63 and the velocity 7.37.
  const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  const float original = target;
  const float maxChange = maxSpeed * smoothTime;
  // Limiting the distance is how maxSpeed works: the spring chases a nearer, temporary target,
  // while original keeps the real one for the overshoot test.
  change = std::clamp(change, -maxChange, maxChange);
  target = current - change;
  const float temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * exp;
  float output = target + (change + temp) * exp;
  // Never overshoot the target.
  if ((original - current > 0.0f) == (output > original)) {
    output = original;
    velocity = deltaTime > 0 ? (output - original) / deltaTime : 0;
  }
  return output;
}

Vec3 SmoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, float smoothTime, float deltaTime,
                float maxSpeed) {
  return {SmoothDamp(current.x, target.x, velocity.x, smoothTime, deltaTime, maxSpeed),
          SmoothDamp(current.y, target.y, velocity.y, smoothTime, deltaTime, maxSpeed),
          SmoothDamp(current.z, target.z, velocity.z, smoothTime, deltaTime, maxSpeed)};
}

}  // namespace math
}  // namespace engine
