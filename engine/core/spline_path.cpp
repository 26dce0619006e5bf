/*
 * Fits a cubic to each pair of neighbouring control points and tabulates arc length along it, so
 * that callers work in distance or percent. Rebuild fills the segments and the sample tables
 * together; PositionAt and DirectionAt turn a percent into a distance, let Locate find the table
 * span and curve parameter, and evaluate the cubic there. An empty segments_ marks a path of zero
 * length, which lookups must test before calling Locate.
 */
#include "engine/core/spline_path.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace engine {
namespace {

// Squared distance, so points within 1e-6 units of each other count as one.
constexpr float kSamePointSquared = 1e-12f;

float SquaredLength(const glm::vec3& v) { return glm::dot(v, v); }

// Centripetal knot spacing: the square root of the distance between neighbouring points.
float KnotStep(const glm::vec3& from, const glm::vec3& to) {
  return std::sqrt(glm::length(to - from));
}

}  // namespace

SplinePath::SplinePath(std::vector<glm::vec3> controlPoints, int samplesPerSegment)
    : points_(std::move(controlPoints)), samplesPerSegment_(std::max(1, samplesPerSegment)) {
  Rebuild();
}

void SplinePath::SetPoints(std::vector<glm::vec3> controlPoints) {
  points_ = std::move(controlPoints);
  Rebuild();
}

void SplinePath::Rebuild() {
  segments_.clear();
  samplePositions_.clear();
  sampleDistances_.clear();
  sampleSlopes_.clear();
  length_ = 0.0;

  // Repeated points would give a zero knot step; the curve goes through them once.
  std::vector<glm::vec3> distinct;
  distinct.reserve(points_.size());
  for (const glm::vec3& p : points_) {
    // Only the last kept point is compared, so a path may return to an earlier point.
    if (distinct.empty() || SquaredLength(p - distinct.back()) > kSamePointSquared) distinct.push_back(p);
  }
  if (distinct.size() < 2) {
    samplePositions_ = distinct;
    sampleDistances_.assign(distinct.size(), 0.0);
    return;
  }

  const size_t last = distinct.size() - 1;
  segments_.reserve(last);
  for (size_t i = 0; i < last; ++i) {
    const glm::vec3& p1 = distinct[i];
    const glm::vec3& p2 = distinct[i + 1];
    // Past an end the neighbour is mirrored: p1 = 0 and p2 = 10 give p0 = -10, which makes t01
    // equal t12.
    const glm::vec3 p0 = i > 0 ? distinct[i - 1] : 2.0f * p1 - p2;
    const glm::vec3 p3 = i + 1 < last ? distinct[i + 2] : 2.0f * p2 - p1;
    const float t01 = KnotStep(p0, p1);
    const float t12 = KnotStep(p1, p2);
    const float t23 = KnotStep(p2, p3);
    // Hermite tangents of the centripetal curve, scaled to this segment's parameter span.
    const glm::vec3 m1 = t12 * ((p1 - p0) / t01 - (p2 - p0) / (t01 + t12) + (p2 - p1) / t12);
    const glm::vec3 m2 = t12 * ((p2 - p1) / t12 - (p3 - p1) / (t12 + t23) + (p3 - p2) / t23);
    Segment segment;
    // Power form of the Hermite curve: u = 0 gives p1 with slope m1, and u = 1 gives a + b + c + d
    // = p2 with slope m2.
    segment.a = 2.0f * p1 - 2.0f * p2 + m1 + m2;
    segment.b = -3.0f * p1 + 3.0f * p2 - 2.0f * m1 - m2;
    segment.c = m1;
    segment.d = p1;
    segments_.push_back(segment);
  }

  const int steps = samplesPerSegment_;
  // Neighbouring segments share a sample: two segments of 16 steps need 33 positions but 32
  // slopes.
  samplePositions_.reserve(segments_.size() * steps + 1);
  sampleDistances_.reserve(segments_.size() * steps + 1);
  samplePositions_.push_back(distinct.front());
  sampleDistances_.push_back(0.0);
  sampleSlopes_.reserve(segments_.size() * steps);
  const float uStep = 1.0f / static_cast<float>(steps);
  for (size_t s = 0; s < segments_.size(); ++s) {
    for (int j = 1; j <= steps; ++j) {
      // The last step takes the control point itself, so rounding in the cubic cannot shift it.
      const glm::vec3 p = j == steps ? distinct[s + 1] : segments_[s].At(static_cast<float>(j) * uStep);
      const float span = glm::length(p - samplePositions_.back());
      // How fast the parameter runs against distance at each end of this span, 1 being even.
      const auto slope = [&](float u) {
        const float speed = glm::length(segments_[s].TangentAt(u)) * uStep;
        // End slopes of at most 3 keep the cubic in Locate from running backwards; a zero speed
        // counts as even.
        return speed > 0.0f ? std::clamp(span / speed, 0.0f, 3.0f) : 1.0f;
      };
      sampleSlopes_.emplace_back(slope(static_cast<float>(j - 1) * uStep), slope(static_cast<float>(j) * uStep));
      length_ += span;
      samplePositions_.push_back(p);
      sampleDistances_.push_back(length_);
    }
  }
}

SplinePath::Location SplinePath::Locate(double distance) const {
  distance = std::clamp(distance, 0.0, length_);
  // At the full length this is end(), so the index below is capped to stay in the last span.
  const auto above = std::upper_bound(sampleDistances_.begin(), sampleDistances_.end(), distance);
  // The first sample is at distance 0, so `above` is never the first one.
  const size_t sample = std::min(static_cast<size_t>(above - sampleDistances_.begin()), sampleDistances_.size() - 1) - 1;
  const double span = sampleDistances_[sample + 1] - sampleDistances_[sample];
  const double x = span > 0.0 ? (distance - sampleDistances_[sample]) / span : 0.0;
  // Cubic Hermite in distance, so the parameter follows the curve's changing speed inside the sample.
  const glm::vec2 slopes = sampleSlopes_[sample];
  // With both slopes at 1 this reduces to x.
  const double within = ((x - 2.0) * x + 1.0) * x * slopes.x + (3.0 - 2.0 * x) * x * x + (x - 1.0) * x * x * slopes.y;
  const size_t steps = static_cast<size_t>(samplesPerSegment_);
  // Sample 20 at 16 steps is segment 1, step 4; with within = 0.5, u = 4.5 / 16 = 0.28125.
  const double u = (static_cast<double>(sample % steps) + within) / static_cast<double>(steps);
  return {&segments_[sample / steps], static_cast<float>(u), sample};
}

glm::vec3 SplinePath::PositionAt(double percent) const {
  if (segments_.empty()) return samplePositions_.empty() ? glm::vec3(0.0f) : samplePositions_.front();
  const Location at = Locate(DistanceAtPercent(percent));
  return at.segment->At(at.u);
}

glm::vec3 SplinePath::DirectionAt(double percent) const {
  const glm::vec3 forward(0.0f, 0.0f, 1.0f);
  if (segments_.empty()) return forward;
  const Location at = Locate(DistanceAtPercent(percent));
  const glm::vec3 tangent = at.segment->TangentAt(at.u);
  if (SquaredLength(tangent) > kSamePointSquared) return glm::normalize(tangent);
  // Where the tangent vanishes, the chord of the table span gives the direction.
  const glm::vec3 chord = samplePositions_[at.sample + 1] - samplePositions_[at.sample];
  return SquaredLength(chord) > kSamePointSquared ? glm::normalize(chord) : forward;
}

double SplinePath::PercentAtDistance(double distance) const {
  return length_ > 0.0 ? std::clamp(distance / length_, 0.0, 1.0) : 0.0;
}

double SplinePath::DistanceAtPercent(double percent) const {
  return std::clamp(percent, 0.0, 1.0) * length_;
}

double SplinePath::Travel(double fromPercent, double distance) const {
  if (length_ <= 0.0) return std::clamp(fromPercent, 0.0, 1.0);
  // On a path of length 50, moving 10 from 0.5 goes from 25 to 35 and returns 0.7.
  return PercentAtDistance(DistanceAtPercent(fromPercent) + distance);
}

// Tests every sampled chord, so the cost grows with the sample count and the result is as fine as
// the sampling; on a tie the earliest span wins.
double SplinePath::Project(const glm::vec3& point) const {
  if (segments_.empty()) return 0.0;
  double bestDistance = 0.0;
  float bestSquared = std::numeric_limits<float>::infinity();
  for (size_t i = 0; i + 1 < samplePositions_.size(); ++i) {
    const glm::vec3 from = samplePositions_[i];
    const glm::vec3 chord = samplePositions_[i + 1] - from;
    const float chordSquared = SquaredLength(chord);
    const float along =
        chordSquared > 0.0f ? std::clamp(glm::dot(point - from, chord) / chordSquared, 0.0f, 1.0f) : 0.0f;
    const glm::vec3 offset = from + along * chord - point;
    const float squared = SquaredLength(offset);
    if (squared < bestSquared) {
      bestSquared = squared;
      bestDistance = sampleDistances_[i] + along * (sampleDistances_[i + 1] - sampleDistances_[i]);
    }
  }
  return PercentAtDistance(bestDistance);
}

}  // namespace engine
