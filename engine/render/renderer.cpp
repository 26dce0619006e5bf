// The frame's passes, in order: clear, the level's opaque shapes, the sky where it shows, blob
// shadows and blended shapes, particles, world labels, then the UI over everything.
#include "engine/render/renderer.h"

#include "engine/render/gpu.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "engine/app/window.h"
#include "engine/core/render_settings.h"
#include "engine/core/scene_parts.h"

namespace engine {

using namespace gfx;

namespace {

// Every live, active object of the active and persistent scenes.
template <class F>
void ForEachActiveObject(F&& visit) {
  Engine& engine = Engine::Current();
  // Objects of the active scene come before the persistent ones, so the lists and batches filled
  // through this walk keep that order.
  for (Scene* scene : {&engine.ActiveScene(), &engine.PersistentScene()})
    for (const auto& object : scene->Objects())
      if (!object->IsDoomed() && object->ActiveInHierarchy()) visit(*object);
}

// The six planes of a view's frustum (normals inward), for dropping shapes out of sight before
// the rasteriser transforms their vertices.
struct Frustum {
  Vec4 planes[6];
  explicit Frustum(const Mat4& viewProjection) {
    // glm stores columns, so after the transpose m[i] is row i of the matrix. A point is inside
    // when -w <= x, y, z <= w in clip space, which gives each plane as row 3 plus or minus another
    // row.
    const glm::mat4 m = glm::transpose(viewProjection);
    planes[0] = m[3] + m[0];
    planes[1] = m[3] - m[0];
    planes[2] = m[3] + m[1];
    planes[3] = m[3] - m[1];
    planes[4] = m[3] + m[2];
    planes[5] = m[3] - m[2];
    // Scaling all four parts by the normal's length turns dot(normal, point) + w into a distance
    // in world units, which MayShow compares with a radius.
    for (Vec4& p : planes) p /= glm::length(Vec3(p));
  }
  // Whether a unit mesh (within ±0.5 on each axis) under `model` may be seen.
  bool MayShow(const Mat4& model) const {
    const Vec3 center(model[3]);
    // The radius of a sphere round the box: for perpendicular axes, half its diagonal. A shape
    // scaled 2 by 3 by 6 gets 0.5 * sqrt(4 + 9 + 36) = 3.5.
    const float radius = 0.5f * std::sqrt(glm::dot(Vec3(model[0]), Vec3(model[0])) + glm::dot(Vec3(model[1]), Vec3(model[1])) +
                                          glm::dot(Vec3(model[2]), Vec3(model[2])));
    // A shape is dropped only when its sphere lies wholly behind one plane. One just past a corner
    // of the frustum can still pass, which costs a draw but loses nothing visible.
    for (const Vec4& p : planes)
      if (glm::dot(Vec3(p), center) + p.w < -radius) return false;
    return true;
  }
};

View CameraView(const Camera& camera, float aspect) {
  const Transform& t = camera.GetTransform();
  return MakeView(t.Position(), t.Rotation(), camera.FieldOfViewAt(aspect), aspect, camera.nearClip, camera.farClip);
}

// Particles are worked out from the effect's age alone, so nothing is kept between frames.
void EmitParticles(Renderer::Gpu& gpu, const ParticleSystem& system, const View& view) {
  const float t = system.Elapsed();
  const Vec3 origin = system.GetTransform().Position();
  // Fixed for the length of one play, so every frame works out the same particles again, while the
  // next play gets another seed. The unsigned arithmetic may wrap without harm.
  const uint32_t seed = static_cast<uint32_t>(system.PlayCount()) * 7919u + static_cast<uint32_t>(system.kind) * 104729u;
  auto billboard = [&](Vec3 center, float size, const Color& color, bool round) {
    const Vec3 r = view.right * size * 0.5f, u = view.up * size * 0.5f;
    const Vec3 corners[4] = {center - r - u, center + r - u, center + r + u, center - r + u};
    const Vec2 uvs[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    // The last vector is mode, half width, half height and corner radius, as in the UI's
    // ShapeQuad. The uvs run from -1 to 1 to match the half sizes of 1, and mode 2 cuts a disc.
    gpu.PushQuad(corners, uvs, color, {round ? 2.0f : 0.0f, 1, 1, 0});
  };
  // Channels stay below the stride of 31, so no two pairs of particle and channel in an effect
  // feed the hash the same number.
  auto random = [&](int i, int channel) { return Hash(seed + static_cast<uint32_t>(i) * 31u + static_cast<uint32_t>(channel)); };
  switch (system.kind) {
    case ParticleSystem::Kind::Confetti: {
      static const Color kPalette[] = {{1, 0.25f, 0.3f, 1}, {1, 0.85f, 0.2f, 1}, {0.3f, 0.8f, 1, 1},
                                       {0.4f, 1, 0.45f, 1}, {0.9f, 0.4f, 1, 1},  {1, 0.6f, 0.2f, 1}};
      for (int i = 0; i < 120; ++i) {
        const Vec3 velocity((random(i, 0) - 0.5f) * 9, 6 + random(i, 1) * 7, (random(i, 2) - 0.5f) * 9);
        // Drag makes the throw level off: t / (1 + 1.5t) is 0.5 at two seconds and never reaches
        // 2/3, so the falling term below wins in the end.
        const float drag = 1.0f / (1.0f + t * 1.5f);
        Vec3 p = origin + velocity * t * drag + Vec3(0, -2.5f * t * t, 0);
        p.x += std::sin(t * 6 + static_cast<float>(i)) * 0.3f;
        billboard(p, 0.18f + random(i, 3) * 0.14f, kPalette[i % 6], false);
      }
      break;
    }
    case ParticleSystem::Kind::Smoke: {
      constexpr float kLife = 1.4f;
      for (int i = 0; i < 14; ++i) {
        // The 14 puffs are spaced 1.4 / 14 = 0.1 seconds apart and each starts again from the
        // origin after 1.4 seconds, so the smoke goes on for as long as the system plays.
        const float age = std::fmod(t + kLife * static_cast<float>(i) / 14, kLife);
        // An age above t means a puff born before the effect began. At t = 0.25, puff 5 has age
        // 0.75 and is skipped, while puff 12 has wrapped round to 0.05 and shows.
        if (age > t) continue;
        const float k = age / kLife;
        const Vec3 p = origin + Vec3((random(i, 0) - 0.5f) * 0.8f, 2.0f * k, (random(i, 1) - 0.5f) * 0.8f);
        Color c = system.color;
        c.a *= 0.7f * (1 - k);
        billboard(p, 0.5f + 1.1f * k, c, true);
      }
      break;
    }
    case ParticleSystem::Kind::Emoji: {
      // Opaque for the first half second, then fading to nothing at 1.5 seconds; the eyes below
      // take the same alpha.
      Color face{1, 0.85f, 0.2f, std::clamp(1.5f - t, 0.0f, 1.0f)};
      const Vec3 p = origin + Vec3(0, 0.8f * t, 0);
      billboard(p, 1.2f, face, true);
      Color eye{0.2f, 0.12f, 0.05f, face.a};
      // The eyes are pushed after the face to blend over it, and are offset along the view's own
      // axes so that they keep their place on it from any camera angle.
      billboard(p + view.right * -0.2f + view.up * 0.15f, 0.18f, eye, true);
      billboard(p + view.right * 0.2f + view.up * 0.15f, 0.18f, eye, true);
      break;
    }
    default: {
      const Color color = system.kind == ParticleSystem::Kind::CoinBurst     ? Color{1, 0.85f, 0.2f, 1}
                          : system.kind == ParticleSystem::Kind::GadgetBurst ? Color{0.35f, 0.7f, 1, 1}
                                                                             : system.color;
      constexpr float kLife = 0.9f;
      // Past its life the factor 1 - t / kLife would turn negative and give negative alpha.
      if (t > kLife) break;
      for (int i = 0; i < 28; ++i) {
        const float yaw = random(i, 0) * 2 * kPi, pitch = random(i, 1) * kPi * 0.5f;
        const Vec3 direction(std::cos(yaw) * std::cos(pitch), std::sin(pitch), std::sin(yaw) * std::cos(pitch));
        const float speed = 4 + random(i, 2) * 4;
        const Vec3 p = origin + direction * speed * t + Vec3(0, -4.5f * t * t, 0);
        Color c = color;
        c.a *= 1 - t / kLife;
        billboard(p, 0.3f * (1 - t / kLife) + 0.05f, c, true);
      }
    }
  }
}

void EmitLabel(Renderer::Gpu& gpu, const WorldLabel& label, const View& view) {
  if (!gpu.glyphs.ready || label.text.empty()) return;
  const Transform& t = label.GetTransform();
  const Vec3 scale = t.LossyScale();
  // World units per pixel of the baked font, since the glyph boxes from LayoutText are scaled by
  // it. The larger of the x and y scales counts, without its sign, so a mirrored label still reads
  // the right way.
  const float size = label.height * std::max({std::abs(scale.x), std::abs(scale.y)}) / kFontBakePixels;
  if (size <= 0) return;
  const Vec3 center = t.Position();
  const Vec3 right = view.right * size, up = view.up * size;
  const Color outline{0, 0, 0, 0.6f * label.color.a};
  // The first pass is a dark copy three font pixels to the right and down, the second the text
  // itself; the order puts the text on top.
  for (int pass = 0; pass < 2; ++pass) {
    const Color color = pass == 0 ? outline : label.color;
    const Vec3 offset = pass == 0 ? (right - up) * 3.0f : Vec3(0.0f);
    gpu.LayoutText(label.text, 0.5f, [&](float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
      const Vec3 base = center + offset;
      const Vec3 corners[4] = {base + right * x0 + up * y0, base + right * x1 + up * y0, base + right * x1 + up * y1,
                               base + right * x0 + up * y1};
      const Vec2 uvs[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
      gpu.PushQuad(corners, uvs, color, {3, 0, 0, 0});
    });
  }
}

// Clip-space height below which the sky cannot show: the ground as far out as the fog ends.
// Nearer, the ground covers the picture; farther, everything is the fog colour the frame was
// cleared to. Without fog the sky fills the whole screen behind the shapes.
float SkyBottom(const View& view) {
  const Vec3 flat(view.forward.x, 0, view.forward.z);
  // Looking almost straight up or down leaves no heading to normalise, so the sky takes the whole
  // screen, as it does without fog.
  if (!RenderSettings::Fog() || glm::length(flat) < 1e-3f) return -1;
  const float reach = RenderSettings::FogEnd();
  const Vec3 ahead = glm::normalize(flat) * reach;
  const Vec3 side = glm::normalize(Vec3(view.right.x, 0, view.right.z)) * reach;
  const Vec3 ground(view.position.x, 0, view.position.z);
  float lowest = 1;
  // Both far corners are tried because a rolled camera tilts the ground's edge; the lower one
  // decides.
  for (const Vec3& p : {ground + ahead - side, ground + ahead + side}) {
    const Vec4 clip = view.viewProjection * Vec4(p, 1);
    // A point at or behind the camera plane has no usable projection, so the division is avoided
    // and the whole screen is taken.
    if (clip.w <= 0) return -1;
    lowest = std::min(lowest, clip.y / clip.w);
  }
  // The small margin overlaps the sky with the ground's edge: a lowest point of 0.2 gives a bottom
  // of 0.17.
  return std::clamp(lowest - 0.03f, -1.0f, 1.0f);
}

// The sky fills only what the opaque shapes left empty above its bottom (the depth test spares
// the rest); without a sky material the camera's background colour stays.
void DrawSky(Renderer::Gpu& gpu, const View& view) {
  const std::shared_ptr<Material>& sky = RenderSettings::Skybox();
  if (!sky) return;
  const float bottom = SkyBottom(view);
  if (bottom >= 1) return;
  // Under a folded dim the sky's colours are dimmed: its gradient mixes them linearly.
  const Vec3 top = UnderDim(Rgb(sky->GetColor("_SkyTint")), gpu.tint);
  const Vec3 horizon = UnderDim(Rgb(sky->GetColor("_GroundColor")), gpu.tint);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glUseProgram(gpu.skyProgram);
  glUniform3fv(glGetUniformLocation(gpu.skyProgram, "uTop"), 1, glm::value_ptr(top));
  glUniform3fv(glGetUniformLocation(gpu.skyProgram, "uHorizon"), 1, glm::value_ptr(horizon));
  glUniform1f(glGetUniformLocation(gpu.skyProgram, "uBottom"), bottom);
  glBindVertexArray(gpu.emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  gpu.stats->drawCalls++;
  gpu.stats->triangles += 2;
}

// Everything the world's picture is drawn from this frame: the window, the view, the light, fog
// and sky, and every shape; the same key, the same picture. Empty while effects are in flight
// or labels float (they move on their own), so such a world is never kept.
std::vector<float> WorldKey(const Renderer::Gpu& gpu, const View& view, const Color& background,
                            const std::vector<ShapeInstance>& shadows, bool effects) {
  std::vector<float> key;
  if (effects) return key;
  auto add = [&key](const float* values, size_t count) { key.insert(key.end(), values, values + count); };
  auto color = [&](const Color& c) { key.insert(key.end(), {c.r, c.g, c.b, c.a}); };
  key.insert(key.end(), {static_cast<float>(gpu.width), static_cast<float>(gpu.height)});
  add(glm::value_ptr(view.viewProjection), 16);
  add(glm::value_ptr(view.position), 3);
  color(background);
  add(glm::value_ptr(gpu.dim), 4);
  color(RenderSettings::FogColor());
  color(RenderSettings::AmbientLight());
  key.insert(key.end(), {RenderSettings::FogStart(), RenderSettings::FogEnd(), RenderSettings::Fog() ? 1.0f : 0.0f});
  if (const std::shared_ptr<Material>& sky = RenderSettings::Skybox()) {
    color(sky->GetColor("_SkyTint"));
    color(sky->GetColor("_GroundColor"));
  }
  auto batch = [&](const std::vector<ShapeInstance>& instances) {
    key.push_back(static_cast<float>(instances.size()));
    add(reinterpret_cast<const float*>(instances.data()), instances.size() * (sizeof(ShapeInstance) / sizeof(float)));
  };
  for (int k = 0; k < kShapeKinds; ++k) {
    batch(gpu.opaque[k]);
    batch(gpu.mirrored[k]);
    batch(gpu.transparent[k]);
  }
  batch(shadows);
  return key;
}

}  // namespace

Renderer::Renderer(const Window& window) : window_(window), gpu_(std::make_unique<Gpu>()) {
  // Gpu keeps a pointer into this object. It stays valid because a Renderer cannot be copied and
  // Render resets stats_ in place.
  gpu_->stats = &stats_;
  gpu_->Build();
}

Renderer::~Renderer() { gpu_->Release(); }

void Renderer::Render() {
  Gpu& gpu = *gpu_;
  stats_ = {};
  gpu.frame++;
  gpu.FreeBuiltModels();
  window_.DrawableSize(gpu.width, gpu.height);
  if (gpu.width <= 0 || gpu.height <= 0) return;
  // The UI first: it tells whether a panel hides the world, and it draws the pictures it shows
  // and its cached parts.
  RecordUi(gpu, gpu.width, gpu.height);
  ReleasePictureSamples(gpu);
  const UiFrame& ui = gpu.ui;
  // A dim over the whole window (a result screen's) is folded into the colours of the world and
  // of the UI under it: the same picture, without blending a layer over every pixel.
  gpu.dim = Vec4(0.0f);
  gpu.dimAt = ui.hidesWorld ? kNoDim : FindWorldDim(ui, gpu.dim);
  glViewport(0, 0, gpu.width, gpu.height);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  const Color fogColor = RenderSettings::FogColor();
  // Under a sky with fog, whatever lies past the ground's end is as far as the fog goes.
  const bool foggedSky = RenderSettings::Skybox() && RenderSettings::Fog();
  const Color background = Camera::Main() && !foggedSky ? Camera::Main()->backgroundColor : fogColor;
  const Vec3 cleared = UnderDim(Rgb(background), gpu.dim);
  glClearColor(cleared.r, cleared.g, cleared.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_CULL_FACE);

  // Behind a panel that hides the world, the world stays as it was when the panel came up; a
  // world that stands still is drawn once and kept. The still holds the start of the UI that
  // stood still over it too (a dim, a panel), and stands for it while the UI starts alike.
  const bool hidden = ui.hidesWorld;
  const bool stillUiShows = gpu.stillValid && CommonStart(ui, gpu.stillUi, gpu.stillShows) == gpu.stillShows;
  bool fromStill = false, keep = false;
  std::vector<float> world;
  const Camera* camera = Camera::Main();
  if (camera && hidden && stillUiShows && gpu.stillHole == ui.hole && gpu.ShowStill()) {
    fromStill = true;
  } else if (camera) {
    const View view = CameraView(*camera, static_cast<float>(gpu.width) / static_cast<float>(gpu.height));
    std::vector<const ParticleSystem*> particles;
    std::vector<const WorldLabel*> labels;
    std::vector<ShapeInstance> shadows;
    const Frustum frustum(view.viewProjection);
    ForEachActiveObject([&](const GameObject& object) {
      for (const auto& c : object.Components()) {
        if (!c->Enabled()) continue;
        if (auto* shape = dynamic_cast<const ShapeRenderer*>(c.get())) {
          const Mat4 model = glm::scale(object.GetTransform().LocalToWorld(), shape->size);
          if (Collapsed(model) || !frustum.MayShow(model)) continue;
          const Color color = ShapeColor(*shape);
          if (color.a <= 0) continue;
          // A mirrored shape turns its faces inside out; it is drawn with the winding flipped.
          // A beam's light fades across it, so it is always blended.
          const bool blended = color.a < 1 || shape->kind == ShapeRenderer::Kind::Beam;
          auto& batch = blended ? gpu.transparent : glm::determinant(glm::mat3(model)) < 0 ? gpu.mirrored : gpu.opaque;
          batch[static_cast<int>(shape->kind)].push_back(MakeInstance(model, color, shape->emissive));
          batch[static_cast<int>(shape->kind)].back().rank = static_cast<float>(stats_.shapes);  // its place in the scene
          stats_.shapes++;
          if (shape->castsBlobShadow) {
            // The shape's footprint, flattened onto the road and a little wider.
            auto flat = [](Vec4 axis) { return Vec4(axis.x * 1.2f, 0, axis.z * 1.2f, 0); };
            const Vec3 at = object.GetTransform().Position();
            const Mat4 disc(flat(model[0]), Vec4(0, 0.001f, 0, 0), flat(model[2]), Vec4(at.x, kShadowHeight, at.z, 1));
            if (!Collapsed(disc)) shadows.push_back(MakeInstance(disc, {0, 0, 0, 0.28f}, true));
          }
        } else if (auto* system = dynamic_cast<const ParticleSystem*>(c.get())) {
          if (system->IsPlaying()) particles.push_back(system);
        } else if (auto* label = dynamic_cast<const WorldLabel*>(c.get())) {
          labels.push_back(label);
        }
      }
    });

    world = WorldKey(gpu, view, background, shadows, !particles.empty() || !labels.empty());
    if (!hidden && world != gpu.stillWorld) gpu.stillValid = false;
    // The still stands for this very world: its shapes (and blob shadows) are not drawn.
    if (!world.empty() && world == gpu.stillWorld && stillUiShows && gpu.stillHole == ui.hole && gpu.ShowStill()) {
      fromStill = true;
      stats_.shapes = 0;
      shadows.clear();
      for (int k = 0; k < kShapeKinds; ++k) {
        gpu.opaque[k].clear();
        gpu.mirrored[k].clear();
        gpu.transparent[k].clear();
      }
    }
    // Kept once it stands still (or is hidden) with no effect in flight.
    keep = !fromStill && !world.empty() && (hidden || world == gpu.lastWorld);
    // Under a panel that hides or covers it, the world is drawn only round the panel.
    if (!fromStill) MaskHole(gpu);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    gpu.tint = gpu.dim;
    UseShapeProgram(gpu, view, Vec4(view.forward, -glm::dot(view.forward, view.position)),
                    glm::normalize(Vec3(-0.45f, 1.0f, -0.35f)), Rgb(RenderSettings::AmbientLight()), Rgb(fogColor),
                    Vec3(RenderSettings::FogStart(), RenderSettings::FogEnd(), RenderSettings::Fog() ? 1.0f : 0.0f));
    // Opaque shapes replace what they cover.
    glDisable(GL_BLEND);
    gpu.DrawOpaque(gpu.opaque, gpu.mirrored, view);
    if (!fromStill) DrawSky(gpu, view);

    glUseProgram(gpu.shapeProgram);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    gpu.opaque[static_cast<int>(ShapeRenderer::Kind::Disc)].swap(shadows);
    gpu.DrawShapes(gpu.opaque);
    gpu.DrawShapes(gpu.transparent);

    for (const ParticleSystem* system : particles) EmitParticles(gpu, *system, view);
    gpu.DrawQuads(view.viewProjection);
    glDisable(GL_DEPTH_TEST);
    for (const WorldLabel* label : labels) EmitLabel(gpu, *label, view);
    gpu.DrawQuads(view.viewProjection);
    glDepthMask(GL_TRUE);
    gpu.tint = Vec4(0.0f);
  }
  if (!world.empty()) gpu.lastWorld = world;
  stats_.worldFromStill = fromStill;

  // The UI over the world: what the still holds of it is not drawn again. The start of the UI
  // that is drawn as last frame goes into the still with the world; a still that holds less of
  // it than stands still now is taken again, once.
  // Behind a hiding panel the still holds the world alone, so that it stays as it was whatever
  // the UI over it does.
  const size_t shown = fromStill ? gpu.stillShows : 0;
  const size_t standing = !hidden && (keep || fromStill) ? CommonStart(ui, gpu.lastUi, ui.quads.size()) : 0;
  if (keep || (fromStill && standing > shown)) {
    PaintUi(gpu, shown, standing);
    if (gpu.TakeStill()) {
      if (keep) {
        gpu.stillWorld = std::move(world);
        gpu.stillHole = ui.hole;
      }
      gpu.stillUi = ui;
      gpu.stillShows = standing;
    }
    PaintUi(gpu, standing, ui.quads.size());
  } else {
    PaintUi(gpu, shown, ui.quads.size());
  }
  stats_.uiFromStill = fromStill ? shown : 0;
  stats_.dimFolded = gpu.dimAt != kNoDim;
  std::swap(gpu.lastUi, gpu.ui);
  glBindVertexArray(0);
}

bool Renderer::SavePng(const std::filesystem::path& path) const {
  int width = 0, height = 0;
  window_.DrawableSize(width, height);
  if (width <= 0 || height <= 0) return false;
  const size_t row = static_cast<size_t>(width) * 4;
  std::vector<unsigned char> pixels(row * static_cast<size_t>(height));
  // Rows are packed without padding, to match the buffer's size of width * 4 bytes a row.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // GL rows run bottom-up; the image file wants them top-down, and opaque.
  std::vector<unsigned char> flipped(pixels.size());
  // With a height of 3, output row 0 takes source row 2 and output row 2 takes source row 0.
  for (int y = 0; y < height; ++y)
    std::copy_n(pixels.begin() + static_cast<long>(row) * (height - 1 - y), row,
                flipped.begin() + static_cast<long>(row) * y);
  for (size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;
  return stbi_write_png(path.string().c_str(), width, height, 4, flipped.data(), static_cast<int>(row)) != 0;
}

}  // namespace engine
