#pragma once
// Lanes as splines and the followers that drive objects along them. Speeds are world units along
// the path per second; positions on a path are percents (0..1 of its length, double precision).

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/spline_path.h"
#include "platform/engine.h"

namespace engine {

// A lane authored in its object's local space; the level piece that carries it may be moved, so the
// path it gives is in world space, rebuilt whenever the object or one of its parents moves.
class SplineComputer : public Component {
 public:
  void SetPoints(std::vector<Vec3> localPoints);
  const std::vector<Vec3>& LocalPoints() const { return localPoints_; }

  // World space.
  const SplinePath& Path() const;
  Vec3 EvaluatePosition(double percent) const { return Path().PositionAt(percent); }
  // Unit direction along the lane.
  Vec3 EvaluateDirection(double percent) const { return Path().DirectionAt(percent); }
  double Length() const { return Path().Length(); }
  double Project(const Vec3& worldPoint) const { return Path().Project(worldPoint); }

 private:
  std::vector<Vec3> localPoints_;
  mutable SplinePath worldPath_;
  mutable uint64_t builtStamp_ = 0;  // the transform stamp the path was built for; 0: not built
};

// Moves its object along a spline every frame while `follow` is on, and faces it along the way
// (forward +Z, up +Y). It stops at either end; reaching the far end calls `onEndReached` once.
// A percent set before the spline is assigned is where the object starts once it follows.
class SplineFollower : public Component {
 public:
  Ref<SplineComputer> spline;
  bool follow = true;
  // World units along the path per second; negative moves back towards percent 0.
  float followSpeed = 1;
  bool applyRotation = true;
  // In the path's frame: x to the right of the lane, y up, z along it.
  Vec3 offset{0.0f};
  std::function<void()> onEndReached;

  // Moves the object there at once (when the spline is set), whether it follows or not.
  void SetPercent(double percent);
  double GetPercent() const { return percent_; }
  bool AtEnd() const { return percent_ >= 1.0; }

  void Update() override;

 private:
  void Place(const SplineComputer& computer);

  double percent_ = 0;
  bool endReported_ = false;
};

}  // namespace engine
