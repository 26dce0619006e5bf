#include "content/builders/map_layout.h"

#include <algorithm>
#include <cmath>

namespace content::map {

namespace {

// A point of the road's curve through p1 and p2 (Catmull-Rom), t from 0 to 1.
Vec3 CurvePoint(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float t) {
  const float t2 = t * t, t3 = t2 * t;
  return 0.5f * ((2.0f * p1) + (-p0 + p2) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                 (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
}

// The road's control points: a lead-in before the first stop, the stops, a run-out after the last.
std::vector<Vec3> RoadKnots() {
  std::vector<Vec3> knots;
  knots.push_back(kStops[0].at + (kStops[0].at - kStops[1].at) * 0.5f);
  for (const StopSite& stop : kStops) knots.push_back(stop.at);
  knots.push_back(kStops[kStopCount - 1].at + Vec3(0, 0, 7));
  return knots;
}

}  // namespace

// The road as points about two units apart, from the lead-in to the run-out.
std::vector<Vec3> RoadSamples() {
  const std::vector<Vec3> k = RoadKnots();
  std::vector<Vec3> points;
  const size_t n = k.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    const Vec3 p0 = k[i == 0 ? 0 : i - 1], p1 = k[i], p2 = k[i + 1], p3 = k[std::min(i + 2, n - 1)];
    const int steps = std::max(2, static_cast<int>(std::ceil(glm::length(p2 - p1) / 2.0f)));
    for (int s = 0; s < steps; ++s) points.push_back(CurvePoint(p0, p1, p2, p3, static_cast<float>(s) / steps));
  }
  points.push_back(k.back());
  return points;
}

// The road's heading at a stop, flat.
Vec3 HeadingAt(int stop) {
  const std::vector<Vec3> k = RoadKnots();
  const size_t i = static_cast<size_t>(stop) + 1;  // knot 0 is the lead-in
  Vec3 d = k[i + 1] - k[i - 1];
  d.y = 0;
  return glm::normalize(d);
}

Vec3 RightOf(Vec3 heading) { return {heading.z, 0, -heading.x}; }

float Yaw(Vec3 heading) { return glm::degrees(std::atan2(heading.x, heading.z)); }

}  // namespace content::map
