#pragma once
// A smooth lane through control points, measured by arc length so speeds are world units along it.

#include <cstddef>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

// Centripetal Catmull-Rom curve through every control point; the end tangents come from reflecting the
// neighbour point, so two points make a straight line. Fewer than two distinct points make a path of
// length 0 that sits on the point (or the origin when there is none).
// Percent is the fraction 0..1 of the path's length, clamped at both ends. Lookups by percent or distance
// are a binary search in the arc-length table and allocate nothing, so every car can use them every frame.
class SplinePath {
 public:
  static constexpr int kDefaultSamplesPerSegment = 16;

  SplinePath() = default;
  // samplesPerSegment below 1 counts as 1.
  explicit SplinePath(std::vector<glm::vec3> controlPoints, int samplesPerSegment = kDefaultSamplesPerSegment);

  // Replaces the control points and rebuilds the arc-length table.
  void SetPoints(std::vector<glm::vec3> controlPoints);
  const std::vector<glm::vec3>& Points() const { return points_; }

  // World units.
  double Length() const { return length_; }

  glm::vec3 PositionAt(double percent) const;
  // Unit tangent, forward along the path; +Z on a path of length 0.
  glm::vec3 DirectionAt(double percent) const;
  // Both clamped to the path; a path of length 0 is all at percent 0.
  double PercentAtDistance(double distance) const;
  double DistanceAtPercent(double percent) const;
  // Percent reached after moving `distance` (negative moves back) from `fromPercent`, clamped to 0..1.
  double Travel(double fromPercent, double distance) const;
  // Percent of the point on the path nearest to `point`.
  double Project(const glm::vec3& point) const;

 private:
  // One curve piece between two control points: ((a u + b) u + c) u + d for u in 0..1.
  struct Segment {
    glm::vec3 a{0.0f}, b{0.0f}, c{0.0f}, d{0.0f};
    glm::vec3 At(float u) const { return ((a * u + b) * u + c) * u + d; }
    glm::vec3 TangentAt(float u) const { return (3.0f * a * u + 2.0f * b) * u + c; }
  };
  // Where a distance along the path falls: its curve piece and the parameter inside it.
  struct Location {
    const Segment* segment;
    float u;
    std::size_t sample;  // index of the table span it lies in
  };

  void Rebuild();
  Location Locate(double distance) const;

  std::vector<glm::vec3> points_;
  int samplesPerSegment_ = kDefaultSamplesPerSegment;
  std::vector<Segment> segments_;
  // Samples at even parameter steps along every segment, with the path length up to each.
  std::vector<glm::vec3> samplePositions_;
  std::vector<double> sampleDistances_;
  // Per span between samples: d(parameter)/d(distance) at its start and end, 1 meaning uniform.
  std::vector<glm::vec2> sampleSlopes_;
  double length_ = 0.0;
};

}  // namespace engine
