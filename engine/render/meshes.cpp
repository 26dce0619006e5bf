// The unit meshes every shape is an instance of: box, cylinder, sphere, capsule, disc, cone,
// pyramid, built flat-shaded in code (every triangle carries its own face normal), and the beam.
#include "engine/render/gpu.h"

#include <cmath>
#include <vector>

namespace engine::gfx {

namespace {
// Flat shading: every triangle carries its own face normal.
struct MeshBuilder {
  std::vector<MeshVertex> vertices;
  void Triangle(Vec3 a, Vec3 b, Vec3 c) {
    Vec3 n = glm::cross(b - a, c - a);
    if (glm::dot(n, n) < 1e-12f) return;
    n = glm::normalize(n);
    // Outward from the unit shape's centre and wound counter-clockwise seen from outside,
    // whichever way the points were listed, so opaque shapes can skip their back faces.
    if (glm::dot(n, (a + b + c) / 3.0f) < 0) {
      n = -n;
      std::swap(b, c);
    }
    vertices.push_back({a, n});
    vertices.push_back({b, n});
    vertices.push_back({c, n});
  }
  void Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    Triangle(a, b, c);
    Triangle(a, c, d);
  }
};

}  // namespace

std::vector<MeshVertex> BoxMesh() {
  MeshBuilder m;
  const float h = 0.5f;
  for (int axis = 0; axis < 3; ++axis)
    for (float side : {-h, h}) {
      Vec3 corner[4];
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      const float us[4] = {-h, h, h, -h}, vs[4] = {-h, -h, h, h};
      for (int i = 0; i < 4; ++i) {
        corner[i][axis] = side;
        corner[i][u] = us[i];
        corner[i][v] = vs[i];
      }
      m.Quad(corner[0], corner[1], corner[2], corner[3]);
    }
  return m.vertices;
}

namespace {
// A ring of `segments` around Y, from y0 to y1, with caps when asked; the first corner lies
// `phase` radians round from +X.
void Ring(MeshBuilder& m, int segments, float r0, float y0, float r1, float y1, bool capBottom, bool capTop,
          float phase = 0) {
  for (int i = 0; i < segments; ++i) {
    const float a0 = phase + 2 * kPi * i / segments, a1 = phase + 2 * kPi * (i + 1) / segments;
    const Vec3 d0(std::cos(a0), 0, std::sin(a0)), d1(std::cos(a1), 0, std::sin(a1));
    const Vec3 b0 = d0 * r0 + Vec3(0, y0, 0), b1 = d1 * r0 + Vec3(0, y0, 0);
    const Vec3 t0 = d0 * r1 + Vec3(0, y1, 0), t1 = d1 * r1 + Vec3(0, y1, 0);
    if (r0 > 0 && r1 > 0) m.Quad(b0, b1, t1, t0);
    else if (r0 > 0) m.Triangle(b0, b1, t0);
    else if (r1 > 0) m.Triangle(b0, t1, t0);
    if (capBottom && r0 > 0) m.Triangle(Vec3(0, y0, 0), b1, b0);
    if (capTop && r1 > 0) m.Triangle(Vec3(0, y1, 0), t0, t1);
  }
}

}  // namespace

std::vector<MeshVertex> CylinderMesh() {
  MeshBuilder m;
  Ring(m, 16, 0.5f, -0.5f, 0.5f, 0.5f, true, true);
  return m.vertices;
}

// Latitude bands of a sphere of radius 0.5, its middle stretched by `bodyHalf` (a capsule).
std::vector<MeshVertex> RoundMesh(int bands, float capScale, float bodyHalf) {
  MeshBuilder m;
  for (int i = 0; i < bands; ++i) {
    const float p0 = -kPi / 2 + kPi * i / bands, p1 = -kPi / 2 + kPi * (i + 1) / bands;
    auto y = [&](float p) {
      const float s = std::sin(p) * 0.5f * capScale;
      return s + (p < 0 ? -bodyHalf : p > 0 ? bodyHalf : 0);
    };
    Ring(m, 12, 0.5f * std::cos(p0), y(p0), 0.5f * std::cos(p1), y(p1), false, false);
    if (bodyHalf > 0 && i == bands / 2 - 1) Ring(m, 12, 0.5f * std::cos(p1), -bodyHalf, 0.5f, bodyHalf, false, false);
  }
  return m.vertices;
}

// A low cone of eight faces: trees, towers' tops, mountains.
std::vector<MeshVertex> ConeMesh() {
  MeshBuilder m;
  Ring(m, 8, 0.5f, -0.5f, 0, 0.5f, true, false);
  return m.vertices;
}

// A square-based pyramid whose base fills the unit square: roofs and spires.
std::vector<MeshVertex> PyramidMesh() {
  MeshBuilder m;
  Ring(m, 4, 0.5f * std::sqrt(2.0f), -0.5f, 0, 0.5f, true, false, kPi * 0.25f);
  return m.vertices;
}

std::vector<MeshVertex> BeamMesh() {
  // Rows across the beam from its narrow end to its far end; in each row the light is full in
  // the middle and nothing at the edges. The light falls off with the square of the way along
  // it (a gradient, so a few rows are enough for it to look smooth).
  constexpr int kRows = 8;
  constexpr float kNearHalf = 0.3f, kFarHalf = 0.5f;
  constexpr float kAcross[4] = {-1.0f, -0.55f, 0.55f, 1.0f}, kShare[4] = {0, 1, 1, 0};
  const Vec3 up(0, 1, 0);
  std::vector<MeshVertex> vertices;
  auto point = [&](int row, int column) {
    const float t = static_cast<float>(row) / kRows;
    const float half = kNearHalf + (kFarHalf - kNearHalf) * t;
    const float fade = (1 - t) * (1 - t);
    return MeshVertex{{kAcross[column] * half, 0, t - 0.5f}, up, kShare[column] * fade};
  };
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < 3; ++column) {
      const MeshVertex a = point(row, column), b = point(row, column + 1), c = point(row + 1, column + 1),
                       d = point(row + 1, column);
      for (const MeshVertex& v : {a, b, c, a, c, d}) vertices.push_back(v);
    }
  return vertices;
}

std::vector<MeshVertex> DiscMesh() {
  MeshBuilder m;
  Ring(m, 24, 0.5f, -0.5f, 0.5f, 0.5f, true, true);
  return m.vertices;
}

}  // namespace engine::gfx
