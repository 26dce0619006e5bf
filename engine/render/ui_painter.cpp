// The UI painter: walks the canvases bottom to top and records their images (shapes, icons,
// fills, car pictures) and texts through the letterbox, clipped by their masks, tinted by the
// look of the widgets they belong to; then draws what it recorded over the frame. What a mask
// shows (the shop's list of cards) and a panel that hides the world are drawn from a cached
// picture while they draw the same quads.
#include "engine/render/gpu.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/app/window.h"
#include "engine/ui/ui.h"

namespace engine {

using namespace gfx;

namespace {

template <class T>
T* EnabledComponent(const GameObject& object) {
  for (const auto& c : object.Components())
    if (auto* t = dynamic_cast<T*>(c.get()); t && t->Enabled()) return t;
  return nullptr;
}

using Rect = RectTransform::Rect;

Rect Intersect(const Rect& a, const Rect& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

Color Tinted(Color c, const Color& tint) { return {c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a}; }

class UiPainter {
  // Where a part being recorded begins: in the segments, runs and quads.
  struct Group {
    size_t segments, runs, quads;
  };

 public:
  UiPainter(Renderer::Gpu& gpu, int width, int height) : gpu_(gpu), width_(width), height_(height) {
    box_ = FitCanvas(Vec2(width, height));
    // Canvas units (origin bottom-left) to clip space through the letterbox.
    const float sx = box_.scale * 2 / static_cast<float>(width), sy = box_.scale * 2 / static_cast<float>(height);
    const float bottom = static_cast<float>(height) - box_.offset.y - kCanvasSize.y * box_.scale;
    transform_ = Mat4(1.0f);
    transform_[0][0] = sx;
    transform_[1][1] = sy;
    transform_[3][0] = box_.offset.x * 2 / static_cast<float>(width) - 1;
    transform_[3][1] = bottom * 2 / static_cast<float>(height) - 1;
  }

  void Record() {
    UiFrame& ui = gpu_.ui;
    ui.quads.clear();
    ui.runs.clear();
    ui.segments.clear();
    ui.hidesWorld = false;
    ui.hole.reset();
    ui.width = width_;
    ui.height = height_;
    ui.transform = transform_;
    gpu_.quads.clear();
    gpu_.quadRuns.clear();
    gpu_.runFloor = 0;
    UISystem* system = UISystem::Current();
    if (system)
      for (Canvas* canvas : system->SortedCanvases()) {
        tints_.clear();
        CollectTints(canvas->GetGameObject());
        const UIFrame root = UIFrame::Root(*canvas);
        Walk(canvas->GetGameObject(), root, root.CanvasRect(), false, Color::White());
      }
    Flush();
    ui.quads.swap(gpu_.quads);
    ui.runs.swap(gpu_.quadRuns);
    ui.segments.swap(segments_);
    ui.pictureVersion = gpu_.pictureVersion;
    gpu_.quads.clear();
    gpu_.quadRuns.clear();
    gpu_.runFloor = 0;
    ForgetUnusedCaches();
  }

 private:
  void CollectTints(const GameObject& object) {
    if (!object.ActiveSelf()) return;
    for (const auto& c : object.Components())
      // A widget that cannot be used dims its whole subtree instead (see Walk).
      if (auto* s = dynamic_cast<Selectable*>(c.get()); s && s->targetGraphic && s->interactable)
        tints_[s->targetGraphic.Get()] = s->StateColor();
    for (Transform* child : object.GetTransform().Children()) CollectTints(child->GetGameObject());
  }

  // `dim` tints everything under a pressable widget that is not interactable (its disabled colour), so a
  // locked button reads as locked with its label and icon, not just its background.
  void Walk(const GameObject& object, const UIFrame& frame, Rect clip, bool clipped, Color dim) {
    if (!object.ActiveSelf() || object.IsDoomed()) return;
    if (frame.scale.x == 0 || frame.scale.y == 0) return;
    SetClip(clipped ? std::optional<Rect>(clip) : std::nullopt);
    // A display-only widget (a progress track with no graphic to press) keeps its look.
    if (const Selectable* s = EnabledComponent<Selectable>(object); s && !s->interactable && s->targetGraphic)
      dim = Tinted(dim, s->disabledColor);
    const Rect rect = frame.CanvasRect();
    const bool mask = EnabledComponent<RectMask2D>(object) != nullptr;
    // A part cached as a whole: what a mask shows (the shop's cards), or a panel that hides the
    // world with all it holds. A part inside another is the outer one's.
    const Image* hiding = EnabledComponent<Image>(object);
    const bool fullSize = std::abs(frame.scale.x) >= 0.999f && std::abs(frame.scale.y) >= 0.999f;
    const bool panel = hiding && hiding->hidesWorld && fullSize;
    const bool part = !group_ && (panel || (mask && !object.GetTransform().Children().empty()));
    if (part && panel) BeginPart();
    for (const auto& c : object.Components()) {
      auto* graphic = dynamic_cast<Graphic*>(c.get());
      if (!graphic || !graphic->Enabled()) continue;
      Color color = Tinted(graphic->color, dim);
      if (auto it = tints_.find(graphic); it != tints_.end()) color = Tinted(color, it->second);
      if (color.a <= 0) continue;
      if (auto* image = dynamic_cast<Image*>(graphic)) {
        const bool hides = image->hidesWorld && fullSize && !gpu_.ui.hidesWorld;
        const bool covers = image->coversWorld && fullSize && !gpu_.ui.hidesWorld && !gpu_.ui.hole;
        if (hides) {
          gpu_.ui.hidesWorld = true;
          gpu_.ui.hole.reset();
        }
        if (hides || covers) {
          // A panel all but opaque, plain or rounded: the world under it does not show.
          const std::string sprite = image->sprite ? image->sprite->name : std::string();
          const bool shape = !image->sprite || (!image->sprite->model && (sprite.empty() || sprite == "RoundedPanel"));
          if (shape && image->type != Image::Type::Filled && color.a >= 0.97f && rect.width > 0 && rect.height > 0)
            gpu_.ui.hole = Hole(rect, sprite.empty() ? 0.0f : std::min(48.0f, std::min(rect.width, rect.height) * 0.3f));
        }
        DrawImage(*image, rect, color);
      }
      else if (auto* text = dynamic_cast<Text*>(graphic)) DrawText(*text, rect, frame.scale, color);
    }
    if (mask) {
      clip = clipped ? Intersect(clip, rect) : rect;
      clipped = true;
    }
    if (part && !panel) BeginPart();
    for (Transform* child : object.GetTransform().Children()) {
      const GameObject& go = child->GetGameObject();
      Walk(go, frame.Child(go), clip, clipped, dim);
    }
    if (part) EndPart(object);
  }

  // ---- recording: segments of one scissor, and the cached parts ----

  // The pixels a rect covers whole, less corners of `radius`.
  UiHole Hole(const Rect& r, float radius) const {
    const float bottom = static_cast<float>(height_) - box_.offset.y - kCanvasSize.y * box_.scale;
    auto pixels = [&](float x0, float y0, float x1, float y1) {
      const GLint px0 = static_cast<GLint>(std::ceil(box_.offset.x + x0 * box_.scale));
      const GLint py0 = static_cast<GLint>(std::ceil(bottom + y0 * box_.scale));
      const GLint px1 = static_cast<GLint>(std::floor(box_.offset.x + x1 * box_.scale));
      const GLint py1 = static_cast<GLint>(std::floor(bottom + y1 * box_.scale));
      return std::array<GLint, 4>{px0, py0, std::max(0, px1 - px0), std::max(0, py1 - py0)};
    };
    return {pixels(r.x, r.y + radius, r.x + r.width, r.y + r.height - radius),
            pixels(r.x + radius, r.y, r.x + r.width - radius, r.y + r.height)};
  }

  UiSegment Scissor(const std::optional<Rect>& clip) const {
    UiSegment s;
    if (!clip) return s;
    const float bottom = static_cast<float>(height_) - box_.offset.y - kCanvasSize.y * box_.scale;
    s.clipped = true;
    s.x = static_cast<GLint>(box_.offset.x + clip->x * box_.scale);
    s.y = static_cast<GLint>(bottom + clip->y * box_.scale);
    s.width = static_cast<GLsizei>(std::ceil(clip->width * box_.scale));
    s.height = static_cast<GLsizei>(std::ceil(clip->height * box_.scale));
    return s;
  }

  // Closes the segment under the current scissor; the next quad starts a run of its own.
  void Flush() {
    if (gpu_.quadRuns.size() > segmentStart_) {
      UiSegment s = Scissor(clip_);
      s.firstRun = segmentStart_;
      s.endRun = gpu_.quadRuns.size();
      segments_.push_back(s);
    }
    segmentStart_ = gpu_.quadRuns.size();
    gpu_.runFloor = segmentStart_;
  }

  void BeginPart() {
    Flush();
    group_ = Group{segments_.size(), gpu_.quadRuns.size(), gpu_.quads.size()};
  }

  // Whether the part just recorded draws what the cache holds: the same quads in the same runs
  // under the same scissors, at this window size, with the picture atlas as it was.
  bool Holds(const UiCache& cache, const Group& g) const {
    const size_t quads = gpu_.quads.size() - g.quads, runs = gpu_.quadRuns.size() - g.runs;
    if (cache.windowWidth != width_ || cache.windowHeight != height_ || cache.pictureVersion != gpu_.pictureVersion ||
        cache.quads.size() != quads || cache.runs.size() != runs || cache.segments.size() != segments_.size() - g.segments)
      return false;
    if (quads && std::memcmp(cache.quads.data(), gpu_.quads.data() + g.quads, quads * sizeof(QuadVertex)) != 0) return false;
    for (size_t i = 0; i < runs; ++i) {
      const QuadRun& a = cache.runs[i];
      const QuadRun& b = gpu_.quadRuns[g.runs + i];
      if (a.picture != b.picture || a.cache != b.cache || a.first != b.first - g.quads) return false;
    }
    for (size_t i = 0; i < cache.segments.size(); ++i) {
      const UiSegment& a = cache.segments[i];
      const UiSegment& b = segments_[g.segments + i];
      if (!a.SameClip(b) || a.firstRun != b.firstRun - g.runs || a.endRun != b.endRun - g.runs) return false;
    }
    return true;
  }

  void Keep(UiCache& cache, const Group& g) const {
    cache.quads.assign(gpu_.quads.begin() + static_cast<std::ptrdiff_t>(g.quads), gpu_.quads.end());
    cache.runs.assign(gpu_.quadRuns.begin() + static_cast<std::ptrdiff_t>(g.runs), gpu_.quadRuns.end());
    for (QuadRun& r : cache.runs) r.first -= g.quads;
    cache.segments.assign(segments_.begin() + static_cast<std::ptrdiff_t>(g.segments), segments_.end());
    for (UiSegment& s : cache.segments) {
      s.firstRun -= g.runs;
      s.endRun -= g.runs;
    }
    cache.windowWidth = width_;
    cache.windowHeight = height_;
    cache.pictureVersion = gpu_.pictureVersion;
    cache.drawn = false;
  }

  // Draws the part just recorded into the cache's texture, the size of its scissor `area`.
  bool Draw(UiCache& cache, const Group& g, const UiSegment& area) {
    if (cache.width != area.width || cache.height != area.height) {
      if (!cache.fbo) {
        glGenFramebuffers(1, &cache.fbo);
        glGenTextures(1, &cache.texture);
      }
      glBindTexture(GL_TEXTURE_2D, cache.texture);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, area.width, area.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glBindFramebuffer(GL_FRAMEBUFFER, cache.fbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, cache.texture, 0);
      const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      cache.width = complete ? area.width : 0;
      cache.height = complete ? area.height : 0;
      if (!complete) return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, cache.fbo);
    // The window's pixels shifted so that the part's corner lands on the texture's.
    glViewport(-area.x, -area.y, width_, height_);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // Blended over clear texels as over the frame, the texture holds colour times coverage.
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gpu_.UploadQuads(gpu_.quads);
    for (size_t i = g.segments; i < segments_.size(); ++i) {
      const UiSegment& s = segments_[i];
      if (s.clipped) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(s.x - area.x, s.y - area.y, s.width, s.height);
      } else {
        glDisable(GL_SCISSOR_TEST);
      }
      gpu_.DrawRuns(gpu_.quadRuns, s.firstRun, s.endRun, gpu_.quads.size(), transform_);
    }
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width_, height_);
    return glGetError() == GL_NO_ERROR;
  }

  // The window pixels the part just recorded may draw: round its quads, within its scissors.
  UiSegment Area(const Group& g) const {
    const float bottom = static_cast<float>(height_) - box_.offset.y - kCanvasSize.y * box_.scale;
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (size_t i = g.quads; i < gpu_.quads.size(); ++i) {
      const QuadVertex& v = gpu_.quads[i];
      x0 = std::min(x0, v.x), y0 = std::min(y0, v.y), x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
    }
    GLint ax0 = std::max(0, static_cast<GLint>(std::floor(box_.offset.x + x0 * box_.scale)));
    GLint ay0 = std::max(0, static_cast<GLint>(std::floor(bottom + y0 * box_.scale)));
    GLint ax1 = std::min(width_, static_cast<GLint>(std::ceil(box_.offset.x + x1 * box_.scale)));
    GLint ay1 = std::min(height_, static_cast<GLint>(std::ceil(bottom + y1 * box_.scale)));
    // Within the union of the scissors, when every segment has one.
    GLint sx0 = width_, sy0 = height_, sx1 = 0, sy1 = 0;
    bool all = true;
    for (size_t i = g.segments; i < segments_.size(); ++i) {
      const UiSegment& s = segments_[i];
      if (!s.clipped) {
        all = false;
        break;
      }
      sx0 = std::min(sx0, s.x), sy0 = std::min(sy0, s.y), sx1 = std::max(sx1, s.x + s.width), sy1 = std::max(sy1, s.y + s.height);
    }
    if (all) ax0 = std::max(ax0, sx0), ay0 = std::max(ay0, sy0), ax1 = std::min(ax1, sx1), ay1 = std::min(ay1, sy1);
    UiSegment area;
    area.clipped = true;
    area.x = ax0;
    area.y = ay0;
    area.width = std::max(0, ax1 - ax0);
    area.height = std::max(0, ay1 - ay0);
    return area;
  }

  // A part drawn the same two frames running is drawn into its cache and from there on shown as
  // one quad of its texture; a part that changed is drawn as it is, and kept to compare with.
  void EndPart(const GameObject& object) {
    Flush();
    const Group g = *group_;
    group_.reset();
    if (gpu_.quadRuns.size() == g.runs) return;
    const UiSegment area = Area(g);
    if (area.width <= 0 || area.height <= 0) return;
    UiCache& cache = gpu_.uiCaches[&object];
    cache.lastUsed = gpu_.frame;
    if (!Holds(cache, g)) {
      Keep(cache, g);
      return;
    }
    if (!cache.drawn) {
      if (!Draw(cache, g, area)) return;
      cache.drawn = true;
      cache.drawing++;
    }
    gpu_.quads.resize(g.quads);
    gpu_.quadRuns.resize(g.runs);
    segments_.resize(g.segments);
    segmentStart_ = gpu_.runFloor = g.runs;
    // The cached picture goes under the area's scissor, then the clip goes back to what it was.
    const std::optional<Rect> clip = clip_;
    const float bottom = static_cast<float>(height_) - box_.offset.y - kCanvasSize.y * box_.scale;
    const float x0 = (static_cast<float>(area.x) - box_.offset.x) / box_.scale, y0 = (static_cast<float>(area.y) - bottom) / box_.scale;
    const float x1 = x0 + static_cast<float>(area.width) / box_.scale, y1 = y0 + static_cast<float>(area.height) / box_.scale;
    const Vec3 corners[4] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    const Vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    gpu_.Emit(corners, uvs, Color::White(), false, cache.texture);
    gpu_.quadRuns.back().drawing = cache.drawing;
    UiSegment s = area;
    s.firstRun = segmentStart_;
    s.endRun = gpu_.quadRuns.size();
    segments_.push_back(s);
    segmentStart_ = gpu_.runFloor = gpu_.quadRuns.size();
    clip_ = clip;
    gpu_.stats->uiPartsFromCache++;
  }

  // A part not drawn for a few seconds gives its texture back.
  void ForgetUnusedCaches() {
    for (auto it = gpu_.uiCaches.begin(); it != gpu_.uiCaches.end();) {
      if (it->second.lastUsed + 120 < gpu_.frame) {
        glDeleteFramebuffers(1, &it->second.fbo);
        glDeleteTextures(1, &it->second.texture);
        it = gpu_.uiCaches.erase(it);
      } else {
        ++it;
      }
    }
  }

  void SetClip(std::optional<Rect> clip) {
    const bool same = clip.has_value() == clip_.has_value() &&
                      (!clip || (clip->x == clip_->x && clip->y == clip_->y && clip->width == clip_->width &&
                                 clip->height == clip_->height));
    if (same) return;
    Flush();
    clip_ = clip;
  }

  // A rect as a quad whose uvs are offsets from its centre, for the shape masks.
  void ShapeQuad(const Rect& r, const Color& color, Vec4 shape) {
    const Vec2 c = r.Center();
    const Vec3 corners[4] = {{r.x, r.y, 0}, {r.x + r.width, r.y, 0}, {r.x + r.width, r.y + r.height, 0}, {r.x, r.y + r.height, 0}};
    Vec2 uvs[4];
    for (int i = 0; i < 4; ++i) uvs[i] = Vec2(corners[i]) - c;
    gpu_.PushQuad(corners, uvs, color, shape);
  }

  // A part of a rounded shadow, its mask placed as for the whole.
  void ShadowPart(const Rect& whole, const Rect& part, const Color& color, Vec4 shape) {
    if (part.width <= 0 || part.height <= 0) return;
    const Vec2 c = whole.Center();
    const Vec3 corners[4] = {{part.x, part.y, 0}, {part.x + part.width, part.y, 0}, {part.x + part.width, part.y + part.height, 0},
                             {part.x, part.y + part.height, 0}};
    Vec2 uvs[4];
    for (int i = 0; i < 4; ++i) uvs[i] = Vec2(corners[i]) - c;
    gpu_.PushQuad(corners, uvs, color, shape);
  }

  // The whole window in canvas units: wider or taller than the canvas when the window's shape
  // differs from the phone's.
  Rect WindowRect() const {
    const float bottom = static_cast<float>(height_) - box_.offset.y - kCanvasSize.y * box_.scale;
    return {-box_.offset.x / box_.scale, -bottom / box_.scale, static_cast<float>(width_) / box_.scale,
            static_cast<float>(height_) / box_.scale};
  }

  void DrawImage(const Image& image, const Rect& canvasRect, const Color& color) {
    // A clear image only takes taps (the play area); drawing it would blend a whole screen for nothing.
    if (canvasRect.width <= 0 || canvasRect.height <= 0 || color.a <= 0.002f) return;
    // A plain screen-filling image (a dim behind a panel, a backdrop) fills the whole window, so
    // no band of the picture is left undimmed beside the canvas.
    const bool plain = !image.sprite || (image.sprite->name.empty() && !image.sprite->model);
    const bool screenFill = plain && image.type != Image::Type::Filled && canvasRect.x <= 0.5f && canvasRect.y <= 0.5f &&
                            canvasRect.x + canvasRect.width >= kCanvasSize.x - 0.5f &&
                            canvasRect.y + canvasRect.height >= kCanvasSize.y - 0.5f;
    const Rect rect = screenFill ? WindowRect() : canvasRect;

    if (image.sprite && image.sprite->model) {
      DrawPicture(image, rect, color);
      return;
    }
    const std::string sprite = image.sprite ? image.sprite->name : std::string();
    if (sprite == "Shine") {
      DrawShine(image, rect, color);
      return;
    }
    const float mode = sprite == "Coin" || sprite == "Disc" ? 2.0f : sprite.empty() ? 0.0f : 1.0f;
    const float radius = sprite == "RoundedPanel" ? std::min(48.0f, std::min(rect.width, rect.height) * 0.3f)
                         : sprite.empty()         ? 0.0f
                                                  : std::min(rect.width, rect.height) * 0.2f;
    const Vec4 shape{mode, rect.width * 0.5f, rect.height * 0.5f, radius};
    const float fill = image.type == Image::Type::Filled ? std::clamp(image.fillAmount, 0.0f, 1.0f) : 1.0f;
    if (fill <= 0) return;
    const bool card = sprite == "Card" || sprite == "CardSelected";
    if ((sprite == "RoundedPanel" || card) && fill >= 1) {
      Rect shadow = rect;
      shadow.y -= 10;
      const Color dark{0, 0, 0, 0.22f * color.a};
      if (color.a < 0.999f) {
        ShapeQuad(shadow, dark, shape);
      } else {
        // Under an opaque card only the shadow's band below it shows, and its side edges where
        // the card's own edge is antialiased: the rest of it is not drawn.
        const float edge = std::min(rect.width * 0.5f, 2.0f / box_.scale), top = std::min(rect.y + radius, shadow.y + shadow.height);
        ShadowPart(shadow, {shadow.x, shadow.y, shadow.width, top - shadow.y}, dark, shape);
        ShadowPart(shadow, {shadow.x, top, edge, shadow.y + shadow.height - top}, dark, shape);
        ShadowPart(shadow, {shadow.x + shadow.width - edge, top, edge, shadow.y + shadow.height - top}, dark, shape);
      }
    }
    if (fill >= 1 && sprite == "CompanyLogo") {
      DrawCompanyLogo(rect, color);
      return;
    }
    if (fill >= 1 && IsIcon(sprite)) {
      DrawIconButton(sprite, rect, color);
      return;
    }
    if (fill >= 1) {
      if (sprite == "Coin") {
        // A gold coin with a lighter face.
        ShapeQuad(rect, Tinted(kCoinGold, color), shape);
        Rect face{rect.x + rect.width * 0.15f, rect.y + rect.height * 0.15f, rect.width * 0.7f, rect.height * 0.7f};
        ShapeQuad(face, Tinted({1.0f, 0.9f, 0.4f, 1}, color), {2, face.width * 0.5f, face.height * 0.5f, 0});
        return;
      }
      if (sprite == "CardSelected") {
        // The chosen car's card: a bright gold frame round the white card.
        ShapeQuad(rect, Tinted({1.0f, 0.78f, 0.15f, 1}, color), shape);
        const float frame = std::min(rect.width, rect.height) * 0.035f;
        const Rect inner{rect.x + frame, rect.y + frame, rect.width - 2 * frame, rect.height - 2 * frame};
        ShapeQuad(inner, color, {1, inner.width * 0.5f, inner.height * 0.5f, std::max(0.0f, radius - frame)});
        return;
      }
      ShapeQuad(rect, color, shape);
      return;
    }
    const Vec2 center = rect.Center();
    if (image.fillMethod == Image::FillMethod::Horizontal || image.fillMethod == Image::FillMethod::Vertical) {
      // The filled part of the rect, keeping the uvs of the whole so the mask stays put.
      Rect part = rect;
      if (image.fillMethod == Image::FillMethod::Horizontal) {
        part.width *= fill;
        if (image.fillOrigin == 1) part.x = rect.x + rect.width - part.width;
      } else {
        part.height *= fill;
        if (image.fillOrigin == 1) part.y = rect.y + rect.height - part.height;
      }
      const Vec3 corners[4] = {{part.x, part.y, 0}, {part.x + part.width, part.y, 0},
                               {part.x + part.width, part.y + part.height, 0}, {part.x, part.y + part.height, 0}};
      Vec2 uvs[4];
      for (int i = 0; i < 4; ++i) uvs[i] = Vec2(corners[i]) - center;
      gpu_.PushQuad(corners, uvs, color, shape);
      return;
    }
    // Radial: a fan from the centre, clockwise from the origin side, clipped to the shape by its mask.
    const float start = kPi * 0.5f - static_cast<float>(image.fillOrigin) * kPi * 0.5f - kPi;  // origin 0: bottom
    const int segments = std::max(2, static_cast<int>(48 * fill));
    const float step = 2 * kPi * fill / static_cast<float>(segments);
    // A disc's mask is the atlas's disc cell, so its fan reaches only just past the rim (each
    // segment's chord outside it): reaching further would draw whatever lies beside the cell.
    // Other shapes are masked by their own geometry, and the fan covers the whole rect.
    const Vec2 reach = mode == 2 ? Vec2(rect.width, rect.height) * (0.5f / std::cos(step * 0.5f))
                                 : Vec2(std::hypot(rect.width, rect.height));
    for (int i = 0; i < segments; ++i) {
      const float a0 = start - step * static_cast<float>(i);
      const float a1 = start - step * static_cast<float>(i + 1);
      const Vec2 p0 = Vec2(std::cos(a0), std::sin(a0)) * reach, p1 = Vec2(std::cos(a1), std::sin(a1)) * reach;
      const Vec3 corners[4] = {{center, 0}, {center + p0, 0}, {center + p1, 0}, {center, 0}};
      const Vec2 uvs[4] = {{0, 0}, p0, p1, {0, 0}};
      gpu_.PushQuad(corners, uvs, color, shape);
    }
  }

  // A model sprite: its picture from the atlas (drawn there on first sight), kept in proportion
  // when the image asks, tinted by the image colour.
  void DrawPicture(const Image& image, const Rect& rect, const Color& color) {
    if (image.type == Image::Type::Filled && image.fillAmount <= 0) return;
    const PictureCell* cell = PictureFor(gpu_, image.sprite);
    if (!cell) return;
    Rect r = rect;
    if (image.preserveAspect) {
      const float aspect = static_cast<float>(cell->width) / static_cast<float>(cell->height);
      if (rect.width > rect.height * aspect) r.width = rect.height * aspect;
      else r.height = rect.width / aspect;
      r.x += (rect.width - r.width) * 0.5f;
      r.y += (rect.height - r.height) * 0.5f;
    }
    // A vertical or horizontal fill reveals the picture from its origin side; radial fills do not cut it.
    float fillV = 1, fillU = 1;
    const bool filled = image.type == Image::Type::Filled && image.fillAmount < 1;
    const float fill = std::clamp(image.fillAmount, 0.0f, 1.0f);
    if (filled && image.fillMethod == Image::FillMethod::Vertical) fillV = fill;
    if (filled && image.fillMethod == Image::FillMethod::Horizontal) fillU = fill;
    const bool fromFar = image.fillOrigin == 1;
    if (fillV < 1) {
      if (fromFar) r.y += r.height * (1 - fillV);
      r.height *= fillV;
    }
    if (fillU < 1) {
      if (fromFar) r.x += r.width * (1 - fillU);
      r.width *= fillU;
    }
    const Vec3 corners[4] = {{r.x, r.y, 0}, {r.x + r.width, r.y, 0}, {r.x + r.width, r.y + r.height, 0}, {r.x, r.y + r.height, 0}};
    // In texels, half a texel in from the picture's edge, so that nothing beside it in the atlas bleeds in.
    const float u0 = static_cast<float>(cell->x) + 0.5f;
    const float u1 = static_cast<float>(cell->x + cell->width) - 0.5f;
    const float v0 = static_cast<float>(cell->y) + 0.5f;
    const float v1 = static_cast<float>(cell->y + cell->height) - 0.5f;
    float cu0 = u0, cu1 = u1, cv0 = v0, cv1 = v1;
    if (fillV < 1) (fromFar ? cv0 : cv1) = fromFar ? v1 - (v1 - v0) * fillV : v0 + (v1 - v0) * fillV;
    if (fillU < 1) (fromFar ? cu0 : cu1) = fromFar ? u1 - (u1 - u0) * fillU : u0 + (u1 - u0) * fillU;
    const Vec2 uvs[4] = {{cu0, cv0}, {cu1, cv0}, {cu1, cv1}, {cu0, cv1}};
    gpu_.Emit(corners, uvs, color, true);
  }

  // ---- icons: small vector shapes drawn over a round (or, for wide buttons, rounded) body ----

  static bool IsIcon(const std::string& sprite) {
    static const char* const kIcons[] = {"SoundOn", "SoundOff", "Settings", "Shop", "Map",   "Retry",
                                         "Next",    "Play",     "Star",     "SadFace", "AdOffer", "AdMark",
                                         "Padlock", "Close"};
    return std::find(std::begin(kIcons), std::end(kIcons), sprite) != std::end(kIcons);
  }

  // Where an icon's unit square (x and y in -1..1, y up) lands on the canvas.
  struct IconFrame {
    Vec2 center;
    float half;
    Vec2 At(float x, float y) const { return center + Vec2(x, y) * half; }
  };

  void Triangle(Vec2 a, Vec2 b, Vec2 c, const Color& color) {
    const Vec3 corners[4] = {{a, 0}, {b, 0}, {c, 0}, {c, 0}};
    const Vec2 uvs[4] = {};
    gpu_.PushQuad(corners, uvs, color, {0, 0, 0, 0});
  }

  void Quad(Vec2 a, Vec2 b, Vec2 c, Vec2 d, const Color& color) {
    const Vec3 corners[4] = {{a, 0}, {b, 0}, {c, 0}, {d, 0}};
    const Vec2 uvs[4] = {};
    gpu_.PushQuad(corners, uvs, color, {0, 0, 0, 0});
  }

  // A straight stroke of the given thickness from a to b.
  void Bar(Vec2 a, Vec2 b, float thickness, const Color& color) {
    const Vec2 along = b - a;
    const float length = glm::length(along);
    if (length <= 0) return;
    const Vec2 n = Vec2(-along.y, along.x) / length * (thickness * 0.5f);
    Quad(a - n, b - n, b + n, a + n, color);
  }

  void Disc(Vec2 center, float radius, const Color& color) {
    ShapeQuad({center.x - radius, center.y - radius, radius * 2, radius * 2}, color, {2, radius, radius, 0});
  }

  // A ring segment around `center` from angle a0 to a1 (radians, counter-clockwise).
  void Arc(Vec2 center, float radius, float thickness, float a0, float a1, const Color& color) {
    const int segments = std::max(4, static_cast<int>(std::abs(a1 - a0) * 10));
    const float inner = radius - thickness * 0.5f, outer = radius + thickness * 0.5f;
    for (int i = 0; i < segments; ++i) {
      const float t0 = a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(segments);
      const float t1 = a0 + (a1 - a0) * static_cast<float>(i + 1) / static_cast<float>(segments);
      const Vec2 d0{std::cos(t0), std::sin(t0)}, d1{std::cos(t1), std::sin(t1)};
      Quad(center + d0 * inner, center + d1 * inner, center + d1 * outer, center + d0 * outer, color);
    }
  }

  void DrawIconButton(const std::string& sprite, const Rect& rect, const Color& color) {
    if (sprite == "SadFace") {
      DrawSadFace(rect, color);
      return;
    }
    if (sprite == "Padlock") {
      DrawPadlock(rect, color);
      return;
    }
    if (sprite == "AdOffer" || sprite == "AdMark") {
      DrawAdMark(rect, color, sprite == "AdOffer");
      return;
    }
    if (sprite == "Star") {
      // A rating star stands on its own, in the image's colour over a soft shadow.
      const float side = std::min(rect.width, rect.height);
      DrawStar(rect.Center() + Vec2(0, -side * 0.04f), side * 0.5f, {0, 0, 0, 0.22f * color.a});
      DrawStar(rect.Center(), side * 0.5f, color);
      return;
    }
    const bool wide = rect.width > rect.height * 1.3f;
    const float side = std::min(rect.width, rect.height);
    Rect shadow = rect;
    shadow.y -= side * 0.06f;
    if (wide) {
      const Vec4 shape{1, rect.width * 0.5f, rect.height * 0.5f, side * 0.3f};
      ShapeQuad(shadow, {0, 0, 0, 0.25f * color.a}, shape);
      ShapeQuad(rect, color, shape);
    } else {
      Disc(shadow.Center(), side * 0.5f, {0, 0, 0, 0.25f * color.a});
      Disc(rect.Center(), side * 0.5f, color);
    }
    // White on a coloured body, dark slate on a light one.
    const float luminance = 0.3f * color.r + 0.59f * color.g + 0.11f * color.b;
    const Color ink = luminance > 0.7f ? Color{0.18f, 0.22f, 0.32f, color.a} : Color{1, 1, 1, color.a};
    IconFrame f{rect.Center(), side * 0.3f};
    if (wide) {
      // Beside the label: the forward arrows on the right, the rest on the left.
      const bool right = sprite == "Next" || sprite == "Play";
      f.half = side * 0.27f;
      f.center.x = right ? rect.x + rect.width - side * 0.55f : rect.x + side * 0.55f;
    }
    DrawIcon(sprite, f, ink, color);
  }

  // A locked car's padlock: a gold body with a keyhole under a grey shackle.
  void DrawPadlock(const Rect& rect, const Color& tint) {
    const float side = std::min(rect.width, rect.height);
    const Vec2 c = rect.Center();
    Arc(c + Vec2(0, side * 0.08f), side * 0.24f, side * 0.1f, 0, kPi, Tinted({0.78f, 0.8f, 0.85f, 1}, tint));
    Bar(c + Vec2(-side * 0.24f, side * 0.08f), c + Vec2(-side * 0.24f, -side * 0.05f), side * 0.1f,
        Tinted({0.78f, 0.8f, 0.85f, 1}, tint));
    Bar(c + Vec2(side * 0.24f, side * 0.08f), c + Vec2(side * 0.24f, -side * 0.05f), side * 0.1f,
        Tinted({0.78f, 0.8f, 0.85f, 1}, tint));
    const Rect body{c.x - side * 0.36f, c.y - side * 0.46f, side * 0.72f, side * 0.5f};
    ShapeQuad({body.x, body.y - side * 0.03f, body.width, body.height}, {0, 0, 0, 0.25f * tint.a},
              {1, body.width * 0.5f, body.height * 0.5f, side * 0.08f});
    ShapeQuad(body, Tinted({1.0f, 0.78f, 0.2f, 1}, tint), {1, body.width * 0.5f, body.height * 0.5f, side * 0.08f});
    const Color hole = Tinted({0.45f, 0.3f, 0.1f, 1}, tint);
    Disc(c + Vec2(0, -side * 0.17f), side * 0.07f, hole);
    Bar(c + Vec2(0, -side * 0.2f), c + Vec2(0, -side * 0.32f), side * 0.06f, hole);
  }

  // The fail screen's face: a round yellow face with a frown and a tear, over a soft shadow.
  void DrawSadFace(const Rect& rect, const Color& tint) {
    const float r = std::min(rect.width, rect.height) * 0.5f;
    const Vec2 c = rect.Center();
    Disc(c + Vec2(0, -r * 0.05f), r, {0, 0, 0, 0.25f * tint.a});
    Disc(c, r, Tinted({1.0f, 0.8f, 0.2f, 1}, tint));
    Disc(c + Vec2(0, r * 0.08f), r * 0.86f, Tinted({1.0f, 0.86f, 0.3f, 1}, tint));
    const Color ink = Tinted({0.35f, 0.2f, 0.1f, 1}, tint);
    for (float side : {-1.0f, 1.0f}) {
      Disc(c + Vec2(side * r * 0.34f, r * 0.18f), r * 0.12f, ink);
      // Brows slanting up towards the middle.
      Bar(c + Vec2(side * r * 0.52f, r * 0.42f), c + Vec2(side * r * 0.18f, r * 0.5f), r * 0.07f, ink);
    }
    Arc(c + Vec2(0, -r * 0.62f), r * 0.38f, r * 0.09f, kPi * 0.2f, kPi * 0.8f, ink);
    const Color tear = Tinted({0.35f, 0.7f, 1.0f, 1}, tint);
    Disc(c + Vec2(r * 0.36f, -r * 0.12f), r * 0.09f, tear);
    Triangle(c + Vec2(r * 0.28f, -r * 0.09f), c + Vec2(r * 0.44f, -r * 0.09f), c + Vec2(r * 0.36f, r * 0.06f), tear);
  }

  // The advert mark: a white film frame with a play triangle. As the offer (`disc`), it sits on a
  // purple disc ringed in gold; alone it is a small white tile with a purple triangle.
  void DrawAdMark(const Rect& rect, const Color& tint, bool disc) {
    const float side = std::min(rect.width, rect.height);
    const Vec2 c = rect.Center();
    const Color purple = Tinted({0.55f, 0.25f, 0.9f, 1}, tint);
    const Color white = Tinted({1, 1, 1, 1}, tint);
    if (disc) {
      Disc(c + Vec2(0, -side * 0.03f), side * 0.5f, {0, 0, 0, 0.25f * tint.a});
      Disc(c, side * 0.5f, purple);
      Disc(c, side * 0.43f, Tinted({0.65f, 0.35f, 1.0f, 1}, tint));
    }
    const float w = side * (disc ? 0.42f : 0.9f), h = w * 0.72f;
    const Rect tile{c.x - w * 0.5f, c.y - h * 0.5f, w, h};
    ShapeQuad(tile, white, {1, w * 0.5f, h * 0.5f, w * 0.18f});
    const Color hole = disc ? Tinted({0.65f, 0.35f, 1.0f, 1}, tint) : purple;
    // The film's sprocket holes along the top and bottom edges.
    for (int i = 0; i < 4; ++i) {
      const float x = tile.x + w * (0.2f + 0.2f * static_cast<float>(i));
      for (float y : {tile.y + h * 0.12f, tile.y + h * 0.88f}) Disc({x, y}, w * 0.045f, hole);
    }
    Triangle(c + Vec2(-w * 0.14f, -h * 0.24f), c + Vec2(w * 0.2f, 0), c + Vec2(-w * 0.14f, h * 0.24f), hole);
  }

  // A glow of rays behind a result or a won car, turned by its object's rotation about Z.
  void DrawShine(const Image& image, const Rect& rect, const Color& color) {
    const Vec3 x = image.GetTransform().Rotation() * Vec3(1, 0, 0);
    const float turn = std::atan2(x.y, x.x);
    const Vec2 c = rect.Center();
    const float r = std::min(rect.width, rect.height) * 0.5f;
    constexpr int kRays = 12;
    for (int i = 0; i < kRays; ++i) {
      const float a = turn + 2 * kPi * static_cast<float>(i) / kRays;
      const float half = kPi / kRays * 0.45f;
      Triangle(c, c + Vec2(std::cos(a - half), std::sin(a - half)) * r, c + Vec2(std::cos(a + half), std::sin(a + half)) * r,
               {color.r, color.g, color.b, color.a * 0.55f});
    }
    Disc(c, r * 0.42f, {color.r, color.g, color.b, color.a * 0.35f});
    Disc(c, r * 0.26f, {color.r, color.g, color.b, color.a * 0.35f});
  }

  // The studio's mark on the splash: a rounded navy tile holding a traffic light's three lamps.
  void DrawCompanyLogo(const Rect& rect, const Color& tint) {
    const float side = std::min(rect.width, rect.height);
    const Rect tile{rect.Center().x - side * 0.5f, rect.Center().y - side * 0.5f, side, side};
    Rect shadow = tile;
    shadow.y -= side * 0.03f;
    ShapeQuad(shadow, {0, 0, 0, 0.2f * tint.a}, {1, side * 0.5f, side * 0.5f, side * 0.22f});
    ShapeQuad(tile, Tinted({0.13f, 0.18f, 0.32f, 1}, tint), {1, side * 0.5f, side * 0.5f, side * 0.22f});
    const Color lamps[3] = {{1.0f, 0.25f, 0.2f, 1}, {1.0f, 0.78f, 0.15f, 1}, {0.25f, 0.9f, 0.4f, 1}};
    for (int i = 0; i < 3; ++i) Disc(tile.Center() + Vec2(0, side * (0.27f - 0.27f * static_cast<float>(i))), side * 0.11f, Tinted(lamps[i], tint));
  }

  // A five-pointed star, point up, as a fan of ten triangles round its centre.
  void DrawStar(Vec2 center, float radius, const Color& color) {
    auto point = [&](int i) {
      const float a = kPi * 0.5f + kPi * 0.2f * static_cast<float>(i);
      return center + Vec2(std::cos(a), std::sin(a)) * (i % 2 ? radius * 0.45f : radius);
    };
    for (int i = 0; i < 10; ++i) Triangle(center, point(i), point(i + 1), color);
  }

  // `ink` draws the glyph; `body` punches holes back to the button's colour.
  void DrawIcon(const std::string& sprite, const IconFrame& f, const Color& ink, const Color& body) {
    const float h = f.half;
    if (sprite == "Close") {
      Bar(f.At(-0.6f, -0.6f), f.At(0.6f, 0.6f), h * 0.3f, ink);
      Bar(f.At(-0.6f, 0.6f), f.At(0.6f, -0.6f), h * 0.3f, ink);
    } else if (sprite == "Play") {
      Triangle(f.At(-0.55f, -0.8f), f.At(0.85f, 0), f.At(-0.55f, 0.8f), ink);
    } else if (sprite == "Next") {
      Bar(f.At(-0.85f, 0), f.At(0.1f, 0), h * 0.45f, ink);
      Triangle(f.At(0.0f, -0.75f), f.At(0.9f, 0), f.At(0.0f, 0.75f), ink);
    } else if (sprite == "Retry") {
      // A circular arrow, open at the top right, its head pointing back into the gap.
      const float radius = h * 0.62f, thickness = h * 0.26f;
      const float start = kPi * 0.62f, end = kPi * 2.1f;
      Arc(f.center, radius, thickness, start, end, ink);
      const Vec2 radial{std::cos(end), std::sin(end)}, tangent{-std::sin(end), std::cos(end)};
      const Vec2 tip = f.center + radial * radius;
      Triangle(tip - radial * (h * 0.38f), tip + tangent * (h * 0.5f), tip + radial * (h * 0.38f), ink);
    } else if (sprite == "SoundOn" || sprite == "SoundOff") {
      const float shift = sprite == "SoundOn" ? -0.2f : -0.3f;
      Quad(f.At(shift - 0.6f, -0.28f), f.At(shift - 0.25f, -0.28f), f.At(shift - 0.25f, 0.28f), f.At(shift - 0.6f, 0.28f),
           ink);
      Quad(f.At(shift - 0.25f, -0.28f), f.At(shift + 0.3f, -0.75f), f.At(shift + 0.3f, 0.75f), f.At(shift - 0.25f, 0.28f),
           ink);
      if (sprite == "SoundOn") {
        const Vec2 mouth = f.At(shift + 0.3f, 0);
        Arc(mouth, h * 0.35f, h * 0.16f, -kPi * 0.3f, kPi * 0.3f, ink);
        Arc(mouth, h * 0.7f, h * 0.16f, -kPi * 0.3f, kPi * 0.3f, ink);
      } else {
        Bar(f.At(0.2f, -0.4f), f.At(0.95f, 0.4f), h * 0.22f, ink);
        Bar(f.At(0.2f, 0.4f), f.At(0.95f, -0.4f), h * 0.22f, ink);
      }
    } else if (sprite == "Settings") {
      // A gear: eight teeth round a wheel with a hole.
      for (int i = 0; i < 8; ++i) {
        const float a = kPi * 0.25f * static_cast<float>(i) + kPi / 8;
        const Vec2 d{std::cos(a), std::sin(a)};
        Bar(f.center + d * (h * 0.4f), f.center + d * (h * 0.95f), h * 0.32f, ink);
      }
      Disc(f.center, h * 0.7f, ink);
      Disc(f.center, h * 0.28f, body);
    } else if (sprite == "Shop") {
      // A shopping cart: handle, basket and two wheels.
      Bar(f.At(-0.95f, 0.7f), f.At(-0.6f, 0.7f), h * 0.16f, ink);
      Bar(f.At(-0.66f, 0.72f), f.At(-0.4f, -0.25f), h * 0.16f, ink);
      Quad(f.At(-0.55f, -0.2f), f.At(0.6f, -0.2f), f.At(0.85f, 0.45f), f.At(-0.72f, 0.45f), ink);
      Bar(f.At(-0.4f, -0.32f), f.At(0.65f, -0.32f), h * 0.12f, ink);
      Disc(f.At(-0.3f, -0.65f), h * 0.17f, ink);
      Disc(f.At(0.5f, -0.65f), h * 0.17f, ink);
    } else if (sprite == "Map") {
      // A map pin.
      Triangle(f.At(-0.48f, 0.12f), f.At(0.48f, 0.12f), f.At(0, -0.95f), ink);
      Disc(f.At(0, 0.3f), h * 0.55f, ink);
      Disc(f.At(0, 0.3f), h * 0.22f, body);
    }
  }

  void DrawText(const Text& text, const Rect& rect, Vec2 scale, const Color& color) {
    if (!gpu_.glyphs.ready || text.text.empty()) return;
    const float size = text.fontSize * std::abs(scale.y) / kFontBakePixels;
    const float alignX = text.alignment == Text::Alignment::Left ? 0.0f : text.alignment == Text::Alignment::Right ? 1.0f : 0.5f;
    const float alignY = text.verticalAlignment == Text::VerticalAlignment::Top ? 1.0f : 0.5f;
    const Vec2 anchor{rect.x + rect.width * alignX, rect.y + rect.height * alignY};
    const float outline = std::max(2.0f, text.fontSize * 0.06f) * std::abs(scale.y);
    std::vector<std::string> lines = Renderer::Gpu::SplitLines(text.text);
    if (text.wrap && size > 0) lines = gpu_.WrapLines(lines, rect.width / size);
    if (text.keepLastRows && size > 0) {
      const auto fit = static_cast<size_t>(std::max(0.0f, rect.height / (gpu_.LineHeight() * size)));
      if (lines.size() > fit) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(fit));
    }
    auto place = [&](Vec2 origin, const Color& c) {
      gpu_.LayoutLines(lines, alignX, alignY, [&](float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
        const Vec3 corners[4] = {{origin.x + x0 * size, origin.y + y0 * size, 0},
                                 {origin.x + x1 * size, origin.y + y0 * size, 0},
                                 {origin.x + x1 * size, origin.y + y1 * size, 0},
                                 {origin.x + x0 * size, origin.y + y1 * size, 0}};
        const Vec2 uvs[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
        gpu_.PushQuad(corners, uvs, c, {3, 0, 0, 0});
      });
    };
    if (text.outlineColor.a > 0) {
      Color o = text.outlineColor;
      o.a *= color.a;
      if (size > 0 && std::abs(outline / size - kOutlineTexels) < 0.25f) {
        // Every glyph's outline from its baked halo, one quad each, all under the letters as the
        // eight copies were (a halo laid over the letter beside it would darken that letter).
        o.a /= kOutlineAlpha;
        const float reach = kGlyphPad - 1;  // baked texels: the halo and its filtered edge
        const float du = reach / kAtlasWidth, dv = reach / kAtlasHeight, page = static_cast<float>(kOutlinePage) / kAtlasHeight;
        gpu_.LayoutLines(lines, alignX, alignY, [&](float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
          const Vec3 corners[4] = {{anchor.x + (x0 - reach) * size, anchor.y + (y0 - reach) * size, 0},
                                   {anchor.x + (x1 + reach) * size, anchor.y + (y0 - reach) * size, 0},
                                   {anchor.x + (x1 + reach) * size, anchor.y + (y1 + reach) * size, 0},
                                   {anchor.x + (x0 - reach) * size, anchor.y + (y1 + reach) * size, 0}};
          const Vec2 uvs[4] = {{u0 - du, v0 + page + dv}, {u1 + du, v0 + page + dv}, {u1 + du, v1 + page - dv},
                               {u0 - du, v1 + page - dv}};
          gpu_.PushQuad(corners, uvs, o, {3, 0, 0, 0});
        });
      } else {
        // An outline of another width than the baked one (a text under 34 units) as the eight copies.
        for (int i = 0; i < 8; ++i) {
          const float a = kPi * 0.25f * static_cast<float>(i);
          place(anchor + Vec2(std::cos(a), std::sin(a)) * outline, o);
        }
      }
    }
    place(anchor, color);
  }

  Renderer::Gpu& gpu_;
  int width_, height_;
  Letterbox box_;
  Mat4 transform_{1.0f};
  std::optional<Rect> clip_;
  std::vector<UiSegment> segments_;
  size_t segmentStart_ = 0;  // the first run of the open segment
  std::optional<Group> group_;
  std::unordered_map<const Graphic*, Color> tints_;
};

}  // namespace

namespace gfx {

void RecordUi(Renderer::Gpu& gpu, int width, int height) { UiPainter(gpu, width, height).Record(); }

namespace {

// A stretch of recorded vertices drawn alike: one run's program under one segment's scissor.
struct Piece {
  size_t first, end;
  const QuadRun* run;
  const UiSegment* segment;
};

template <class Visit>
void ForEachPiece(const UiFrame& ui, Visit&& visit) {
  for (const UiSegment& s : ui.segments)
    for (size_t r = s.firstRun; r < s.endRun; ++r) {
      const size_t end = r + 1 < ui.runs.size() ? ui.runs[r + 1].first : ui.quads.size();
      if (!visit(Piece{ui.runs[r].first, end, &ui.runs[r], &s})) return;
    }
}

std::vector<Piece> Pieces(const UiFrame& ui) {
  std::vector<Piece> pieces;
  ForEachPiece(ui, [&](const Piece& p) {
    pieces.push_back(p);
    return true;
  });
  return pieces;
}

bool DrawnAlike(const Piece& a, const Piece& b, bool samePictures) {
  return a.first == b.first && a.run->picture == b.run->picture && a.run->cache == b.run->cache &&
         a.run->drawing == b.run->drawing && a.segment->SameClip(*b.segment) && (samePictures || !a.run->picture);
}

}  // namespace

size_t CommonStart(const UiFrame& a, const UiFrame& b, size_t limit) {
  if (a.width != b.width || a.height != b.height || !(a.transform == b.transform)) return 0;
  const bool samePictures = a.pictureVersion == b.pictureVersion;
  const std::vector<Piece> pa = Pieces(a), pb = Pieces(b);
  size_t common = 0;
  for (size_t i = 0; i < pa.size() && i < pb.size() && common < limit; ++i) {
    if (!DrawnAlike(pa[i], pb[i], samePictures)) break;
    const size_t end = std::min({pa[i].end, pb[i].end, limit});
    // Whole quads alike, one at a time.
    for (size_t v = pa[i].first; v + 6 <= end; v += 6) {
      if (std::memcmp(&a.quads[v], &b.quads[v], 6 * sizeof(QuadVertex)) != 0) return common;
      common = v + 6;
    }
    if (pa[i].end != pb[i].end) break;
  }
  return common;
}

void MaskHole(Renderer::Gpu& gpu) {
  const std::optional<UiHole>& hole = gpu.ui.hole;
  if (!hole) return;
  // Cleared to the near plane: the world's depth test turns its fragments away there.
  glEnable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClearDepthf(0);
  for (const std::array<GLint, 4>& r : {hole->across, hole->upright}) {
    glScissor(r[0], r[1], r[2], r[3]);
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  glClearDepthf(1);
  glDisable(GL_SCISSOR_TEST);
}

size_t FindWorldDim(const UiFrame& ui, Vec4& dim) {
  const float whiteU = kWhiteX / kAtlasWidth, whiteV = kWhiteY / kAtlasHeight;
  size_t found = kNoDim;
  // Only quads of plain colour are dimmed as they are drawn (quad.vert): a picture or a cached
  // part under the dim leaves it to be drawn over them.
  ForEachPiece(ui, [&](const Piece& p) {
    if (p.run->picture || p.run->cache) return false;
    if (p.segment->clipped) return true;
    for (size_t v = p.first; v + 6 <= p.end; v += 6) {
      const QuadVertex* q = &ui.quads[v];
      if (q[0].a <= 0 || q[0].a >= 1) continue;
      bool plain = true;
      Vec2 low(1e9f), high(-1e9f);
      for (int i = 0; i < 6 && plain; ++i) {
        plain = q[i].u == whiteU && q[i].v == whiteV && q[i].r == q[0].r && q[i].g == q[0].g && q[i].b == q[0].b &&
                q[i].a == q[0].a;
        const Vec4 clip = ui.transform * Vec4(q[i].x, q[i].y, q[i].z, 1);
        low = glm::min(low, Vec2(clip) / clip.w);
        high = glm::max(high, Vec2(clip) / clip.w);
      }
      // Two triangles of an upright rectangle (0 1 2, 0 2 3) reaching past every edge.
      const bool upright = (q[0].y == q[1].y && q[1].x == q[2].x && q[2].y == q[5].y && q[5].x == q[0].x) ||
                           (q[0].x == q[1].x && q[1].y == q[2].y && q[2].x == q[5].x && q[5].y == q[0].y);
      if (plain && upright && low.x <= -1 && low.y <= -1 && high.x >= 1 && high.y >= 1) {
        dim = Vec4(q[0].r, q[0].g, q[0].b, q[0].a);
        found = v;
        return false;
      }
    }
    return true;
  });
  return found;
}

namespace {

void PaintRange(Renderer::Gpu& gpu, size_t from, size_t to) {
  const UiFrame& ui = gpu.ui;
  if (from >= to) return;
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gpu.UploadQuads(ui.quads);
  ForEachPiece(ui, [&](const Piece& p) {
    const size_t first = std::max(p.first, from), end = std::min(p.end, to);
    if (first < end) {
      if (p.segment->clipped) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(p.segment->x, p.segment->y, p.segment->width, p.segment->height);
      } else {
        glDisable(GL_SCISSOR_TEST);
      }
      gpu.DrawRun(*p.run, first, end - first, ui.transform);
    }
    return p.end < to;
  });
  glDisable(GL_SCISSOR_TEST);
}

}  // namespace

void PaintUi(Renderer::Gpu& gpu, size_t from, size_t to) {
  const size_t dimAt = gpu.dimAt;
  if (dimAt == kNoDim) {
    PaintRange(gpu, from, to);
    return;
  }
  // What lies under the folded dim is dimmed as it is drawn, as the world was; the dim itself
  // is not drawn.
  gpu.tint = gpu.dim;
  PaintRange(gpu, from, std::min(to, dimAt));
  gpu.tint = Vec4(0.0f);
  PaintRange(gpu, std::max(from, dimAt + 6), to);
}

}  // namespace gfx

}  // namespace engine
