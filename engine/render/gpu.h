#pragma once
// Inside the renderer: the GL objects and batches every pass shares (Renderer::Gpu), the atlas
// layout, and the pieces the renderer's files give each other: shader sources, unit meshes, the
// picture atlas and the UI painter. Only engine/render includes this.

#include <GLES3/gl3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <stb/stb_truetype.h>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/core/render_settings.h"
#include "engine/render/renderer.h"

namespace engine {

class ShapeRenderer;

namespace gfx {

inline constexpr float kPi = 3.14159265f;
inline constexpr int kShapeKinds = 8;
inline constexpr float kFontBakePixels = 64;
// One atlas for all quads: the font in the top rows, then a disc and a white patch, then the
// glyphs' outlines (each glyph's halo at the same place as the glyph, kOutlinePage rows lower),
// so every quad is one texture read (branching masks per pixel cost a software rasteriser dearly).
inline constexpr int kAtlasWidth = 1024, kAtlasHeight = 1280, kFontRows = 512, kOutlinePage = 768;
// A text's outline: the glyph drawn eight times around itself, this far (baked texels, the
// 0.06 of the font size the painter offsets by) at this opacity; baked once as a halo a glyph's
// outline is drawn from in one quad. Glyphs lie this many texels apart, so a halo (and the
// linear filter at its edge) never reaches the next one.
inline constexpr float kOutlineTexels = 0.06f * kFontBakePixels, kOutlineAlpha = 0.6f;
inline constexpr int kGlyphPad = 6;
inline constexpr float kDiscCenterX = 128, kDiscCenterY = 640, kDiscRadius = 126;  // texels
inline constexpr float kWhiteX = 300, kWhiteY = 516;
inline constexpr int kFirstGlyph = 32, kGlyphCount = 95;
// Pictures of models share one colour atlas of square cells, each drawn once, multisampled. The
// atlas starts as one cell and doubles (across its first row, then in rows) as pictures are asked
// for, up to this many columns and rows; a cell keeps its texels as it grows, and the UI reads
// pictures in texels, so what it recorded before the atlas grew still shows right.
inline constexpr int kPictureCell = 256, kPictureColumns = 8, kPictureRows = 4;
inline constexpr int kPictureSamples = 4;
inline constexpr float kPictureFieldOfView = 28;
// Pictures keep one daytime light whatever scene they first show in.
inline const Color kPictureAmbient{0.6f, 0.6f, 0.65f, 1};
// Just above the road markings.
inline constexpr float kShadowHeight = 0.13f;
inline const Color kCoinGold{1.0f, 0.78f, 0.15f, 1};

// ---- unit meshes (meshes.cpp) ---------------------------------------------------------------

struct MeshVertex {
  Vec3 position, normal;
  float alpha = 1;  // a share of the shape's own alpha: a beam's light fades across it
};
std::vector<MeshVertex> BoxMesh();
std::vector<MeshVertex> CylinderMesh();
// Latitude bands of a sphere of radius 0.5, its middle stretched by `bodyHalf` (a capsule).
std::vector<MeshVertex> RoundMesh(int bands, float capScale, float bodyHalf);
std::vector<MeshVertex> DiscMesh();
// A low cone of eight faces: trees, towers' tops, mountains.
std::vector<MeshVertex> ConeMesh();
// A square-based pyramid whose base fills the unit square: roofs and spires.
std::vector<MeshVertex> PyramidMesh();
// A flat fan of light in the y = 0 plane, narrow at z = -0.5 and as wide as the unit square at
// z = +0.5, its alpha falling off along it and to its sides.
std::vector<MeshVertex> BeamMesh();

// ---- shaders (shaders.cpp) -------------------------------------------------------------------

// The programs' text from engine/render/shaders/, without their first lines: Link puts the
// version and precision header in front.
extern const char* const kShapeVertex;
extern const char* const kShapeFragment;
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
extern const char* const kQuadVertex;
extern const char* const kQuadFragment;
extern const char* const kPictureFragment;
extern const char* const kCachedFragment;
// Read as GLSL ES 3.10 (multisampled textures), where the GL has it.
extern const char* const kResolveVertex;
extern const char* const kResolveFragment;
// A linked program; a shader that does not compile or link is logged as an error.
GLuint Link(const char* vertex, const char* fragment, bool es31 = false);

// ---- instances ------------------------------------------------------------------------------

struct ShapeInstance {
  float model[16];
  float normal[9];  // the inverse transpose of the model's 3 × 3 part, worked out once per shape
  float color[4];
  float emissive;
  // Of flat pieces laid on one another (road, markings) the later in scene order wins, whatever
  // order they are drawn in: filled with the shape's place in the scene, then, as it is drawn,
  // its place among the pieces of its plane (on the ground) or among the shapes of its kind.
  float rank;
};

struct QuadVertex {
  float x, y, z, u, v;
  float r, g, b, a;
};

// Consecutive quads drawn with one program: coverage from the single-channel atlas, colour
// from the picture atlas, or a cached picture of a part of the UI (`cache`, its texture). Runs
// keep the painter's order.
struct QuadRun {
  bool picture;
  size_t first;
  GLuint cache = 0;
  uint64_t drawing = 0;  // which drawing of the cached picture it shows
};

// A stretch of the recorded UI drawn under one scissor (window pixels), its runs [firstRun, endRun).
struct UiSegment {
  bool clipped = false;
  GLint x = 0, y = 0;
  GLsizei width = 0, height = 0;
  size_t firstRun = 0, endRun = 0;
  bool SameClip(const UiSegment& o) const {
    return clipped == o.clipped && (!clipped || (x == o.x && y == o.y && width == o.width && height == o.height));
  }
};

// Where a panel that hides the world lies: the window pixels it covers whole, less its rounded
// corners, as a cross of two rects (x, y, width, height).
struct UiHole {
  std::array<GLint, 4> across{}, upright{};
  bool operator==(const UiHole&) const = default;
};

// The frame's UI, recorded before the world is drawn so that the frame knows whether a panel
// hides the world, and how much of the UI (from its first quad on) is drawn as last frame.
struct UiFrame {
  std::vector<QuadVertex> quads;
  std::vector<QuadRun> runs;
  std::vector<UiSegment> segments;
  bool hidesWorld = false;
  std::optional<UiHole> hole;    // the hiding panel, when it is opaque enough that nothing shows through it
  int width = 0, height = 0;     // the window's
  uint64_t pictureVersion = 0;  // the picture atlas's, once recorded
  Mat4 transform{1.0f};
};

// How many of the first vertices `a` and `b` draw alike (whole quads, under the same scissors,
// with the same programs and textures), at most `limit`.
size_t CommonStart(const UiFrame& a, const UiFrame& b, size_t limit);

// A part of the UI (what a mask shows, a panel that hides the world) drawn once into a texture
// the size of what it covers, and drawn from there for as long as the part draws exactly the
// same quads (`quads`, `runs` from 0, `segments`) at the same window size with the same
// pictures in the atlas. Whatever changes in it (a text, a colour, a place, a child shown or
// hidden, a tween) changes those quads, and the part is drawn as it is.
struct UiCache {
  std::vector<QuadVertex> quads;
  std::vector<QuadRun> runs;
  std::vector<UiSegment> segments;
  int windowWidth = 0, windowHeight = 0;
  uint64_t pictureVersion = 0;
  bool drawn = false;  // the texture holds these quads
  uint64_t drawing = 0;  // counts the times the texture was drawn
  GLuint fbo = 0, texture = 0;
  GLsizei width = 0, height = 0;
  uint64_t lastUsed = 0;
};

// A cell of the picture atlas and what its picture was drawn from, so a changed sprite is drawn again.
struct PictureCell {
  int x = 0, y = 0;           // the cell's bottom-left texel
  int width = 0, height = 0;  // the picture's texels from there
  std::weak_ptr<const Sprite> sprite;
  std::weak_ptr<const Template> model;
  float yaw = 0, pitch = 0;
  Color background;
  Vec2 size{0.0f};
  uint64_t lastUsed = 0;
  bool Shows(const std::shared_ptr<Sprite>& s) const {
    return sprite.lock() == s && model.lock() == s->model && yaw == s->yaw && pitch == s->pitch &&
           background == s->background && size == s->size;
  }
};

// One shape of a model, relative to the model's root.
struct PictureShape {
  int kind;
  Mat4 model;
  Color color;
  bool emissive;
};

inline Vec3 Rgb(const Color& c) { return {c.r, c.g, c.b}; }
// A colour as it shows under a dim (colour and alpha) blended over it.
inline Vec3 UnderDim(Vec3 color, Vec4 dim) { return glm::mix(color, Vec3(dim), dim.a); }
// No dim folded into the frame (Renderer::Gpu::dimAt).
inline constexpr size_t kNoDim = static_cast<size_t>(-1);

inline float Hash(uint32_t seed) {
  seed ^= seed >> 16;
  seed *= 0x7feb352du;
  seed ^= seed >> 15;
  seed *= 0x846ca68bu;
  seed ^= seed >> 16;
  return static_cast<float>(seed & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

// Whether any axis of the transform collapses the object to nothing.
inline bool Collapsed(const Mat4& m) {
  return std::abs(glm::determinant(glm::mat3(m))) < 1e-9f;
}

struct Glyphs {
  std::array<stbtt_bakedchar, kGlyphCount> chars{};
  float ascent = 0, descent = 0;  // at the baked size
  bool ready = false;
};

struct View {
  Mat4 viewProjection{1.0f};
  Vec3 position{0.0f}, right{1, 0, 0}, up{0, 1, 0}, forward{0, 0, 1};
};
// A camera looks along its +Z; GL eyes look along -Z, hence the flip.
View MakeView(Vec3 position, Quat rotation, float fieldOfView, float aspect, float nearClip, float farClip);

Color ShapeColor(const ShapeRenderer& shape);
ShapeInstance MakeInstance(const Mat4& model, const Color& color, bool emissive);

}  // namespace gfx

// ---- GPU state ------------------------------------------------------------------------------

struct Renderer::Gpu {
  GLuint shapeProgram = 0, skyProgram = 0, quadProgram = 0, pictureProgram = 0, cachedProgram = 0;
  GLuint meshVao[gfx::kShapeKinds] = {}, meshVbo[gfx::kShapeKinds] = {}, instanceVbo[gfx::kShapeKinds] = {};
  GLsizei meshVertices[gfx::kShapeKinds] = {};
  std::vector<Vec3> meshPoints[gfx::kShapeKinds];  // the unit meshes' vertices, for framing pictures
  GLuint emptyVao = 0, quadVao = 0, quadVbo = 0, fontTexture = 0;
  gfx::Glyphs glyphs;
  std::vector<gfx::ShapeInstance> opaque[gfx::kShapeKinds], mirrored[gfx::kShapeKinds], transparent[gfx::kShapeKinds];
  std::vector<gfx::QuadVertex> quads;
  std::vector<gfx::QuadRun> quadRuns;
  size_t runFloor = 0;  // runs below this are closed: the next quad starts a run of its own
  gfx::UiFrame ui;
  // Cached parts of the UI by the object whose part they are; a part is only drawn from its
  // texture when it draws the same quads, so an object's address standing for another is harmless.
  std::unordered_map<const void*, gfx::UiCache> uiCaches;
  uint64_t pictureVersion = 0;  // counts the pictures drawn into the picture atlas
  // The picture atlas, made on the first picture: its texture and framebuffer, and its size in
  // texels (it grows as pictures are asked for).
  GLuint pictureTexture = 0, pictureFbo = 0;
  int pictureWidth = 0, pictureHeight = 0;
  // The multisampled framebuffer a picture is drawn in before it is resolved into its cell, made
  // as big as the frame's pictures need and let go once they are drawn. Where the GL reads
  // multisampled textures (OpenGL ES 3.1), its colour is one (`sampleTexture`) that
  // `resolveProgram` averages straight into the cell; elsewhere a resolving blit goes into a
  // single-sampled cell first (it must keep its rectangle), then into the atlas.
  GLuint sampleFbo = 0, sampleColor = 0, sampleTexture = 0, sampleDepth = 0, resolveFbo = 0, resolveColor = 0;
  GLuint resolveProgram = 0;
  int sampleWidth = 0, sampleHeight = 0, sampleCount = 0;
  bool picturesFailed = false;
  // The world as a still, kept while a panel hides it (Image::hidesWorld) or while nothing in it
  // changes, with the start of the UI over it that stood still too (a dim, a panel, the cards):
  // the frames that follow show the still in place of the world and that part of the UI, for as
  // long as they would draw them alike.
  GLuint stillFbo = 0, stillColor = 0;
  int stillWidth = 0, stillHeight = 0;
  const void* stillCamera = nullptr;  // the camera the still was seen through
  bool stillValid = false, stillFailed = false;
  std::vector<float> stillWorld;  // what the world in the still was drawn from (see WorldKey)
  gfx::UiFrame stillUi;           // the UI of the frame the still was taken in
  size_t stillShows = 0;          // and how many of its first vertices the still holds
  std::optional<gfx::UiHole> stillHole;  // the panel the world in the still was not drawn under
  std::vector<float> lastWorld;   // the world of the frame before
  // A dim over the whole window (a result screen's), folded into the colours of what lies under
  // it instead of blended over every pixel: its colour and alpha, and its first vertex in the
  // recorded UI (none: kNoDim). `tint` is what the quads and shapes drawn now are dimmed by.
  Vec4 dim{0.0f};
  size_t dimAt = gfx::kNoDim;
  Vec4 tint{0.0f};
  gfx::UiFrame lastUi;            // and its UI
  // Copies the frame drawn so far into the still; false when the window's buffer cannot be copied.
  bool TakeStill();
  // Puts the still in the frame in place of the world; false when there is none of this size and camera.
  bool ShowStill();
  std::vector<gfx::PictureCell> pictureCells;
  // Models built for pictures, kept until the engine has destroyed them at the end of their frame.
  std::vector<std::unique_ptr<Scene>> builtModels;
  uint64_t frame = 0;
  int width = 0, height = 0;
  RenderStats* stats = nullptr;

  void Build();
  void BakeAtlas();
  // The glyphs go into the atlas's top rows; without the font, text is left out.
  void BakeFont(std::vector<unsigned char>& atlas);
  void Release();
  // Frees the models whose holder the engine has destroyed (picture_atlas.cpp).
  void FreeBuiltModels();

  // ---- text layout: one call per line, in a frame whose x runs along `right` and y along `up` ----

  // Width of a line at the baked size.
  float LineWidth(const std::string& line) const {
    float width = 0;
    for (unsigned char c : line)
      if (c >= gfx::kFirstGlyph && c < gfx::kFirstGlyph + gfx::kGlyphCount) width += glyphs.chars[c - gfx::kFirstGlyph].xadvance;
    return width;
  }

  // The text's lines as written ('\n' breaks them).
  static std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
      if (c == '\n') lines.emplace_back();
      else lines.back() += c;
    }
    return lines;
  }

  // The lines broken between words so that each fits `width` (baked units); a word wider than
  // that is broken between letters.
  std::vector<std::string> WrapLines(const std::vector<std::string>& lines, float width) const {
    std::vector<std::string> rows;
    for (const std::string& line : lines) {
      std::string row;
      size_t at = 0;
      while (at <= line.size()) {
        const size_t space = std::min(line.find(' ', at), line.size());
        const std::string word = line.substr(at, space - at);
        const std::string joined = row.empty() ? word : row + " " + word;
        if (LineWidth(joined) <= width || (row.empty() && word.empty())) {
          row = joined;
        } else {
          if (!row.empty()) rows.push_back(row);
          row.clear();
          for (char c : word) {
            if (!row.empty() && LineWidth(row + c) > width) {
              rows.push_back(row);
              row.clear();
            }
            row += c;
          }
        }
        at = space + 1;
      }
      rows.push_back(row);
    }
    return rows;
  }

  float LineHeight() const { return (glyphs.ascent - glyphs.descent) * 1.1f; }

  // Glyph quads of the lines placed by `place` (baked units, y up), around the origin: `alignX`
  // 0 puts it at the lines' left, 1 at their right; `alignY` 1 at the block's top, 0.5 its middle.
  template <class Place>
  void LayoutLines(const std::vector<std::string>& lines, float alignX, float alignY, Place&& place) const {
    const float lineHeight = LineHeight();
    const float blockTop = lineHeight * static_cast<float>(lines.size()) * (1.0f - alignY);
    for (size_t i = 0; i < lines.size(); ++i) {
      const float baseline = blockTop - lineHeight * static_cast<float>(i) - glyphs.ascent -
                             (lineHeight - (glyphs.ascent - glyphs.descent)) * 0.5f;
      float x = -LineWidth(lines[i]) * alignX;
      for (unsigned char c : lines[i]) {
        if (c < gfx::kFirstGlyph || c >= gfx::kFirstGlyph + gfx::kGlyphCount) continue;
        const stbtt_bakedchar& g = glyphs.chars[c - gfx::kFirstGlyph];
        const float x0 = x + g.xoff, x1 = x0 + static_cast<float>(g.x1 - g.x0);
        const float y1 = baseline - g.yoff, y0 = y1 - static_cast<float>(g.y1 - g.y0);
        place(x0, y0, x1, y1, static_cast<float>(g.x0) / gfx::kAtlasWidth, static_cast<float>(g.y1) / gfx::kAtlasHeight,
              static_cast<float>(g.x1) / gfx::kAtlasWidth, static_cast<float>(g.y0) / gfx::kAtlasHeight);
        x += g.xadvance;
      }
    }
  }
  template <class Place>
  void LayoutText(const std::string& text, float alignX, Place&& place) const {
    LayoutLines(SplitLines(text), alignX, 0.5f, place);
  }

  // Atlas uv of a point of the disc, in units of its radius from its centre.
  static Vec2 DiscUv(Vec2 unit) {
    return {(gfx::kDiscCenterX + unit.x * gfx::kDiscRadius) / gfx::kAtlasWidth, (gfx::kDiscCenterY + unit.y * gfx::kDiscRadius) / gfx::kAtlasHeight};
  }

  // A quad from four corners (counter-clockwise from bottom-left). `shape` says what masks it:
  // mode 0 nothing (uvs unused), 1 a rounded rect and 2 an ellipse, both of half size
  // (shape.y, shape.z) with the uvs as offsets from its centre, 3 a glyph with atlas uvs.
  void PushQuad(const Vec3 corners[4], const Vec2 uvs[4], const Color& color, Vec4 shape);
  void Emit(const Vec3 corners[4], const Vec2 atlas[4], const Color& color, bool picture = false, GLuint cache = 0);
  // An axis-aligned part of a rounded rect as up to nine cells: the corners are quarters of the
  // disc, the sides its radii stretched, the middle solid. Corners and uvs map linearly.
  void RoundedRect(const Vec3 corners[4], const Vec2 uvs[4], const Color& color, Vec2 half, float radius);
  // One upload, then a draw per run of quads that share a program.
  void DrawQuads(const Mat4& transform);
  void UploadQuads(const std::vector<gfx::QuadVertex>& vertices);
  // The runs [first, end) of the uploaded quads, `total` of them.
  void DrawRuns(const std::vector<gfx::QuadRun>& runs, size_t first, size_t end, size_t total, const Mat4& transform);
  // `count` uploaded vertices from `first`, with the program and texture of `run`.
  void DrawRun(const gfx::QuadRun& run, size_t first, size_t count, const Mat4& transform);
  // Blended batches, in scene order.
  void DrawShapes(std::vector<gfx::ShapeInstance> (&batches)[gfx::kShapeKinds]);
  // Opaque batches, so that the depth test spares the pixels they hide: the shapes standing up,
  // nearest first, of ordinary size, then the wide ones; last the pieces laid on the ground
  // (roads, kerbs, markings, the ground, the sea), highest first. `mirrored` turns the winding
  // of its batches.
  void DrawOpaque(std::vector<gfx::ShapeInstance> (&batches)[gfx::kShapeKinds],
                  std::vector<gfx::ShapeInstance> (&mirrored)[gfx::kShapeKinds], const gfx::View& view);
  // One instanced draw of a run of a batch.
  void DrawInstances(int kind, const gfx::ShapeInstance* first, size_t count);
};

namespace gfx {

// Makes the shape program current with a view, its light and its fog (start, end, on): the
// strong ambient of the look, and a directional light that eases off as the ambient grows.
void UseShapeProgram(const Renderer::Gpu& gpu, const View& view, Vec4 viewDepth, Vec3 toLight, Vec3 ambient,
                     Vec3 fogColor, Vec3 fog);

// The atlas cell showing the sprite's model, drawn there on first sight (picture_atlas.cpp);
// null when the atlas cannot be made or is full this frame.
const PictureCell* PictureFor(Renderer::Gpu& gpu, const std::shared_ptr<Sprite>& sprite);
// Lets go of the buffers the frame's new pictures were drawn in.
void ReleasePictureSamples(Renderer::Gpu& gpu);

// Records every canvas into gpu.ui (ui_painter.cpp): before the world is drawn, as it draws
// the pictures the UI shows and the cached parts that changed.
void RecordUi(Renderer::Gpu& gpu, int width, int height);
// Marks the recorded hiding panel in the depth buffer as nearer than anything, so that the world
// is not drawn under it.
void MaskHole(Renderer::Gpu& gpu);
// The first vertex of the recorded UI's first plain, see-through quad that covers the whole
// window unclipped (a dim), and its colour; kNoDim when there is none.
size_t FindWorldDim(const UiFrame& ui, Vec4& dim);
// Draws the vertices [from, to) of the recorded UI over the frame through the letterbox; the
// quads under a folded dim are dimmed as they are drawn and the dim itself is left out.
void PaintUi(Renderer::Gpu& gpu, size_t from, size_t to);

}  // namespace gfx

}  // namespace engine
