// The renderer's GL objects and batches: programs, unit meshes, the atlas of glyphs and masks,
// and the quad and shape batches every pass fills and draws.
#include "engine/render/gpu.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include "engine/core/log.h"
#include "engine/core/scene_parts.h"

namespace engine {

using namespace gfx;

namespace {
// A file that cannot be opened leaves the stream failed, so both iterators compare equal and the
// result is empty. BakeFont takes that as "try the next path".
std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}
}  // namespace

void Renderer::Gpu::Build() {
  shapeProgram = Link(kShapeVertex, kShapeFragment);
  skyProgram = Link(kSkyVertex, kSkyFragment);
  quadProgram = Link(kQuadVertex, kQuadFragment);
  pictureProgram = Link(kQuadVertex, kPictureFragment);
  cachedProgram = Link(kQuadVertex, kCachedFragment);
  const std::vector<MeshVertex> meshes[kShapeKinds] = {BoxMesh(), CylinderMesh(), RoundMesh(8, 1, 0),
                                                       RoundMesh(8, 0.5f, 0.25f), DiscMesh(),
                                                       ConeMesh(), PyramidMesh(), BeamMesh()};
  for (int k = 0; k < kShapeKinds; ++k) {
    for (const MeshVertex& v : meshes[k]) meshPoints[k].push_back(v.position);
    glGenVertexArrays(1, &meshVao[k]);
    glBindVertexArray(meshVao[k]);
    glGenBuffers(1, &meshVbo[k]);
    glBindBuffer(GL_ARRAY_BUFFER, meshVbo[k]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(meshes[k].size() * sizeof(MeshVertex)), meshes[k].data(),
                 GL_STATIC_DRAW);
    meshVertices[k] = static_cast<GLsizei>(meshes[k].size());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(12);
    glVertexAttribPointer(12, 1, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, alpha)));
    glGenBuffers(1, &instanceVbo[k]);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo[k]);
    for (int column = 0; column < 4; ++column) {
      glEnableVertexAttribArray(2 + column);
      glVertexAttribPointer(2 + column, 4, GL_FLOAT, GL_FALSE, sizeof(ShapeInstance),
                            reinterpret_cast<void*>(sizeof(float) * 4 * column));
      glVertexAttribDivisor(2 + column, 1);
    }
    glEnableVertexAttribArray(6);
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(ShapeInstance),
                          reinterpret_cast<void*>(offsetof(ShapeInstance, color)));
    glVertexAttribDivisor(6, 1);
    glEnableVertexAttribArray(7);
    glVertexAttribPointer(7, 1, GL_FLOAT, GL_FALSE, sizeof(ShapeInstance),
                          reinterpret_cast<void*>(offsetof(ShapeInstance, emissive)));
    glVertexAttribDivisor(7, 1);
    glEnableVertexAttribArray(11);
    glVertexAttribPointer(11, 1, GL_FLOAT, GL_FALSE, sizeof(ShapeInstance),
                          reinterpret_cast<void*>(offsetof(ShapeInstance, rank)));
    glVertexAttribDivisor(11, 1);
    for (int column = 0; column < 3; ++column) {
      glEnableVertexAttribArray(8 + column);
      glVertexAttribPointer(8 + column, 3, GL_FLOAT, GL_FALSE, sizeof(ShapeInstance),
                            reinterpret_cast<void*>(offsetof(ShapeInstance, normal) + sizeof(float) * 3 * column));
      glVertexAttribDivisor(8 + column, 1);
    }
  }
  glGenVertexArrays(1, &emptyVao);
  glGenVertexArrays(1, &quadVao);
  glBindVertexArray(quadVao);
  glGenBuffers(1, &quadVbo);
  glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), reinterpret_cast<void*>(offsetof(QuadVertex, u)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), reinterpret_cast<void*>(offsetof(QuadVertex, r)));
  glBindVertexArray(0);
  BakeAtlas();
}

// Builds one single-channel coverage texture holding the glyphs, a soft disc and a white patch, so
// that text, discs, rounded corners and plain fills can share a texture and be drawn in one call.
// The font goes first because stb_truetype clears the rows it bakes into.
void Renderer::Gpu::BakeAtlas() {
  std::vector<unsigned char> atlas(static_cast<size_t>(kAtlasWidth) * kAtlasHeight);
  BakeFont(atlas);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - kDiscCenterX, dy = static_cast<float>(512 + y) + 0.5f - kDiscCenterY;
      // Coverage falls from 1 to 0 over one pixel across the rim. A pixel centre half a pixel
      // inside the radius gets 255, one exactly on it 0.5 and so 128, and one half a pixel outside
      // 0.
      const float coverage = std::clamp(kDiscRadius - std::hypot(dx, dy) + 0.5f, 0.0f, 1.0f);
      atlas[static_cast<size_t>(512 + y) * kAtlasWidth + static_cast<size_t>(x)] = static_cast<unsigned char>(coverage * 255 + 0.5f);
    }
  // Plain fills sample the middle of this patch. It is 8 texels wide rather than one so that
  // linear filtering there blends white with white.
  for (int y = 0; y < 8; ++y)
    std::fill_n(atlas.begin() + (512 + y) * kAtlasWidth + static_cast<int>(kWhiteX) - 4, 8, 255);
  glGenTextures(1, &fontTexture);
  glBindTexture(GL_TEXTURE_2D, fontTexture);
  // The rows are packed bytes; GL's default alignment of 4 would misread any width that is not a
  // multiple of 4.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasWidth, kAtlasHeight, 0, GL_RED, GL_UNSIGNED_BYTE, atlas.data());
  // Only level 0 is uploaded, and the default minifying filter expects mipmaps, without which the
  // texture would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

namespace {
// The halo an outlined glyph is drawn from: over each texel, the eight copies of the glyph the
// outline is made of (offset by kOutlineTexels round it, each at kOutlineAlpha), as one coverage.
void BakeOutline(std::vector<unsigned char>& atlas, const stbtt_bakedchar& g) {
  auto coverage = [&](int x, int y) {
    if (x < g.x0 || x >= g.x1 || y < g.y0 || y >= g.y1) return 0.0f;
    return static_cast<float>(atlas[static_cast<size_t>(y) * kAtlasWidth + static_cast<size_t>(x)]) / 255;
  };
  // Read between texel centres as the GL's linear filter reads the copies.
  auto sample = [&](float x, float y) {
    const float fx = x - 0.5f, fy = y - 0.5f;
    const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    const float tx = fx - static_cast<float>(ix), ty = fy - static_cast<float>(iy);
    return (coverage(ix, iy) * (1 - tx) + coverage(ix + 1, iy) * tx) * (1 - ty) +
           (coverage(ix, iy + 1) * (1 - tx) + coverage(ix + 1, iy + 1) * tx) * ty;
  };
  for (int y = g.y0 - kGlyphPad; y < g.y1 + kGlyphPad; ++y)
    for (int x = g.x0 - kGlyphPad; x < g.x1 + kGlyphPad; ++x) {
      float clear = 1;
      for (int i = 0; i < 8; ++i) {
        const float a = kPi * 0.25f * static_cast<float>(i);
        clear *= 1 - kOutlineAlpha * sample(static_cast<float>(x) + 0.5f - std::cos(a) * kOutlineTexels,
                                            static_cast<float>(y) + 0.5f - std::sin(a) * kOutlineTexels);
      }
      atlas[static_cast<size_t>(y + kOutlinePage) * kAtlasWidth + static_cast<size_t>(x)] =
          static_cast<unsigned char>(std::clamp(1 - clear, 0.0f, 1.0f) * 255 + 0.5f);
    }
}
}  // namespace

// The glyphs go into the atlas's top rows, kGlyphPad texels clear all round, and their outlines
// into the outline page; without the font, text is left out.
void Renderer::Gpu::BakeFont(std::vector<unsigned char>& atlas) {
  std::vector<unsigned char> font;
  for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                           "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf", "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf"}) {
    font = ReadBytes(path);
    if (!font.empty()) break;
  }
  stbtt_fontinfo info;
  if (font.empty() || !stbtt_InitFont(&info, font.data(), 0)) {
    Debug::LogWarning("No DejaVu Sans Bold font found: text is not drawn");
    return;
  }
  const float scale = stbtt_ScaleForPixelHeight(&info, kFontBakePixels);
  // Row by row, as stb's own baker packs them, with room for the halos between.
  int x = kGlyphPad, y = kGlyphPad, rowBottom = kGlyphPad;
  for (int i = 0; i < kGlyphCount; ++i) {
    const int glyph = stbtt_FindGlyphIndex(&info, kFirstGlyph + i);
    int advance = 0, bearing = 0, bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    stbtt_GetGlyphHMetrics(&info, glyph, &advance, &bearing);
    stbtt_GetGlyphBitmapBox(&info, glyph, scale, scale, &bx0, &by0, &bx1, &by1);
    const int width = bx1 - bx0, height = by1 - by0;
    if (x + width + kGlyphPad > kAtlasWidth) {
      x = kGlyphPad;
      y = rowBottom;
    }
    if (y + height + kGlyphPad > kFontRows) {
      Debug::LogWarning("The font does not fit its atlas: text is not drawn");
      return;
    }
    stbtt_MakeGlyphBitmap(&info, atlas.data() + static_cast<size_t>(y) * kAtlasWidth + static_cast<size_t>(x), width,
                          height, kAtlasWidth, scale, scale, glyph);
    stbtt_bakedchar& c = glyphs.chars[static_cast<size_t>(i)];
    c.x0 = static_cast<unsigned short>(x);
    c.y0 = static_cast<unsigned short>(y);
    c.x1 = static_cast<unsigned short>(x + width);
    c.y1 = static_cast<unsigned short>(y + height);
    c.xoff = static_cast<float>(bx0);
    c.yoff = static_cast<float>(by0);
    c.xadvance = scale * static_cast<float>(advance);
    BakeOutline(atlas, c);
    x += width + 2 * kGlyphPad;
    rowBottom = std::max(rowBottom, y + height + 2 * kGlyphPad);
  }
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
  glyphs.ascent = static_cast<float>(ascent) * scale;
  glyphs.descent = static_cast<float>(descent) * scale;
  glyphs.ready = true;
}

void Renderer::Gpu::Release() {
  for (int k = 0; k < kShapeKinds; ++k) {
    glDeleteBuffers(1, &meshVbo[k]);
    glDeleteBuffers(1, &instanceVbo[k]);
    glDeleteVertexArrays(1, &meshVao[k]);
  }
  glDeleteBuffers(1, &quadVbo);
  glDeleteVertexArrays(1, &quadVao);
  glDeleteVertexArrays(1, &emptyVao);
  glDeleteTextures(1, &fontTexture);
  glDeleteProgram(shapeProgram);
  glDeleteProgram(skyProgram);
  glDeleteProgram(quadProgram);
  glDeleteProgram(pictureProgram);
  glDeleteProgram(cachedProgram);
  glDeleteProgram(resolveProgram);
  for (auto& [part, cache] : uiCaches) {
    glDeleteFramebuffers(1, &cache.fbo);
    glDeleteTextures(1, &cache.texture);
  }
  uiCaches.clear();
  glDeleteFramebuffers(1, &pictureFbo);
  ReleasePictureSamples(*this);
  glDeleteTextures(1, &pictureTexture);
  glDeleteFramebuffers(1, &stillFbo);
  glDeleteRenderbuffers(1, &stillColor);
  FreeBuiltModels();
  // Models the engine has not destroyed yet are still in its component lists: they are left
  // to the process rather than freed under a running engine.
  if (Engine::TryCurrent())
    for (auto& scene : builtModels) (void)scene.release();
  builtModels.clear();
}

bool Renderer::Gpu::TakeStill() {
  if (stillFailed) return false;
  if (!stillFbo) {
    // A multisampled window buffer cannot take a blit back in.
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    if (samples > 0) {
      stillFailed = true;
      return false;
    }
    glGenFramebuffers(1, &stillFbo);
    glGenRenderbuffers(1, &stillColor);
  }
  if (stillWidth != width || stillHeight != height) {
    glBindRenderbuffer(GL_RENDERBUFFER, stillColor);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, stillFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, stillColor);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
      stillFailed = true;
      return false;
    }
    stillWidth = width;
    stillHeight = height;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, stillFbo);
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  stillValid = glGetError() == GL_NO_ERROR;
  stillCamera = Camera::Main();
  return stillValid;
}

bool Renderer::Gpu::ShowStill() {
  if (!stillValid || stillWidth != width || stillHeight != height || stillCamera != Camera::Main()) return false;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, stillFbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  stats->drawCalls++;
  return true;
}

// The shape packs the mode in x, the half size in y and z, and the corner radius in w. Mode 1 is a
// rounded rectangle, 2 a disc, 3 takes the uvs as atlas coordinates, and other modes are a plain
// fill. For modes 1 and 2 the uvs are offsets from the shape's centre, in the units of the half
// size.
void Renderer::Gpu::PushQuad(const Vec3 corners[4], const Vec2 uvs[4], const Color& color, Vec4 shape) {
  const int mode = static_cast<int>(shape.x + 0.5f);
  // The floor keeps the division for discs finite when a side is zero.
  const Vec2 half{std::max(shape.y, 1e-4f), std::max(shape.z, 1e-4f)};
  Vec2 atlas[4];
  for (int i = 0; i < 4; ++i) {
    // Dividing by the half size puts the rim at 1: with a half size of 20 by 10, the uv (20, 0)
    // becomes (1, 0).
    if (mode == 2) atlas[i] = DiscUv(uvs[i] / half);
    else if (mode == 3) atlas[i] = uvs[i];
    else atlas[i] = {kWhiteX / kAtlasWidth, kWhiteY / kAtlasHeight};
  }
  // Exact comparison is enough to pick out upright quads, with corners running along x first and
  // then y. A turned quad in mode 1 falls through to a plain fill with square corners.
  const bool axisAligned = corners[0].y == corners[1].y && corners[1].x == corners[2].x &&
                           corners[2].y == corners[3].y && corners[3].x == corners[0].x;
  if (mode == 1 && axisAligned) {
    // Limiting the radius to the shorter half side keeps opposite corners from crossing: 30 on a
    // half size of 20 by 10 becomes 10.
    RoundedRect(corners, uvs, color, half, std::min(shape.w, std::min(half.x, half.y)));
    return;
  }
  Emit(corners, atlas, color);
}

void Renderer::Gpu::Emit(const Vec3 corners[4], const Vec2 atlas[4], const Color& color, bool picture, GLuint cache) {
  static constexpr int kOrder[6] = {0, 1, 2, 0, 2, 3};
  if (quadRuns.size() <= runFloor || quadRuns.back().picture != picture || quadRuns.back().cache != cache)
    quadRuns.push_back({picture, quads.size(), cache});
  for (int i : kOrder)
    quads.push_back({corners[i].x, corners[i].y, corners[i].z, atlas[i].x, atlas[i].y, color.r, color.g, color.b, color.a});
}

// Cuts the rectangle into 3 by 3 cells. Corner cells show a quarter of the atlas disc, side cells
// stretch its centre line, and the middle cell samples the disc's centre.
void Renderer::Gpu::RoundedRect(const Vec3 corners[4], const Vec2 uvs[4], const Color& color, Vec2 half, float radius) {
  // Handled apart because the cells below divide by the radius.
  if (radius <= 0) {
    const Vec2 white{kWhiteX / kAtlasWidth, kWhiteY / kAtlasHeight};
    const Vec2 atlas[4] = {white, white, white, white};
    Emit(corners, atlas, color);
    return;
  }
  const float u0 = uvs[0].x, u1 = uvs[2].x, v0 = uvs[0].y, v1 = uvs[2].y;
  // An empty uv range covers nothing, and corner would divide by zero.
  if (u1 == u0 || v1 == v0) return;
  // For a half width of 20 and a radius of 5 the edges are -20, -15, 15 and 20. In the first
  // column unit then runs from -1 to 0, and in the last from 0 to 1.
  const float xs[4] = {-half.x, -half.x + radius, half.x - radius, half.x};
  const float ys[4] = {-half.y, -half.y + radius, half.y - radius, half.y};
  // Disc units of an offset within a column (or row) of cells: rim to centre, centre, centre to rim.
  auto unit = [radius](float t, int cell, const float* edges) {
    if (cell == 0) return (t - edges[1]) / radius;
    if (cell == 2) return (t - edges[2]) / radius;
    return 0.0f;
  };
  // Turns a uv back into a position by its share of the uv range, which also works when the uvs
  // run backwards. Depth is taken from the first corner, so the quad must be flat in z.
  auto corner = [&](float u, float v) {
    const float fx = (u - u0) / (u1 - u0), fy = (v - v0) / (v1 - v0);
    return Vec3(corners[0].x + (corners[2].x - corners[0].x) * fx, corners[0].y + (corners[2].y - corners[0].y) * fy,
                corners[0].z);
  };
  const float lowU = std::min(u0, u1), highU = std::max(u0, u1), lowV = std::min(v0, v1), highV = std::max(v0, v1);
  for (int cy = 0; cy < 3; ++cy)
    for (int cx = 0; cx < 3; ++cx) {
      // The uvs may span just part of the shape, so each cell is cut to that part. With u from -20
      // to 0 in the example above, the middle column ends at 0 and the last, from 15 to 0, is
      // skipped as empty. A radius equal to the half size empties the middle column or row in the
      // same way.
      const float a = std::max(xs[cx], lowU), b = std::min(xs[cx + 1], highU);
      const float c = std::max(ys[cy], lowV), d = std::min(ys[cy + 1], highV);
      if (b <= a || d <= c) continue;
      const Vec3 cell[4] = {corner(a, c), corner(b, c), corner(b, d), corner(a, d)};
      const Vec2 atlas[4] = {DiscUv({unit(a, cx, xs), unit(c, cy, ys)}), DiscUv({unit(b, cx, xs), unit(c, cy, ys)}),
                             DiscUv({unit(b, cx, xs), unit(d, cy, ys)}), DiscUv({unit(a, cx, xs), unit(d, cy, ys)})};
      Emit(cell, atlas, color);
    }
}

void Renderer::Gpu::DrawQuads(const Mat4& transform) {
  if (quads.empty()) return;
  UploadQuads(quads);
  DrawRuns(quadRuns, 0, quadRuns.size(), quads.size(), transform);
  quads.clear();
  quadRuns.clear();
  runFloor = 0;
}

void Renderer::Gpu::UploadQuads(const std::vector<QuadVertex>& vertices) {
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(quadVao);
  glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(QuadVertex)), vertices.data(),
               GL_STREAM_DRAW);
}

void Renderer::Gpu::DrawRuns(const std::vector<QuadRun>& runs, size_t first, size_t end, size_t total, const Mat4& transform) {
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(quadVao);
  for (size_t i = first; i < end; ++i) {
    const size_t last = i + 1 < runs.size() ? runs[i + 1].first : total;
    DrawRun(runs[i], runs[i].first, last - runs[i].first, transform);
  }
}

void Renderer::Gpu::DrawRun(const QuadRun& run, size_t first, size_t count, const Mat4& transform) {
  if (count == 0) return;
  const GLuint program = run.cache ? cachedProgram : run.picture ? pictureProgram : quadProgram;
  glUseProgram(program);
  glUniformMatrix4fv(glGetUniformLocation(program, "uTransform"), 1, GL_FALSE, glm::value_ptr(transform));
  glBindTexture(GL_TEXTURE_2D, run.cache ? run.cache : run.picture ? pictureTexture : fontTexture);
  glUniform1i(glGetUniformLocation(program, "uAtlas"), 0);
  glUniform4fv(glGetUniformLocation(program, "uDim"), 1, glm::value_ptr(tint));
  if (run.picture && !run.cache)
    glUniform2f(glGetUniformLocation(program, "uTexel"), 1.0f / static_cast<float>(std::max(pictureWidth, 1)),
                1.0f / static_cast<float>(std::max(pictureHeight, 1)));
  // Cached parts and pictures hold premultiplied colour.
  const bool premultiplied = run.cache || run.picture;
  if (premultiplied) glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(count));
  if (premultiplied) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  stats->drawCalls++;
  stats->triangles += static_cast<int64_t>(count / 3);
}

void Renderer::Gpu::DrawInstances(int kind, const ShapeInstance* first, size_t count) {
  if (count == 0) return;
  glBindVertexArray(meshVao[kind]);
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo[kind]);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(ShapeInstance)), first, GL_STREAM_DRAW);
  glDrawArraysInstanced(GL_TRIANGLES, 0, meshVertices[kind], static_cast<GLsizei>(count));
  stats->drawCalls++;
  stats->triangles += static_cast<int64_t>(meshVertices[kind] / 3) * static_cast<int64_t>(count);
}

namespace {
// Ranks a batch's shapes in scene order (see ShapeInstance::rank).
void RankInSceneOrder(std::vector<ShapeInstance>& batch) {
  for (size_t i = 0; i < batch.size(); ++i) batch[i].rank = static_cast<float>(i);
}
}  // namespace

void Renderer::Gpu::DrawShapes(std::vector<ShapeInstance> (&batches)[kShapeKinds]) {
  for (int k = 0; k < kShapeKinds; ++k) {
    RankInSceneOrder(batches[k]);
    DrawInstances(k, batches[k].data(), batches[k].size());
    batches[k].clear();
  }
}

namespace {
// A shape's reach is half the diagonal of its box; one reaching farther than this lies under
// or behind the scene's ordinary shapes, so it is drawn after all of them.
constexpr float kWide = 20;

// A piece laid on the ground: a level slab (its up axis straight up, the others flat) at least
// four times as wide as it is thick, no thicker than a unit, its top below a unit high (roads,
// kerbs, markings, the ground, the map's sea, shores and fields). Seen from above, of such
// pieces the higher one covers the lower wherever they overlap. Its top height comes back in `top`.
bool LiesOnGround(const float* m, float& top) {
  const float thickness = std::abs(m[5]);
  const float across = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
  const float along = std::sqrt(m[8] * m[8] + m[9] * m[9] + m[10] * m[10]);
  constexpr float kTilt = 1e-3f;
  if (std::abs(m[4]) > kTilt * thickness || std::abs(m[6]) > kTilt * thickness || std::abs(m[1]) > kTilt * across ||
      std::abs(m[9]) > kTilt * along)
    return false;
  top = m[13] + 0.5f * thickness;
  return thickness <= 1 && std::min(across, along) >= 4 * thickness && top < 1;
}

// One piece of the ground layer: where it lies in its batch and what orders it.
struct GroundPiece {
  int top;  // its top height in thousandths of a unit: pieces within that are one plane
  int side, kind;
  float rank;  // its place in the scene, then its rank in its plane (see RankPlanes)
  uint32_t index;
  Vec2 low, high;  // its footprint's box on the ground (x, z)
  Vec4 look;       // its colour, and whether it glows in the alpha's place
  // Highest first, so that what lies beneath fails the depth test; within one plane, kind by
  // kind (one draw each) and the piece that wins the plane (the higher rank) first.
  bool operator<(const GroundPiece& o) const {
    if (top != o.top) return top > o.top;
    if (side != o.side) return side < o.side;
    if (kind != o.kind) return kind < o.kind;
    return rank > o.rank;
  }
};

GroundPiece MakeGroundPiece(const ShapeInstance& instance, float top, int side, int kind, uint32_t index) {
  const float* m = instance.model;
  const Vec2 half(0.5f * (std::abs(m[0]) + std::abs(m[8])), 0.5f * (std::abs(m[2]) + std::abs(m[10])));
  const Vec2 centre(m[12], m[14]);
  return {static_cast<int>(std::lround(top * 1000)), side, kind, instance.rank, index, centre - half, centre + half,
          Vec4(instance.color[0], instance.color[1], instance.color[2], instance.emissive)};
}

// Ranks the pieces of each plane so that, of two pieces that overlap there and look different,
// the later in the scene wins: a piece ranks one above the highest earlier piece of another look
// it overlaps. Pieces of one look may tie (which of them shows makes no difference), so the ranks
// stay small, and so do their depth offsets (see the shape shader). Each plane's ranks start
// above the highest of the plane below, so an offset never lifts a lower piece over a higher one.
void RankPlanes(std::vector<GroundPiece>& pieces) {
  std::sort(pieces.begin(), pieces.end(), [](const GroundPiece& a, const GroundPiece& b) {
    return a.top != b.top ? a.top < b.top : a.rank != b.rank ? a.rank < b.rank : a.kind != b.kind ? a.kind < b.kind : a.index < b.index;
  });
  float base = 0;  // the lowest rank of this plane
  for (size_t first = 0; first < pieces.size();) {
    size_t end = first;
    while (end < pieces.size() && pieces[end].top == pieces[first].top) ++end;
    float highest = base;
    for (size_t i = first; i < end; ++i) {
      GroundPiece& piece = pieces[i];
      float rank = base;
      for (size_t j = first; j < i; ++j) {
        const GroundPiece& under = pieces[j];
        if (under.look != piece.look && under.low.x < piece.high.x && piece.low.x < under.high.x &&
            under.low.y < piece.high.y && piece.low.y < under.high.y)
          rank = std::max(rank, under.rank + 1);
      }
      piece.rank = rank;
      highest = std::max(highest, rank);
    }
    base = highest + 1;
    first = end;
  }
}
}  // namespace

void Renderer::Gpu::DrawOpaque(std::vector<ShapeInstance> (&batches)[kShapeKinds],
                               std::vector<ShapeInstance> (&mirrored)[kShapeKinds], const View& view) {
  // Where each batch's wide shapes begin once sorted, and where its ground pieces begin.
  size_t wideFrom[2][kShapeKinds] = {}, groundFrom[2][kShapeKinds] = {};
  std::vector<std::pair<float, uint32_t>> keys;
  std::vector<ShapeInstance> sorted;
  std::vector<GroundPiece> ground;
  for (int side = 0; side < 2; ++side) {
    auto& group = side == 0 ? batches : mirrored;
    for (int k = 0; k < kShapeKinds; ++k) {
      std::vector<ShapeInstance>& batch = group[k];
      keys.clear();
      size_t wide = 0, flat = 0;
      float place = 0;  // the shapes standing up are ranked in scene order among their kind
      for (uint32_t i = 0; i < batch.size(); ++i) {
        const float* m = batch[i].model;
        float top = 0;
        if (LiesOnGround(m, top)) {
          keys.push_back({2e9f, i});
          ++flat;
          continue;
        }
        batch[i].rank = place++;
        const Vec3 center(m[12], m[13], m[14]);
        const float reach = 0.5f * std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2] + m[4] * m[4] + m[5] * m[5] +
                                              m[6] * m[6] + m[8] * m[8] + m[9] * m[9] + m[10] * m[10]);
        const float depth = glm::dot(center - view.position, view.forward);
        // Ordinary shapes by their nearest point, wide ones by their farthest, all after the ordinary.
        const bool isWide = reach > kWide;
        wide += isWide ? 1 : 0;
        keys.push_back({isWide ? 1e9f + depth + reach : depth - reach, i});
      }
      std::sort(keys.begin(), keys.end());
      sorted.clear();
      for (const auto& key : keys) sorted.push_back(batch[key.second]);
      batch.swap(sorted);
      groundFrom[side][k] = batch.size() - flat;
      wideFrom[side][k] = groundFrom[side][k] - wide;
      for (size_t i = groundFrom[side][k]; i < batch.size(); ++i) {
        float top = 0;
        LiesOnGround(batch[i].model, top);
        ground.push_back(MakeGroundPiece(batch[i], top, side, k, static_cast<uint32_t>(i)));
      }
    }
  }
  // The view's z flip (see MakeView) mirrors the picture, so outside faces turn clockwise on screen.
  glEnable(GL_CULL_FACE);
  for (int tier = 0; tier < 2; ++tier)
    for (int side = 0; side < 2; ++side) {
      glFrontFace(side == 0 ? GL_CW : GL_CCW);
      auto& group = side == 0 ? batches : mirrored;
      for (int k = 0; k < kShapeKinds; ++k) {
        const size_t from = tier == 0 ? 0 : wideFrom[side][k];
        const size_t to = tier == 0 ? wideFrom[side][k] : groundFrom[side][k];
        DrawInstances(k, group[k].data() + from, to - from);
      }
    }
  // The ground layer last, highest piece first, in runs of one kind drawn at once. Of pieces of
  // one look in one plane (tied in rank) the first drawn stays: the others fail the strict test.
  RankPlanes(ground);
  std::sort(ground.begin(), ground.end());
  glDepthFunc(GL_LESS);
  for (size_t i = 0; i < ground.size();) {
    const GroundPiece& first = ground[i];
    sorted.clear();
    size_t j = i;
    for (; j < ground.size() && ground[j].side == first.side && ground[j].kind == first.kind; ++j) {
      sorted.push_back((first.side == 0 ? batches : mirrored)[first.kind][ground[j].index]);
      sorted.back().rank = ground[j].rank;
    }
    glFrontFace(first.side == 0 ? GL_CW : GL_CCW);
    DrawInstances(first.kind, sorted.data(), sorted.size());
    i = j;
  }
  glDepthFunc(GL_LEQUAL);
  glFrontFace(GL_CCW);
  glDisable(GL_CULL_FACE);
  for (int k = 0; k < kShapeKinds; ++k) {
    batches[k].clear();
    mirrored[k].clear();
  }
}

namespace gfx {

Color ShapeColor(const ShapeRenderer& shape) {
  Color c = shape.color;
  if (shape.material) {
    const Color tint = shape.material->HasColor("_HeightFogColor") ? shape.material->GetColor("_HeightFogColor")
                                                                     : shape.material->MainColor();
    c = {c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a};
  }
  return c;
}

ShapeInstance MakeInstance(const Mat4& model, const Color& color, bool emissive) {
  ShapeInstance instance;
  std::copy_n(glm::value_ptr(model), 16, instance.model);
  const glm::mat3 normal = glm::inverseTranspose(glm::mat3(model));
  std::copy_n(glm::value_ptr(normal), 9, instance.normal);
  instance.color[0] = color.r;
  instance.color[1] = color.g;
  instance.color[2] = color.b;
  instance.color[3] = color.a;
  instance.emissive = emissive ? 1.0f : 0.0f;
  instance.rank = 0;
  return instance;
}

// A camera looks along its +Z; GL eyes look along -Z, hence the flip.
View MakeView(Vec3 position, Quat rotation, float fieldOfView, float aspect, float nearClip, float farClip) {
  View view;
  view.position = position;
  view.right = rotation * Vec3(1, 0, 0);
  view.up = rotation * Vec3(0, 1, 0);
  view.forward = rotation * Vec3(0, 0, 1);
  // The inverse of the camera's placement: move the world by the negated position, then turn it
  // back. The conjugate is the inverse only for a unit quaternion.
  const Mat4 worldToCamera = glm::mat4_cast(glm::conjugate(rotation)) * glm::translate(Mat4(1.0f), -view.position);
  // A point 5 units ahead has z = 5 in camera space and -5 after the flip, where glm's projection
  // expects it. Mirroring one axis also reverses the winding of triangles on screen.
  const Mat4 eye = glm::scale(Mat4(1.0f), Vec3(1, 1, -1)) * worldToCamera;
  // The field of view is vertical and given in degrees.
  const Mat4 projection = glm::perspective(glm::radians(fieldOfView), aspect, nearClip, farClip);
  view.viewProjection = projection * eye;
  return view;
}

// Makes the shape program current with a view, its light and its fog (start, end, on): the
// strong ambient of the look, and a directional light that eases off as the ambient grows.
void UseShapeProgram(const Renderer::Gpu& gpu, const View& view, Vec4 viewDepth, Vec3 toLight, Vec3 ambient,
                     Vec3 fogColor, Vec3 fog) {
  const GLuint p = gpu.shapeProgram;
  glUseProgram(p);
  glUniformMatrix4fv(glGetUniformLocation(p, "uViewProjection"), 1, GL_FALSE, glm::value_ptr(view.viewProjection));
  glUniform4fv(glGetUniformLocation(p, "uViewDepth"), 1, glm::value_ptr(viewDepth));
  const Vec3 lightColor = glm::max(Vec3(1.05f) - ambient * 0.6f, Vec3(0.3f));
  glUniform3fv(glGetUniformLocation(p, "uToLight"), 1, glm::value_ptr(toLight));
  glUniform3fv(glGetUniformLocation(p, "uLightColor"), 1, glm::value_ptr(lightColor));
  glUniform3fv(glGetUniformLocation(p, "uAmbient"), 1, glm::value_ptr(ambient));
  // Under a folded dim the fog is dimmed alike (see shape.vert).
  const Vec3 fogSeen = UnderDim(fogColor, gpu.tint);
  glUniform3fv(glGetUniformLocation(p, "uFogColor"), 1, glm::value_ptr(fogSeen));
  glUniform3fv(glGetUniformLocation(p, "uFog"), 1, glm::value_ptr(fog));
  glUniform4fv(glGetUniformLocation(p, "uDim"), 1, glm::value_ptr(gpu.tint));
}

}  // namespace gfx

}  // namespace engine
