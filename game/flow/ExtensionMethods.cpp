/*
 * Stateless helpers for ranges, geometry, colours and lists. The three public saturation functions
 * all end in WithSaturation and differ only in how they work out the new value.
 */
#include "game/flow/ExtensionMethods.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {
Color WithSaturation(const Color& c, float saturation) {
  float h, s, v;
  Color::RGBToHSV(c, h, s, v);
  Color out = Color::HSVToRGB(h, saturation, v);
  // The result is opaque whatever alpha came in.
  out.a = 1;
  return out;
}
float SaturationOf(const Color& c) {
  float h, s, v;
  Color::RGBToHSV(c, h, s, v);
  return s;
}
}  // namespace

float ExtensionMethods::Remap(float value, float from1, float to1, float from2, float to2) {
  // Not clamped: from 0..10 to 100..200, 5 gives 150 and 15 gives 250. from1 and to1 must differ,
  // or this divides by zero.
  return (value - from1) / (to1 - from1) * (to2 - from2) + from2;
}

float ExtensionMethods::CalculateAngleCenterToTangent(const Vec3& point, const Vec3& circleCenter, float circleRadius) {
  // The angle is in degrees: radius 1 at distance 2 gives 30. A point inside the circle makes the
  // ratio exceed 1 and the result NaN.
  return std::asin(circleRadius / glm::distance(point, circleCenter)) * 57.29578f;
}

Vec3 ExtensionMethods::RotatePointAroundPivot(const Vec3& point, const Vec3& pivot, const Vec3& angles) {
  return pivot + math::Euler(angles) * (point - pivot);
}

Color ExtensionMethods::AddToSaturation(const Color& _col, float changeAmount) {
  // Adds percentage points: 0.4 with 25 gives 0.65.
  return WithSaturation(_col, std::clamp(SaturationOf(_col) + changeAmount / 100.0f, 0.0f, 1.0f));
}

Color ExtensionMethods::ChangeSaturationPercent(const Color& _col, float changePercent) {
  // Scales by a percentage: 0.4 with 150 gives 0.6, and 100 keeps it.
  return WithSaturation(_col, std::clamp(SaturationOf(_col) * changePercent / 100.0f, 0.0f, 1.0f));
}

Color ExtensionMethods::ChangeSaturationTo(const Color& _col, float saturation) { return WithSaturation(_col, saturation); }

Vec3 ExtensionMethods::LerpByDistance(float distance, const Vec3& start, const Vec3& end) {
  const Vec3 d = end - start;
  const float len = glm::length(d);
  // Coinciding points have no direction, so the result is then start itself. Otherwise distance is
  // a length, not a fraction, and may run past end.
  const Vec3 unit = len > 1e-5f ? d / len : Vec3(0.0f);
  return start + unit * distance;
}

int IListExtensions::GetRandomStartingPoint(std::vector<bool>& ts) {
  const int n = static_cast<int>(ts.size());
  const int a = n > 0 ? Random::Range(0, n) : 0;
  std::vector<bool> c(ts.size());
  // With a = 2, {1,0,0,1} becomes {0,1,1,0}. The copy is needed because the source is read while
  // the new order is built.
  for (int i = 0; i < n; ++i) c[static_cast<size_t>(i)] = ts[static_cast<size_t>((a + i) % n)];
  ts.clear();
  for (bool b : c) ts.push_back(b);
  return a;
}

}  // namespace game
