/*
 * Picks a look for a level, gives its colours and fills the ground around a road with simple
 * shapes in that look. ChapterTheme turns a level number into a theme name; PaletteOf and
 * BuildChapterScenery both branch on such a name and treat one they don't know as the town. The
 * builder seeds one Dice from the index and passes it by reference down to the parts, so every
 * draw shifts the numbers of all that follow. Drawn spots are put to Clearance before anything is
 * built there, and the shapes hang under the given root.
 */
#include "content/builders/chapter_scenery.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>

#include "content/builders/templates.h"

namespace content {

using engine::GameObject;
using engine::ShapeRenderer;
using Kind = ShapeRenderer::Kind;

namespace {

// The same numbers for the same piece every time.
struct Dice {
  // The whole state of the generator. Copying a Dice would make two that repeat each other, which
  // is why the builders take it by reference.
  uint32_t s;
  // The multiplier is odd, so different indices give different seeds modulo 2^32; index -7, for
  // one, gives 12345.
  explicit Dice(int index) : s(2654435761u * static_cast<uint32_t>(index + 7) + 12345u) {}
  // A xorshift step, then the last three decimal digits as a fraction: the result runs from 0 to
  // 0.999 in steps of 0.001 and never reaches 1. The order and number of calls decide the scenery,
  // so an extra draw anywhere changes everything placed after it.
  float Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return static_cast<float>(s % 1000) / 1000.0f;
  }
  // Stops just short of hi: Range(6, 9) gives 6 to 8.997.
  float Range(float lo, float hi) { return lo + (hi - lo) * Next(); }
};

// Scenery stands clear of the own road and the cross street.
struct Clearance {
  // These lists are borrowed from the caller of BuildChapterScenery, so a Clearance must not
  // outlive that call.
  const std::vector<Vec3>& road;
  const std::vector<float>& crossRoads;
  const std::vector<KeepClear>& patches;
  // The radius is the room the prop itself needs and is added to each margin. A house with radius
  // 5 has to stand at least 14.5 from a cross street's line and 10.5 from the road's points;
  // standing exactly at the limit is allowed.
  bool Free(float x, float z, float radius) const {
    for (float cross : crossRoads)
      if (std::abs(z - cross) < 9.5f + radius) return false;  // a cross street and its kerbs
    // Measured to the listed points, not to the line between them, so the points must lie close
    // together for small props to be kept off the whole road. Height is ignored.
    for (const Vec3& p : road)
      if (std::hypot(p.x - x, p.z - z) < 5.5f + radius) return false;
    // A patch is given in the ground plane, so its at.y is compared with z.
    for (const KeepClear& k : patches)
      if (std::hypot(k.at.x - x, k.at.y - z) < k.radius + radius) return false;
    return true;
  }
};

// Gives a part its own origin on the ground, so the functions that build on it can work around (0,
// 0, 0) with their front towards -z; the yaw is in degrees.
GameObject* Prop(GameObject& look, const char* name, float x, float z, float yaw = 0) {
  GameObject* go = engine::CreateObject(name, &look.GetTransform());
  go->GetTransform().SetLocalPosition({x, 0, z});
  go->GetTransform().SetLocalRotation(engine::math::Euler({0, yaw, 0}));
  return go;
}

// Where these pick a pane's colour, the same night flag is also AddShape's last argument, so the
// two have to change together.
const Color kWindowDay{0.55f, 0.7f, 0.85f, 1}, kWindowNight{1.0f, 0.85f, 0.45f, 1};

// ---- town ----------------------------------------------------------------------------------------

void House(GameObject& at, Dice& d, bool night) {
  // Next() * 4 is at most 3.996, so the cast alone already gives an index from 0 to 3; the modulo
  // has to follow the number of colours if the list grows.
  const Color walls[] = {{0.98f, 0.85f, 0.7f, 1}, {0.75f, 0.85f, 0.98f, 1}, {0.98f, 0.72f, 0.72f, 1}, {0.85f, 0.95f, 0.8f, 1}};
  const Color roofs[] = {{0.75f, 0.32f, 0.26f, 1}, {0.45f, 0.3f, 0.25f, 1}, {0.35f, 0.42f, 0.55f, 1}};
  // These three draws come before the ones for the wall and roof colours; reordering them would
  // give every house another size.
  const float w = d.Range(6, 9), h = d.Range(4, 9), depth = d.Range(6, 9);
  AddShape(at, "House", Kind::Box, {0, h * 0.5f, 0}, {w, h, depth}, walls[static_cast<int>(d.Next() * 4) % 4]);
  AddShape(at, "Roof", Kind::Pyramid, {0, h + 1.4f, 0}, {w + 0.8f, 2.8f, depth + 0.8f}, roofs[static_cast<int>(d.Next() * 3) % 3]);
  // A storey needs 3 units of wall: a house 5 high gets one row of windows at 2, one 7 high a
  // second at 5. Heights stay below 9, so there are never three. The panes are 0.1 thick and
  // centred 0.05 in front of the wall, so their backs touch it without sharing its front face.
  for (int floor = 0; h > 3 + 3.0f * floor; ++floor)
    for (float x : {-w * 0.25f, w * 0.25f})
      AddShape(at, "Window", Kind::Box, {x, 2.0f + 3.0f * floor, -depth * 0.5f - 0.05f}, {1.2f, 1.2f, 0.1f},
               night ? kWindowNight : kWindowDay, night);
}

void Tree(GameObject& at, Dice& d) {
  const float h = d.Range(1.6f, 2.6f);
  AddShape(at, "Trunk", Kind::Cylinder, {0, h * 0.5f, 0}, {0.45f, h, 0.45f}, {0.45f, 0.3f, 0.2f, 1});
  AddShape(at, "Crown", Kind::Sphere, {0, h + 1.3f, 0}, Vec3(d.Range(2.4f, 3.2f)), {0.3f, 0.68f, 0.32f, 1});
}

void StreetLamp(GameObject& at, bool night) {
  AddShape(at, "LampPost", Kind::Cylinder, {0, 2.5f, 0}, {0.22f, 5, 0.22f}, {0.15f, 0.15f, 0.17f, 1});
  AddShape(at, "LampHead", Kind::Sphere, {0, 5.1f, 0}, Vec3(0.6f), night ? Color{1, 0.9f, 0.6f, 1} : Color{0.9f, 0.9f, 0.85f, 1}, night);
}

// Works through the four quarters around the junction, with qx and qz as the signs of x and z. In
// each, k steps the lots outwards: houses start at 15 to 18 from the middle for k = 0 and at 45 to
// 48 for k = 3.
void Town(GameObject& look, const Clearance& clear, Dice& d, bool night) {
  for (int qx : {-1, 1})
    for (int qz : {-1, 1})
      for (int k = 0; k < 4; ++k) {
        const float x = qx * (15 + 10 * k + d.Range(0, 3)), z = qz * d.Range(17, 48);
        // The yaw and the house's own draws are made only when the lot is free. A change to the
        // road or to a radius can therefore alter the props after it too, not just this one.
        if (clear.Free(x, z, 5)) House(*Prop(look, "HouseLot", x, z, d.Next() < 0.5f ? 0 : 90), d, night);
        const float tx = qx * d.Range(9, 13), tz = qz * (14 + 12 * k + d.Range(0, 4));
        if (clear.Free(tx, tz, 1.6f)) Tree(*Prop(look, "TreeLot", tx, tz), d);
      }
  // Street lamps along the cross street's pavements.
  for (float x : {-30.0f, -18.0f, 18.0f, 30.0f})
    for (float z : {-10.5f, 10.5f}) StreetLamp(*Prop(look, "StreetLamp", x, z), night);
}

// ---- countryside ---------------------------------------------------------------------------------

void Barn(GameObject& at, bool night) {
  const Color red{0.72f, 0.18f, 0.15f, 1}, trim{0.96f, 0.94f, 0.9f, 1};
  AddShape(at, "Barn", Kind::Box, {0, 3, 0}, {9, 6, 7}, red);
  AddShape(at, "BarnRoof", Kind::Pyramid, {0, 7.3f, 0}, {9.8f, 2.6f, 7.8f}, {0.3f, 0.28f, 0.28f, 1});
  AddShape(at, "BarnDoor", Kind::Box, {0, 1.8f, -3.55f}, {3.2f, 3.6f, 0.1f}, trim);
  AddShape(at, "BarnLoft", Kind::Box, {0, 5.0f, -3.55f}, {1.4f, 1.2f, 0.1f}, night ? kWindowNight : trim, night);
  AddShape(at, "Silo", Kind::Cylinder, {6.5f, 4.5f, 1}, {3, 9, 3}, {0.82f, 0.84f, 0.86f, 1});
  AddShape(at, "SiloTop", Kind::Sphere, {6.5f, 9, 1}, Vec3(3.0f), {0.7f, 0.72f, 0.75f, 1});
}

// Crops glow in the sun; at night they sink into the dark like the grass.
Color Dimmed(Color c, bool night) { return night ? Color{c.r * 0.4f, c.g * 0.45f, c.b * 0.4f, c.a} : c; }

// One crop is drawn for the whole field. With a depth of 22 the five rows lie at -8.8, -4.4, 0,
// 4.4 and 8.8, each 3.08 deep, so 1.32 of ground shows between them.
void Field(GameObject& look, float x, float z, float w, float depth, Dice& d, bool night) {
  const Color crops[] = {{0.93f, 0.8f, 0.35f, 1}, {0.55f, 0.75f, 0.3f, 1}, {0.62f, 0.48f, 0.3f, 1}};
  const Color crop = Dimmed(crops[static_cast<int>(d.Next() * 3) % 3], night);
  GameObject* field = Prop(look, "Field", x, z);
  for (int row = 0; row < 5; ++row) {
    const float rz = -depth * 0.5f + depth * (row + 0.5f) / 5;
    AddShape(*field, "FieldRow", Kind::Box, {0, 0.05f, rz}, {w, 0.1f, depth / 5 * 0.7f}, crop);
  }
}

// The ends may come in either order, as they do on the left side where x0 is -12 and x1 is -36:
// the middle is -24 and the length 24 either way.
void Fence(GameObject& look, float x0, float x1, float z) {
  GameObject* fence = Prop(look, "Fence", (x0 + x1) * 0.5f, z);
  const float len = std::abs(x1 - x0);
  AddShape(*fence, "Rail", Kind::Box, {0, 0.9f, 0}, {len, 0.15f, 0.12f}, {0.6f, 0.45f, 0.3f, 1});
  AddShape(*fence, "Rail", Kind::Box, {0, 0.45f, 0}, {len, 0.15f, 0.12f}, {0.6f, 0.45f, 0.3f, 1});
  for (float px = -len * 0.5f; px <= len * 0.5f; px += 2.5f)
    AddShape(*fence, "Post", Kind::Box, {px, 0.6f, 0}, {0.2f, 1.2f, 0.2f}, {0.5f, 0.36f, 0.24f, 1});
}

void Countryside(GameObject& look, const Clearance& clear, Dice& d, bool night) {
  for (int qx : {-1, 1})
    for (int qz : {-1, 1}) {
      const float fx = qx * (qx > 0 && qz > 0 ? 34.0f : 26.0f), fz = qz * 30.0f;  // the far right one makes room for the billboard
      if (clear.Free(fx, fz, 11)) Field(look, fx, fz, 26, 22, d, night);
      // Drawn in the near quarters as well, where no barn is built, so the numbers after it don't
      // depend on that test.
      const float bx = qx * d.Range(22, 30), bz = qz * d.Range(50, 58);
      if (qz > 0 && clear.Free(bx, bz, 8)) Barn(*Prop(look, "Farm", bx, bz, qx > 0 ? -15.0f : 15.0f), night);
      for (int k = 0; k < 3; ++k) {
        const float hx = qx * d.Range(12, 20), hz = qz * d.Range(14, 22);
        // The cylinder is laid on its side inside the yawed lot; its centre at 0.7 is half its
        // width of 1.4, so it rests on the ground.
        if (clear.Free(hx, hz, 1.2f))
          AddShape(*Prop(look, "HayBale", hx, hz, d.Range(0, 180)), "Bale", Kind::Cylinder, {0, 0.7f, 0}, {1.4f, 1.6f, 1.4f},
                   Dimmed({0.92f, 0.78f, 0.38f, 1}, night))
              ->GetTransform()
              .SetLocalRotation(engine::math::Euler({0, 0, 90}));
        const float tx = qx * d.Range(14, 50), tz = qz * d.Range(14, 60);
        if (clear.Free(tx, tz, 2)) Tree(*Prop(look, "TreeLot", tx, tz), d);
      }
      if (clear.Free(qx * 24.0f, qz * 12.0f, 10)) Fence(look, qx * 12.0f, qx * 36.0f, qz * 12.0f);
    }
}

// ---- coast ---------------------------------------------------------------------------------------

void Palm(GameObject& at, Dice& d) {
  // The lean is put on the parent of the trunk pieces and the fronds, so the whole palm tilts
  // about its foot.
  const float lean = d.Range(-12, 12);
  GameObject* trunk = engine::CreateObject("Palm", &at.GetTransform());
  trunk->GetTransform().SetLocalRotation(engine::math::Euler({0, 0, lean}));
  // Pieces 1.8 long are set 1.7 apart, so they overlap by 0.1 and the tapering trunk shows no
  // gaps. The top one ends at 6.9, just under the fronds at 7.
  for (int i = 0; i < 4; ++i)
    AddShape(*trunk, "PalmTrunk", Kind::Cylinder, {0, 0.9f + 1.7f * i, 0}, {0.5f - 0.05f * i, 1.8f, 0.5f - 0.05f * i},
             {0.62f, 0.48f, 0.32f, 1});
  for (int leaf = 0; leaf < 6; ++leaf) {
    GameObject* frond = AddShape(*trunk, "Frond", Kind::Box, {0, 7.0f, 0}, {0.9f, 0.12f, 4.0f}, {0.25f, 0.62f, 0.3f, 1});
    frond->GetTransform().SetLocalRotation(engine::math::Euler({18, leaf * 60.0f, 0}));
    // Replaces the position given to AddShape and has to come after the rotation, which it reads
    // back. The centre moves 1.8 along the turned frond, so a frond 4 long starts 0.2 behind the
    // trunk's axis and reaches 3.8 outwards.
    frond->GetTransform().SetLocalPosition(frond->GetTransform().LocalRotation() * Vec3(0, 0, 1.8f) + Vec3(0, 7.0f, 0));
  }
}

void BeachHut(GameObject& at, Dice& d, bool night) {
  const Color paints[] = {{0.35f, 0.7f, 0.95f, 1}, {0.98f, 0.55f, 0.6f, 1}, {0.98f, 0.85f, 0.35f, 1}, {0.55f, 0.85f, 0.6f, 1}};
  const Color paint = paints[static_cast<int>(d.Next() * 4) % 4];
  AddShape(at, "BeachHut", Kind::Box, {0, 1.6f, 0}, {3, 3.2f, 3}, paint);
  AddShape(at, "HutRoof", Kind::Pyramid, {0, 3.8f, 0}, {3.6f, 1.2f, 3.6f}, Color::White());
  AddShape(at, "HutDoor", Kind::Box, {0, 1.2f, -1.55f}, {1.1f, 2.2f, 0.1f}, night ? kWindowNight : Color::White(), night);
}

void Umbrella(GameObject& at, Dice& d) {
  const Color tops[] = {{0.95f, 0.3f, 0.3f, 1}, {0.2f, 0.6f, 0.95f, 1}, {0.98f, 0.8f, 0.2f, 1}};
  AddShape(at, "UmbrellaPole", Kind::Cylinder, {0, 1.2f, 0}, {0.12f, 2.4f, 0.12f}, Color::White());
  AddShape(at, "UmbrellaTop", Kind::Cone, {0, 2.6f, 0}, {3.0f, 0.8f, 3.0f}, tops[static_cast<int>(d.Next() * 3) % 3]);
}

void Lighthouse(GameObject& at) {
  // Five bands of 3 stack up to 15, where the lamp begins; it ends at 17, where the cap begins. A
  // change to the number or height of the bands has to move both. Odd bands are red, so the lowest
  // and the highest are white.
  for (int i = 0; i < 5; ++i)
    AddShape(at, "LighthouseBand", Kind::Cylinder, {0, 1.5f + 3.0f * i, 0}, {4.0f - 0.35f * i, 3.0f, 4.0f - 0.35f * i},
             i % 2 ? Color{0.9f, 0.2f, 0.18f, 1} : Color::White());
  AddShape(at, "LighthouseLamp", Kind::Cylinder, {0, 16.0f, 0}, {2.0f, 2.0f, 2.0f}, {1.0f, 0.92f, 0.55f, 1}, true);
  AddShape(at, "LighthouseCap", Kind::Cone, {0, 17.8f, 0}, {2.6f, 1.6f, 2.6f}, {0.9f, 0.2f, 0.18f, 1});
}

void Coast(GameObject& look, const Clearance& clear, Dice& d, bool night) {
  // The sea beyond the junction on both sides of the road's spit of sand, with a line of surf.
  const Color sea = night ? Color{0.08f, 0.16f, 0.3f, 1} : Color{0.22f, 0.58f, 0.82f, 1};
  for (int side : {-1, 1}) {
    // The sand runs out beside the road, however far the road bends to this side.
    float shore = 8;
    // Only road points past z = 36 count, as the sea starts at z = 40. If the road reaches x = 10
    // on the right, the shore there moves from 8 to 17.
    for (const Vec3& p : clear.road)
      if (p.z > 36) shore = std::max(shore, side * p.x + 7);
    // The outer edge stays at 140 whatever the shore is: with a shore of 17 the width is 123 and
    // the centre 78.5.
    const float width = 140 - shore, x = side * (shore + width * 0.5f);
    AddShape(look, "Sea", Kind::Box, {x, 0.03f, 95}, {width, 0.06f, 110}, sea);
    // Its top is at 0.08 against the sea's 0.06, so the surf shows where the two overlap.
    AddShape(look, "Surf", Kind::Box, {x, 0.05f, 40.5f}, {width, 0.06f, 1.2f}, {0.92f, 0.96f, 1.0f, 1});
  }
  // Stands at a fixed spot that is not put to Clearance. The palms and umbrellas below repeat its
  // position, -24 and 34, to keep 6 away, so all three places must change together.
  Lighthouse(*Prop(look, "LighthouseSite", -24, 34));
  for (int qx : {-1, 1})
    for (int qz : {-1, 1})
      for (int k = 0; k < 4; ++k) {
        const float px = qx * (10 + 9 * k + d.Range(0, 3)), pz = qz * d.Range(13, 36);
        if (clear.Free(px, pz, 2) && !(qx < 0 && qz > 0 && std::hypot(px + 24, pz - 34) < 6)) Palm(*Prop(look, "PalmLot", px, pz), d);
        const float hx = qx * (16 + 8 * k + d.Range(0, 2)), hz = qz * d.Range(16, 30);
        if (qz < 0 && clear.Free(hx, hz, 2.5f)) BeachHut(*Prop(look, "HutLot", hx, hz, qx > 0 ? -90.0f : 90.0f), d, night);
        // Unlike the other spots, uz has no qz: umbrellas are built only in the far quarters,
        // where it would be 1. The draw still takes place in each pass.
        const float ux = qx * d.Range(12, 40), uz = d.Range(18, 36);
        if (qz > 0 && k < 2 && clear.Free(ux, uz, 2) && std::hypot(ux + 24, uz - 34) > 6) Umbrella(*Prop(look, "UmbrellaLot", ux, uz), d);
      }
}

// ---- desert --------------------------------------------------------------------------------------

void Cactus(GameObject& at, Dice& d, bool night) {
  const Color green = Dimmed({0.3f, 0.62f, 0.35f, 1}, night);
  const float h = d.Range(2.6f, 4.2f);
  AddShape(at, "CactusStem", Kind::Capsule, {0, h * 0.5f, 0}, {0.9f, h, 0.9f}, green);
  for (float side : {-1.0f, 1.0f}) {
    // Each side goes without an arm in about three cases out of ten, so a cactus has none, one or
    // two. A skipped side doesn't draw a height either.
    if (d.Next() < 0.3f) continue;
    const float y = d.Range(h * 0.35f, h * 0.6f);
    // The arm is an elbow: a lying piece beside the stem and, farther out and 0.6 higher, an
    // upright one.
    AddShape(at, "CactusArm", Kind::Capsule, {side * 0.75f, y, 0}, {0.5f, 0.6f, 0.5f}, green)
        ->GetTransform()
        .SetLocalRotation(engine::math::Euler({0, 0, 90}));
    AddShape(at, "CactusArm", Kind::Capsule, {side * 1.05f, y + 0.6f, 0}, {0.5f, 1.3f, 0.5f}, green);
  }
}

// A flat-topped red rock standing out of the sand, in bands.
void Mesa(GameObject& at, Dice& d, bool night) {
  const float w = d.Range(10, 16), h = d.Range(6, 10);
  const Color rock = Dimmed({0.78f, 0.42f, 0.28f, 1}, night), band = Dimmed({0.88f, 0.58f, 0.38f, 1}, night);
  AddShape(at, "Mesa", Kind::Box, {0, h * 0.5f, 0}, {w, h, w * 0.7f}, rock);
  // 0.1 wider than the rock, so it stands out by 0.05 on each side and doesn't share its faces.
  AddShape(at, "MesaBand", Kind::Box, {0, h * 0.62f, 0}, {w + 0.1f, h * 0.12f, w * 0.7f + 0.1f}, band);
  AddShape(at, "MesaFoot", Kind::Pyramid, {0, 0.8f, 0}, {w + 3, 1.6f, w * 0.7f + 3}, band);
}

// A cube house of sun-baked clay with a flat roof and beams poking out under it.
void Adobe(GameObject& at, Dice& d, bool night) {
  const Color clays[] = {{0.9f, 0.72f, 0.52f, 1}, {0.95f, 0.8f, 0.62f, 1}, {0.85f, 0.62f, 0.45f, 1}};
  const float w = d.Range(5, 7), h = d.Range(3.2f, 4.5f);
  AddShape(at, "Adobe", Kind::Box, {0, h * 0.5f, 0}, {w, h, w}, clays[static_cast<int>(d.Next() * 3) % 3]);
  AddShape(at, "AdobeRoof", Kind::Box, {0, h + 0.2f, 0}, {w + 0.3f, 0.4f, w + 0.3f}, {0.8f, 0.6f, 0.42f, 1});
  // Laid along z, each beam is 0.7 long with its centre 0.3 before the wall: 0.65 sticks out and
  // 0.05 is sunk in.
  for (float x : {-w * 0.3f, 0.0f, w * 0.3f})
    AddShape(at, "Beam", Kind::Cylinder, {x, h - 0.5f, -w * 0.5f - 0.3f}, {0.25f, 0.7f, 0.25f}, {0.45f, 0.3f, 0.2f, 1})
        ->GetTransform()
        .SetLocalRotation(engine::math::Euler({90, 0, 0}));
  AddShape(at, "AdobeDoor", Kind::Box, {0, 1.1f, -w * 0.5f - 0.05f}, {1.1f, 2.2f, 0.1f}, {0.5f, 0.32f, 0.22f, 1});
  AddShape(at, "Window", Kind::Box, {w * 0.28f, h * 0.62f, -w * 0.5f - 0.05f}, {0.9f, 0.9f, 0.1f}, night ? kWindowNight : Color{0.3f, 0.25f, 0.22f, 1}, night);
}

void Desert(GameObject& look, const Clearance& clear, Dice& d, bool night) {
  // Dunes rolling off behind the junction, and the red rocks beyond them.
  const Color dune = Dimmed({0.95f, 0.82f, 0.56f, 1}, night);
  for (int k = 0; k < 6; ++k) {
    // Dunes alternate between left and right, starting on the left.
    const float x = (k % 2 ? 1 : -1) * d.Range(18, 60), z = d.Range(30, 90);
    // The sphere is centred on the ground, so only the upper 2 of its 4 units of height show. The
    // two size draws are made in the order written, since a braced list is evaluated from left to
    // right.
    if (clear.Free(x, z, 8)) AddShape(*Prop(look, "DuneLot", x, z), "Dune", Kind::Sphere, {0, 0, 0}, {d.Range(16, 26), 4.0f, d.Range(10, 16)}, dune);
  }
  for (float x : {-48.0f, 44.0f}) {
    const float z = d.Range(70, 100);
    if (clear.Free(x, z, 9)) Mesa(*Prop(look, "MesaLot", x, z), d, night);
  }
  for (int qx : {-1, 1})
    for (int qz : {-1, 1})
      for (int k = 0; k < 3; ++k) {
        const float hx = qx * (16 + 11 * k + d.Range(0, 3)), hz = qz * d.Range(17, 40);
        if (clear.Free(hx, hz, 4.5f)) Adobe(*Prop(look, "AdobeLot", hx, hz, d.Next() < 0.5f ? 0 : 90), d, night);
        for (int c = 0; c < 2; ++c) {
          // The upper limit grows with k: 9 to 12 for the first pass and 9 to 32 for the third, so
          // cacti gather near the road and thin out away from it.
          const float cx = qx * d.Range(9, 12 + 10 * k), cz = qz * d.Range(13, 50);
          if (clear.Free(cx, cz, 1.5f)) Cactus(*Prop(look, "CactusLot", cx, cz, d.Range(0, 180)), d, night);
        }
        const float rx = qx * d.Range(10, 30), rz = qz * d.Range(13, 30);
        if (clear.Free(rx, rz, 1)) AddShape(*Prop(look, "Rock", rx, rz), "Stone", Kind::Sphere, {0, 0.2f, 0}, {1.4f, 0.8f, 1.1f}, Dimmed({0.7f, 0.5f, 0.38f, 1}, night));
      }
}

// ---- snow ----------------------------------------------------------------------------------------

const Color kSnow{0.96f, 0.97f, 1.0f, 1};

void SnowPine(GameObject& at, Dice& d) {
  // One factor scales every size and height, so the tree keeps its proportions and its foot on the
  // ground.
  const float s = d.Range(0.8f, 1.3f);
  AddShape(at, "Trunk", Kind::Cylinder, {0, 0.6f * s, 0}, {0.45f * s, 1.2f * s, 0.45f * s}, {0.42f, 0.28f, 0.2f, 1});
  const Color needles{0.16f, 0.42f, 0.3f, 1};
  for (int tier = 0; tier < 3; ++tier) {
    const float y = (1.6f + 1.3f * tier) * s, w = (3.4f - 0.9f * tier) * s;
    AddShape(at, "PineTier", Kind::Cone, {0, y, 0}, {w, 1.9f * s, w}, needles);
    // Raised by 0.55 s, the snow's tip meets the tier's tip at 0.95 s above y. At the snow's lower
    // edge the green cone is about 0.42 w wide against 0.55 w of snow, so the snow covers it.
    AddShape(at, "PineSnow", Kind::Cone, {0, y + 0.55f * s, 0}, {w * 0.55f, 0.8f * s, w * 0.55f}, kSnow);
  }
}

void Snowman(GameObject& at) {
  AddShape(at, "SnowmanBase", Kind::Sphere, {0, 0.8f, 0}, Vec3(1.7f), kSnow);
  AddShape(at, "SnowmanBody", Kind::Sphere, {0, 2.0f, 0}, Vec3(1.25f), kSnow);
  AddShape(at, "SnowmanHead", Kind::Sphere, {0, 2.95f, 0}, Vec3(0.9f), kSnow);
  // Tipped by -90 degrees about x so that the cone points forward, to -z.
  AddShape(at, "Nose", Kind::Cone, {0, 2.95f, -0.55f}, {0.18f, 0.5f, 0.18f}, {1.0f, 0.5f, 0.1f, 1})
      ->GetTransform()
      .SetLocalRotation(engine::math::Euler({-90, 0, 0}));
  AddShape(at, "Hat", Kind::Cylinder, {0, 3.55f, 0}, {0.7f, 0.6f, 0.7f}, {0.12f, 0.12f, 0.14f, 1});
  AddShape(at, "Scarf", Kind::Cylinder, {0, 2.55f, 0}, {1.0f, 0.22f, 1.0f}, {0.9f, 0.2f, 0.2f, 1});
}

// A wooden chalet under a thick white roof, its windows lit at night.
void Chalet(GameObject& at, Dice& d, bool night) {
  const Color woods[] = {{0.62f, 0.38f, 0.22f, 1}, {0.72f, 0.46f, 0.28f, 1}, {0.55f, 0.32f, 0.24f, 1}};
  const float w = d.Range(6, 8), h = d.Range(3.5f, 5);
  AddShape(at, "Chalet", Kind::Box, {0, h * 0.5f, 0}, {w, h, w * 0.9f}, woods[static_cast<int>(d.Next() * 3) % 3]);
  AddShape(at, "ChaletRoof", Kind::Pyramid, {0, h + 1.5f, 0}, {w + 1.4f, 3.0f, w * 0.9f + 1.4f}, kSnow);
  // Starts 1.2 above the walls, hidden inside the roof, and ends at 3.2, just over the roof's peak
  // at 3.0.
  AddShape(at, "Chimney", Kind::Box, {w * 0.25f, h + 2.2f, 0}, {0.8f, 2.0f, 0.8f}, {0.55f, 0.5f, 0.5f, 1});
  for (float x : {-w * 0.25f, w * 0.25f})
    AddShape(at, "Window", Kind::Box, {x, h * 0.55f, -w * 0.45f - 0.05f}, {1.2f, 1.1f, 0.1f}, night ? kWindowNight : kWindowDay, night);
}

void Snow(GameObject& look, const Clearance& clear, Dice& d, bool night) {
  // White peaks far beyond the junction, where the road fades into the sky.
  const Color rock = night ? Color{0.32f, 0.36f, 0.46f, 1} : Color{0.55f, 0.6f, 0.7f, 1};
  for (int k = 0; k < 5; ++k) {
    // All four numbers are drawn before the test, so a peak that is dropped leaves the others as
    // they were. The centres lie about 40 apart, from -80 to 80.
    const float x = -80 + 40 * k + d.Range(-8, 8), z = d.Range(105, 120), h = d.Range(26, 40), w = d.Range(34, 46);
    if (!clear.Free(x, z, 6)) continue;
    GameObject* peak = Prop(look, "Peak", x, z);
    AddShape(*peak, "PeakRock", Kind::Cone, {0, h * 0.5f, 0}, {w, h, w}, rock);
    // The cap starts at 0.555 h, where the rock is 0.445 w wide; at 0.45 w it just covers the
    // rock. Changing one of these factors alone can let the rock come through or leave a ledge.
    AddShape(*peak, "PeakSnow", Kind::Cone, {0, h * 0.78f, 0}, {w * 0.45f, h * 0.45f, w * 0.45f}, kSnow);
  }
  for (int qx : {-1, 1})
    for (int qz : {-1, 1})
      for (int k = 0; k < 4; ++k) {
        const float hx = qx * (16 + 11 * k + d.Range(0, 3)), hz = qz * d.Range(18, 44);
        // Chalets take the first three passes only, but the spot is drawn in the fourth too.
        if (k < 3 && clear.Free(hx, hz, 5)) Chalet(*Prop(look, "ChaletLot", hx, hz, d.Next() < 0.5f ? 0 : 90), d, night);
        const float tx = qx * d.Range(9, 50), tz = qz * d.Range(13, 60);
        if (clear.Free(tx, tz, 1.8f)) SnowPine(*Prop(look, "SnowPineLot", tx, tz), d);
        const float sx = qx * d.Range(10, 14), sz = qz * (14 + 9 * k + d.Range(0, 2));
        // At most one snowman in each quarter, 23 to 25 from the middle in z.
        if (k == 1 && clear.Free(sx, sz, 1.2f)) Snowman(*Prop(look, "SnowmanLot", sx, sz, qx > 0 ? 200.0f : 160.0f));
      }
}

// ---- city at night -------------------------------------------------------------------------------

// A tower block: rows of windows, most of them lit, and a light on the roof.
void CityTower(GameObject& at, Dice& d, float height) {
  const Color walls[] = {{0.3f, 0.34f, 0.46f, 1}, {0.38f, 0.38f, 0.48f, 1}, {0.26f, 0.38f, 0.44f, 1}, {0.44f, 0.36f, 0.44f, 1}};
  const Color lit[] = {{1.0f, 0.85f, 0.45f, 1}, {0.7f, 0.9f, 1.0f, 1}};
  const float w = d.Range(7, 10);
  AddShape(at, "CityTower", Kind::Box, {0, height * 0.5f, 0}, {w, height, w}, walls[static_cast<int>(d.Next() * 4) % 4]);
  const Color window = lit[static_cast<int>(d.Next() * 2) % 2];
  // The windows face the camera (-z) and the road (either side).
  for (float y = 2.0f; y < height - 1.0f; y += 2.6f) {
    if (d.Next() < 0.2f) continue;  // a floor gone to bed
    AddShape(at, "WindowRow", Kind::Box, {0, y, -w * 0.5f - 0.05f}, {w * 0.8f, 1.0f, 0.1f}, window, true);
    AddShape(at, "WindowRow", Kind::Box, {w * 0.5f + 0.05f, y, 0}, {0.1f, 1.0f, w * 0.8f}, window, true);
    AddShape(at, "WindowRow", Kind::Box, {-w * 0.5f - 0.05f, y, 0}, {0.1f, 1.0f, w * 0.8f}, window, true);
  }
  AddShape(at, "RoofLight", Kind::Sphere, {0, height + 0.4f, 0}, Vec3(0.8f), {1.0f, 0.25f, 0.2f, 1}, true);
}

// A glowing shop sign at street level.
void Neon(GameObject& at, Dice& d) {
  const Color glows[] = {{1.0f, 0.3f, 0.7f, 1}, {0.3f, 0.95f, 1.0f, 1}, {0.7f, 1.0f, 0.3f, 1}, {1.0f, 0.65f, 0.2f, 1}};
  AddShape(at, "Shop", Kind::Box, {0, 2.0f, 0}, {6, 4, 5}, {0.18f, 0.18f, 0.24f, 1});
  AddShape(at, "ShopWindow", Kind::Box, {0, 1.4f, -2.55f}, {4.4f, 1.8f, 0.1f}, {0.95f, 0.9f, 0.7f, 1}, true);
  AddShape(at, "NeonSign", Kind::Box, {0, 3.4f, -2.6f}, {4.2f, 0.8f, 0.15f}, glows[static_cast<int>(d.Next() * 4) % 4], true);
}

void City(GameObject& look, const Clearance& clear, Dice& d) {
  // Towers stand back from the junction and grow taller the farther they are, so they frame it
  // and never hide the lights.
  for (int qx : {-1, 1})
    for (int qz : {-1, 1})
      for (int k = 0; k < 5; ++k) {
        const float x = qx * (15 + 9 * k + d.Range(0, 2)), z = qz * d.Range(18, 50);
        // The nearest towers on the camera's side are 8 to 16 high, the outermost ones beyond the
        // junction 34 to 42.
        const float height = (qz > 0 ? 14 : 8) + 5.0f * k + d.Range(0, 8);
        if (clear.Free(x, z, 6.5f)) CityTower(*Prop(look, "CityLot", x, z), d, height);
        const float sx = qx * d.Range(11, 14), sz = qz * (15 + 10 * k + d.Range(0, 2));
        // Their lit fronts face the camera.
        if (k < 2 && clear.Free(sx, sz, 3.5f)) Neon(*Prop(look, "NeonLot", sx, sz, qx * -20.0f), d);
      }
  // The lamps stand at fixed spots without a clearance test and are lit whatever the caller's
  // night flag says, as City isn't given it.
  for (float x : {-30.0f, -18.0f, 18.0f, 30.0f})
    for (float z : {-10.5f, 10.5f}) StreetLamp(*Prop(look, "StreetLamp", x, z), true);
}

}  // namespace

// The names are the keys that PaletteOf and BuildChapterScenery compare with; a new theme needs a
// branch in both, or it looks like the town. The list is made once and lives on, so the reference
// stays valid.
const std::vector<std::string>& ChapterThemes() {
  static const std::vector<std::string> themes = {"town", "countryside", "coast", "desert", "snow", "city"};
  return themes;
}

const std::string& ChapterTheme(int levelNumber) {
  // One look per stop of the world map after Home, ten levels each; past the map's last stop the
  // ten chapters come round again.
  static const std::string chapters[] = {"town", "countryside", "coast", "desert", "snow",
                                         "city", "town",        "snow",  "countryside", "city"};
  constexpr int kChapters = static_cast<int>(std::size(chapters));
  // Level 42 gives 4, "snow"; level 105 gives 10 % 10 = 0, "town" again. Negative levels count as
  // 0, which keeps the index from going below the array.
  return chapters[(std::max(levelNumber, 0) / 10) % kChapters];
}

bool NightChapter(const std::string& theme) { return theme == "city"; }

// The city is tested before night because it has a single palette for both. At night the town and
// the countryside share the last palette of that branch. The colours are filled in by position, so
// their order matters.
ChapterPalette PaletteOf(const std::string& theme, bool night) {
  const Color navy{0.04f, 0.06f, 0.16f, 1}, horizon{0.14f, 0.2f, 0.38f, 1};
  if (theme == "city") return {{0.05f, 0.05f, 0.16f, 1}, {0.32f, 0.22f, 0.42f, 1}, {0.2f, 0.21f, 0.25f, 1}, {0.16f, 0.13f, 0.24f, 1}};
  if (night) {
    // Night grass stays grass: a dark green, not the navy of the sky (which read as water).
    if (theme == "coast") return {navy, horizon, {0.26f, 0.24f, 0.2f, 1}, {0.12f, 0.15f, 0.24f, 1}};
    if (theme == "desert") return {navy, horizon, {0.36f, 0.29f, 0.22f, 1}, {0.14f, 0.14f, 0.22f, 1}};
    if (theme == "snow") return {navy, horizon, {0.52f, 0.58f, 0.7f, 1}, {0.2f, 0.24f, 0.36f, 1}};
    return {navy, horizon, {0.13f, 0.24f, 0.14f, 1}, {0.1f, 0.16f, 0.17f, 1}};
  }
  if (theme == "countryside")
    return {{0.45f, 0.62f, 0.9f, 1}, {1.0f, 0.88f, 0.7f, 1}, {0.66f, 0.8f, 0.4f, 1}, {0.66f, 0.8f, 0.4f, 1}};
  if (theme == "coast")
    return {{0.3f, 0.66f, 0.9f, 1}, {0.85f, 0.95f, 0.98f, 1}, {0.93f, 0.85f, 0.62f, 1}, {0.85f, 0.92f, 0.9f, 1}};
  if (theme == "desert")
    return {{0.4f, 0.62f, 0.92f, 1}, {1.0f, 0.86f, 0.62f, 1}, {0.92f, 0.76f, 0.5f, 1}, {0.98f, 0.86f, 0.66f, 1}};
  if (theme == "snow")
    return {{0.5f, 0.66f, 0.88f, 1}, {0.92f, 0.95f, 1.0f, 1}, {0.9f, 0.93f, 0.97f, 1}, {0.9f, 0.93f, 0.98f, 1}};
  return {{0.36f, 0.64f, 0.95f, 1}, {0.78f, 0.9f, 1.0f, 1}, {0.55f, 0.8f, 0.45f, 1}, {0.55f, 0.8f, 0.45f, 1}};
}

// The same index with the same theme, road and patches gives the same scenery again. The night
// flag has no effect on the city.
void BuildChapterScenery(GameObject& look, const std::string& theme, bool night, int index, const std::vector<Vec3>& ownRoad,
                         const std::vector<float>& crossRoads, const std::vector<KeepClear>& keepClear) {
  Dice dice(index);
  const Clearance clear{ownRoad, crossRoads, keepClear};
  if (theme == "countryside")
    Countryside(look, clear, dice, night);
  else if (theme == "coast")
    Coast(look, clear, dice, night);
  else if (theme == "desert")
    Desert(look, clear, dice, night);
  else if (theme == "snow")
    Snow(look, clear, dice, night);
  else if (theme == "city")
    City(look, clear, dice);
  else
    Town(look, clear, dice, night);
}

}  // namespace content
