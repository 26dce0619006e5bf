/*
 * Moves objects along a curve. SplineComputer turns its local points into a world-space path and
 * caches it; SplineFollower advances a percent along that path on Update and places its object
 * there.
 */
#include <algorithm>

#include "platform/spline.h"

namespace engine {

// ---- SplineComputer ---------------------------------------------------------------------------

void SplineComputer::SetPoints(std::vector<Vec3> localPoints) {
  localPoints_ = std::move(localPoints);
  builtStamp_ = 0;
}

const SplinePath& SplineComputer::Path() const {
  const Transform& transform = GetTransform();
  // The cached path is rebuilt only when the transform's stamp differs from the one it was built
  // at, so repeated lookups cost one comparison.
  if (builtStamp_ != transform.ChangeStamp()) {
    std::vector<Vec3> world;
    world.reserve(localPoints_.size());
    for (const Vec3& p : localPoints_) world.push_back(transform.TransformPoint(p));
    worldPath_.SetPoints(std::move(world));
    builtStamp_ = transform.ChangeStamp();
  }
  return worldPath_;
}

// ---- SplineFollower ---------------------------------------------------------------------------

void SplineFollower::SetPercent(double percent) {
  percent_ = std::clamp(percent, 0.0, 1.0);
  // A jump straight to the end counts as already reported, so the next Update does not fire
  // onEndReached for it.
  endReported_ = AtEnd();
  if (const SplineComputer* computer = spline.Get()) Place(*computer);
}

void SplineFollower::Update() {
  const SplineComputer* computer = spline.Get();
  if (!follow || !computer) return;
  percent_ = computer->Path().Travel(percent_, static_cast<double>(followSpeed) * Time::DeltaTime());
  Place(*computer);
  if (!AtEnd()) {
    endReported_ = false;
  } else if (!endReported_) {
    // Set before the callback, so a callback that moves the follower back with SetPercent can arm
    // the report again.
    endReported_ = true;
    if (onEndReached) onEndReached();
  }
}

void SplineFollower::Place(const SplineComputer& computer) {
  const SplinePath& path = computer.Path();
  const Vec3 direction = path.DirectionAt(percent_);
  const Quat frame = math::LookRotation(direction);
  const Vec3 position = path.PositionAt(percent_) + frame * offset;
  Transform& transform = GetTransform();
  if (!applyRotation) {
    transform.SetPosition(position);
    return;
  }
  // Moving backwards the object faces the way it goes.
  transform.SetPositionAndRotation(position, followSpeed < 0 ? math::LookRotation(-direction) : frame);
}

}  // namespace engine
