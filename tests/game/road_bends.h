#pragma once
// What the road tests share: a road laid as straight stretches (boxes turned along its way), and
// the points just inside its outer edge all round the outside of each bend, where a road whose
// stretches do not meet whole shows a notch.

#include <cmath>
#include <functional>
#include <vector>

#include "platform/engine.h"

namespace road_test {

// Whether `p` lies on the stretch's top face, seen from above.
inline bool OnStretch(engine::GameObject& stretch, engine::Vec3 p) {
  const engine::Vec3 local = engine::Vec3(glm::inverse(stretch.GetTransform().LocalToWorld()) * glm::vec4(p, 1));
  const engine::Vec3 half = 0.5f * stretch.GetComponent<engine::ShapeRenderer>()->size;
  return std::abs(local.x) <= half.x && std::abs(local.z) <= half.z;
}

// Calls `check(point, bend)` for nine points 0.02 inside the outer edge of a road `width` wide, all
// round the outside of every bend between two stretches running one after the other, and returns
// how many bends there were.
inline int ForEachPointOutsideABend(const std::vector<engine::GameObject*>& stretches, float width,
                                    const std::function<void(engine::Vec3 point, engine::Vec3 bend)>& check) {
  using engine::Vec3;
  int bends = 0;
  for (size_t i = 0; i + 1 < stretches.size(); ++i) {
    const engine::Transform &a = stretches[i]->GetTransform(), &b = stretches[i + 1]->GetTransform();
    const Vec3 da = glm::normalize(Vec3(a.Forward().x, 0, a.Forward().z)), db = glm::normalize(Vec3(b.Forward().x, 0, b.Forward().z));
    const float cross = da.x * db.z - da.z * db.x;
    if (std::abs(cross) < 0.004f) continue;  // straight on
    ++bends;
    // Where the two stretches' middle lines meet: the bend's point on the road's path.
    const Vec3 pa = a.Position(), pb = b.Position();
    const float s = ((pb.x - pa.x) * db.z - (pb.z - pa.z) * db.x) / cross;
    const Vec3 bend = pa + da * s;
    // The outside of the bend is the side the road turns away from.
    const Vec3 away = da - db;
    auto outward = [&](Vec3 d) {
      const Vec3 n{d.z, 0, -d.x};
      return glm::dot(n, away) > 0 ? n : -n;
    };
    const Vec3 na = outward(da), nb = outward(db);
    for (int k = 0; k <= 8; ++k) {
      const Vec3 dir = glm::normalize(na * (1 - k / 8.0f) + nb * (k / 8.0f));
      check(bend + dir * (0.5f * width - 0.02f), bend);
    }
  }
  return bends;
}

}  // namespace road_test
