#include "engine/render/renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "engine/app/window.h"
#include "engine/core/log.h"
#include "engine/core/render_settings.h"
#include "engine/core/scene_parts.h"
#include "engine/ui/ui.h"

namespace engine {

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kShapeKinds = 5;
constexpr float kFontBakePixels = 64;
// One atlas for all quads: the font in the top rows, then a disc and a white patch, so every
// quad is one texture read (branching masks per pixel cost a software rasteriser dearly).
constexpr int kAtlasWidth = 1024, kAtlasHeight = 768, kFontRows = 512;
constexpr float kDiscCenterX = 128, kDiscCenterY = 640, kDiscRadius = 126;  // texels
constexpr float kWhiteX = 300, kWhiteY = 516;
constexpr int kFirstGlyph = 32, kGlyphCount = 95;
// Just above the road markings.
constexpr float kShadowHeight = 0.13f;
const Color kCoinGold{1.0f, 0.78f, 0.15f, 1};

// ---- shaders ------------------------------------------------------------------------------------

// Faces are flat, so the light is worked out once per vertex; the fog follows the view depth,
// which (unlike the distance) interpolates exactly across a long road or the ground.
const char* kShapeVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aModel0;
layout(location = 3) in vec4 aModel1;
layout(location = 4) in vec4 aModel2;
layout(location = 5) in vec4 aModel3;
layout(location = 6) in vec4 aColor;
layout(location = 7) in float aEmissive;
layout(location = 8) in vec3 aNormal0;
layout(location = 9) in vec3 aNormal1;
layout(location = 10) in vec3 aNormal2;
uniform mat4 uViewProjection;
uniform vec4 uViewDepth;  // camera forward and its offset: the depth of a world point
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec2 uBias;  // the instance order's rank: base and step
out vec4 vColor;
out float vDepth;
void main() {
  mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
  vec4 world = model * vec4(aPosition, 1.0);
  vec3 color = aColor.rgb;
  if (aEmissive < 0.5) {
    vec3 normal = normalize(mat3(aNormal0, aNormal1, aNormal2) * aNormal);
    color *= uAmbient + uLightColor * max(dot(normal, uToLight), 0.0);
  }
  vColor = vec4(color, aColor.a);
  vDepth = dot(world.xyz, uViewDepth.xyz) + uViewDepth.w;
  gl_Position = uViewProjection * world;
  // Flat pieces laid on one another (road, markings) share planes: a later shape wins. Opaque
  // batches are drawn newest first, so the ground comes last and the depth test spares its
  // hidden pixels.
  gl_Position.z -= (uBias.x + uBias.y * float(gl_InstanceID)) * 2e-7 * gl_Position.w;
}
)";

const char* kShapeFragment = R"(#version 300 es
precision mediump float;
in vec4 vColor;
in float vDepth;
uniform vec3 uFogColor;
uniform vec3 uFog;  // start, end, on
out vec4 fragColor;
void main() {
  float fog = uFog.z * clamp((vDepth - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
  fragColor = vec4(mix(vColor.rgb, uFogColor, fog), vColor.a);
}
)";

const char* kSkyVertex = R"(#version 300 es
out float vHeight;
void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vHeight = corner.y * 0.5;
  gl_Position = vec4(corner * 2.0 - 1.0, 0.999, 1.0);
}
)";

const char* kSkyFragment = R"(#version 300 es
precision mediump float;
in float vHeight;
uniform vec3 uTop;
uniform vec3 uHorizon;
out vec4 fragColor;
void main() { fragColor = vec4(mix(uHorizon, uTop, smoothstep(0.0, 1.0, vHeight)), 1.0); }
)";

// Camera-facing quads (particles, world labels) and UI quads: position, atlas uv and colour;
// the atlas gives the coverage.
const char* kQuadVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uTransform;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uTransform * vec4(aPosition, 1.0);
}
)";

const char* kQuadFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uAtlas;
out vec4 fragColor;
void main() { fragColor = vec4(vColor.rgb, vColor.a * texture(uAtlas, vUv).r); }
)";

GLuint Compile(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    Debug::LogError(std::string("Shader does not compile: ") + log);
  }
  return shader;
}

GLuint Link(const char* vertex, const char* fragment) {
  GLuint program = glCreateProgram();
  GLuint vs = Compile(GL_VERTEX_SHADER, vertex), fs = Compile(GL_FRAGMENT_SHADER, fragment);
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    Debug::LogError(std::string("Shader program does not link: ") + log);
  }
  return program;
}

// ---- unit meshes --------------------------------------------------------------------------------

struct MeshVertex {
  Vec3 position, normal;
};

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

// A ring of `segments` around Y, from y0 to y1, with caps when asked.
void Ring(MeshBuilder& m, int segments, float r0, float y0, float r1, float y1, bool capBottom, bool capTop) {
  for (int i = 0; i < segments; ++i) {
    const float a0 = 2 * kPi * i / segments, a1 = 2 * kPi * (i + 1) / segments;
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

std::vector<MeshVertex> DiscMesh() {
  MeshBuilder m;
  Ring(m, 24, 0.5f, -0.5f, 0.5f, 0.5f, true, true);
  return m.vertices;
}

// ---- instances ----------------------------------------------------------------------------------

struct ShapeInstance {
  float model[16];
  float normal[9];  // the inverse transpose of the model's 3 × 3 part, worked out once per shape
  float color[4];
  float emissive;
};

struct QuadVertex {
  float x, y, z, u, v;
  float r, g, b, a;
};

Vec3 Rgb(const Color& c) { return {c.r, c.g, c.b}; }

float Hash(uint32_t seed) {
  seed ^= seed >> 16;
  seed *= 0x7feb352du;
  seed ^= seed >> 15;
  seed *= 0x846ca68bu;
  seed ^= seed >> 16;
  return static_cast<float>(seed & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

// Whether any axis of the transform collapses the object to nothing.
bool Collapsed(const Mat4& m) {
  return std::abs(glm::determinant(glm::mat3(m))) < 1e-9f;
}

struct Glyphs {
  std::array<stbtt_bakedchar, kGlyphCount> chars{};
  float ascent = 0, descent = 0;  // at the baked size
  bool ready = false;
};

std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

// ---- GPU state ----------------------------------------------------------------------------------

struct Renderer::Gpu {
  GLuint shapeProgram = 0, skyProgram = 0, quadProgram = 0;
  GLuint meshVao[kShapeKinds] = {}, meshVbo[kShapeKinds] = {}, instanceVbo[kShapeKinds] = {};
  GLsizei meshVertices[kShapeKinds] = {};
  GLuint emptyVao = 0, quadVao = 0, quadVbo = 0, fontTexture = 0;
  Glyphs glyphs;
  std::vector<ShapeInstance> opaque[kShapeKinds], mirrored[kShapeKinds], transparent[kShapeKinds];
  std::vector<QuadVertex> quads;
  int width = 0, height = 0;
  RenderStats* stats = nullptr;

  void Build() {
    shapeProgram = Link(kShapeVertex, kShapeFragment);
    skyProgram = Link(kSkyVertex, kSkyFragment);
    quadProgram = Link(kQuadVertex, kQuadFragment);
    const std::vector<MeshVertex> meshes[kShapeKinds] = {BoxMesh(), CylinderMesh(), RoundMesh(8, 1, 0),
                                                         RoundMesh(8, 0.5f, 0.25f), DiscMesh()};
    for (int k = 0; k < kShapeKinds; ++k) {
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

  void BakeAtlas() {
    std::vector<unsigned char> atlas(static_cast<size_t>(kAtlasWidth) * kAtlasHeight);
    BakeFont(atlas);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        const float dx = static_cast<float>(x) + 0.5f - kDiscCenterX, dy = static_cast<float>(512 + y) + 0.5f - kDiscCenterY;
        const float coverage = std::clamp(kDiscRadius - std::hypot(dx, dy) + 0.5f, 0.0f, 1.0f);
        atlas[static_cast<size_t>(512 + y) * kAtlasWidth + static_cast<size_t>(x)] = static_cast<unsigned char>(coverage * 255 + 0.5f);
      }
    for (int y = 0; y < 8; ++y)
      std::fill_n(atlas.begin() + (512 + y) * kAtlasWidth + static_cast<int>(kWhiteX) - 4, 8, 255);
    glGenTextures(1, &fontTexture);
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasWidth, kAtlasHeight, 0, GL_RED, GL_UNSIGNED_BYTE, atlas.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }

  // The glyphs go into the atlas's top rows; without the font, text is left out.
  void BakeFont(std::vector<unsigned char>& atlas) {
    std::vector<unsigned char> font;
    for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                             "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf", "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf"}) {
      font = ReadBytes(path);
      if (!font.empty()) break;
    }
    if (font.empty() || stbtt_BakeFontBitmap(font.data(), 0, kFontBakePixels, atlas.data(), kAtlasWidth, kFontRows,
                                             kFirstGlyph, kGlyphCount, glyphs.chars.data()) <= 0) {
      Debug::LogWarning("No DejaVu Sans Bold font found: text is not drawn");
      return;
    }
    stbtt_fontinfo info;
    stbtt_InitFont(&info, font.data(), 0);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    const float scale = stbtt_ScaleForPixelHeight(&info, kFontBakePixels);
    glyphs.ascent = static_cast<float>(ascent) * scale;
    glyphs.descent = static_cast<float>(descent) * scale;
    glyphs.ready = true;
  }

  void Release() {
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
  }

  // ---- text layout: one call per line, in a frame whose x runs along `right` and y along `up` ----

  // Width of a line at the baked size.
  float LineWidth(const std::string& line) const {
    float width = 0;
    for (unsigned char c : line)
      if (c >= kFirstGlyph && c < kFirstGlyph + kGlyphCount) width += glyphs.chars[c - kFirstGlyph].xadvance;
    return width;
  }

  // Glyph quads of `text` with its block's centre-left... placed by `place` (baked units, y up).
  template <class Place>
  void LayoutText(const std::string& text, float alignX, Place&& place) const {
    std::vector<std::string> lines(1);
    for (char c : text) {
      if (c == '\n') lines.emplace_back();
      else lines.back() += c;
    }
    const float lineHeight = (glyphs.ascent - glyphs.descent) * 1.1f;
    const float blockTop = lineHeight * static_cast<float>(lines.size()) * 0.5f;
    for (size_t i = 0; i < lines.size(); ++i) {
      const float baseline = blockTop - lineHeight * static_cast<float>(i) - glyphs.ascent -
                             (lineHeight - (glyphs.ascent - glyphs.descent)) * 0.5f;
      float x = -LineWidth(lines[i]) * alignX;
      for (unsigned char c : lines[i]) {
        if (c < kFirstGlyph || c >= kFirstGlyph + kGlyphCount) continue;
        const stbtt_bakedchar& g = glyphs.chars[c - kFirstGlyph];
        const float x0 = x + g.xoff, x1 = x0 + static_cast<float>(g.x1 - g.x0);
        const float y1 = baseline - g.yoff, y0 = y1 - static_cast<float>(g.y1 - g.y0);
        place(x0, y0, x1, y1, static_cast<float>(g.x0) / kAtlasWidth, static_cast<float>(g.y1) / kAtlasHeight,
              static_cast<float>(g.x1) / kAtlasWidth, static_cast<float>(g.y0) / kAtlasHeight);
        x += g.xadvance;
      }
    }
  }

  // Atlas uv of a point of the disc, in units of its radius from its centre.
  static Vec2 DiscUv(Vec2 unit) {
    return {(kDiscCenterX + unit.x * kDiscRadius) / kAtlasWidth, (kDiscCenterY + unit.y * kDiscRadius) / kAtlasHeight};
  }

  // A quad from four corners (counter-clockwise from bottom-left). `shape` says what masks it:
  // mode 0 nothing (uvs unused), 1 a rounded rect and 2 an ellipse, both of half size
  // (shape.y, shape.z) with the uvs as offsets from its centre, 3 a glyph with atlas uvs.
  void PushQuad(const Vec3 corners[4], const Vec2 uvs[4], const Color& color, Vec4 shape) {
    const int mode = static_cast<int>(shape.x + 0.5f);
    const Vec2 half{std::max(shape.y, 1e-4f), std::max(shape.z, 1e-4f)};
    Vec2 atlas[4];
    for (int i = 0; i < 4; ++i) {
      if (mode == 2) atlas[i] = DiscUv(uvs[i] / half);
      else if (mode == 3) atlas[i] = uvs[i];
      else atlas[i] = {kWhiteX / kAtlasWidth, kWhiteY / kAtlasHeight};
    }
    const bool axisAligned = corners[0].y == corners[1].y && corners[1].x == corners[2].x &&
                             corners[2].y == corners[3].y && corners[3].x == corners[0].x;
    if (mode == 1 && axisAligned) {
      RoundedRect(corners, uvs, color, half, std::min(shape.w, std::min(half.x, half.y)));
      return;
    }
    Emit(corners, atlas, color);
  }

  void Emit(const Vec3 corners[4], const Vec2 atlas[4], const Color& color) {
    static constexpr int kOrder[6] = {0, 1, 2, 0, 2, 3};
    for (int i : kOrder)
      quads.push_back({corners[i].x, corners[i].y, corners[i].z, atlas[i].x, atlas[i].y, color.r, color.g, color.b, color.a});
  }

  // An axis-aligned part of a rounded rect as up to nine cells: the corners are quarters of the
  // disc, the sides its radii stretched, the middle solid. Corners and uvs map linearly.
  void RoundedRect(const Vec3 corners[4], const Vec2 uvs[4], const Color& color, Vec2 half, float radius) {
    if (radius <= 0) {
      const Vec2 white{kWhiteX / kAtlasWidth, kWhiteY / kAtlasHeight};
      const Vec2 atlas[4] = {white, white, white, white};
      Emit(corners, atlas, color);
      return;
    }
    const float u0 = uvs[0].x, u1 = uvs[2].x, v0 = uvs[0].y, v1 = uvs[2].y;
    if (u1 == u0 || v1 == v0) return;
    const float xs[4] = {-half.x, -half.x + radius, half.x - radius, half.x};
    const float ys[4] = {-half.y, -half.y + radius, half.y - radius, half.y};
    // Disc units of an offset within a column (or row) of cells: rim to centre, centre, centre to rim.
    auto unit = [radius](float t, int cell, const float* edges) {
      if (cell == 0) return (t - edges[1]) / radius;
      if (cell == 2) return (t - edges[2]) / radius;
      return 0.0f;
    };
    auto corner = [&](float u, float v) {
      const float fx = (u - u0) / (u1 - u0), fy = (v - v0) / (v1 - v0);
      return Vec3(corners[0].x + (corners[2].x - corners[0].x) * fx, corners[0].y + (corners[2].y - corners[0].y) * fy,
                  corners[0].z);
    };
    const float lowU = std::min(u0, u1), highU = std::max(u0, u1), lowV = std::min(v0, v1), highV = std::max(v0, v1);
    for (int cy = 0; cy < 3; ++cy)
      for (int cx = 0; cx < 3; ++cx) {
        const float a = std::max(xs[cx], lowU), b = std::min(xs[cx + 1], highU);
        const float c = std::max(ys[cy], lowV), d = std::min(ys[cy + 1], highV);
        if (b <= a || d <= c) continue;
        const Vec3 cell[4] = {corner(a, c), corner(b, c), corner(b, d), corner(a, d)};
        const Vec2 atlas[4] = {DiscUv({unit(a, cx, xs), unit(c, cy, ys)}), DiscUv({unit(b, cx, xs), unit(c, cy, ys)}),
                               DiscUv({unit(b, cx, xs), unit(d, cy, ys)}), DiscUv({unit(a, cx, xs), unit(d, cy, ys)})};
        Emit(cell, atlas, color);
      }
  }

  void DrawQuads(const Mat4& transform) {
    if (quads.empty()) return;
    glUseProgram(quadProgram);
    glUniformMatrix4fv(glGetUniformLocation(quadProgram, "uTransform"), 1, GL_FALSE, glm::value_ptr(transform));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    glUniform1i(glGetUniformLocation(quadProgram, "uAtlas"), 0);
    glBindVertexArray(quadVao);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads.size() * sizeof(QuadVertex)), quads.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(quads.size()));
    stats->drawCalls++;
    stats->triangles += static_cast<int64_t>(quads.size() / 3);
    quads.clear();
  }

  // Opaque batches go newest first (see the shape shader); blended ones in scene order.
  void DrawShapes(std::vector<ShapeInstance> (&batches)[kShapeKinds], bool newestFirst) {
    const GLint bias = glGetUniformLocation(shapeProgram, "uBias");
    for (int k = 0; k < kShapeKinds; ++k) {
      if (batches[k].empty()) continue;
      const float count = static_cast<float>(batches[k].size());
      if (newestFirst) std::reverse(batches[k].begin(), batches[k].end());
      glUniform2f(bias, newestFirst ? count - 1 : 0.0f, newestFirst ? -1.0f : 1.0f);
      glBindVertexArray(meshVao[k]);
      glBindBuffer(GL_ARRAY_BUFFER, instanceVbo[k]);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batches[k].size() * sizeof(ShapeInstance)),
                   batches[k].data(), GL_STREAM_DRAW);
      glDrawArraysInstanced(GL_TRIANGLES, 0, meshVertices[k], static_cast<GLsizei>(batches[k].size()));
      stats->drawCalls++;
      stats->triangles += static_cast<int64_t>(meshVertices[k] / 3) * static_cast<int64_t>(batches[k].size());
      batches[k].clear();
    }
  }
};

// ---- the frame ----------------------------------------------------------------------------------

// The sky fills only what the opaque shapes left empty (the depth test spares the rest); without a
// sky material the camera's background colour stays.
void DrawSky(Renderer::Gpu& gpu) {
  const std::shared_ptr<Material>& sky = RenderSettings::Skybox();
  if (!sky) return;
  const Vec3 top = Rgb(sky->GetColor("_SkyTint")), horizon = Rgb(sky->GetColor("_GroundColor"));
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glUseProgram(gpu.skyProgram);
  glUniform3fv(glGetUniformLocation(gpu.skyProgram, "uTop"), 1, glm::value_ptr(top));
  glUniform3fv(glGetUniformLocation(gpu.skyProgram, "uHorizon"), 1, glm::value_ptr(horizon));
  glBindVertexArray(gpu.emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  gpu.stats->drawCalls++;
  gpu.stats->triangles++;
}

namespace {

// Every live, active object of the active and persistent scenes.
template <class F>
void ForEachActiveObject(F&& visit) {
  Engine& engine = Engine::Current();
  for (Scene* scene : {&engine.ActiveScene(), &engine.PersistentScene()})
    for (const auto& object : scene->Objects())
      if (!object->IsDoomed() && object->ActiveInHierarchy()) visit(*object);
}

template <class T>
T* EnabledComponent(const GameObject& object) {
  for (const auto& c : object.Components())
    if (auto* t = dynamic_cast<T*>(c.get()); t && t->Enabled()) return t;
  return nullptr;
}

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
  return instance;
}

struct View {
  Mat4 viewProjection{1.0f};
  Vec3 position{0.0f}, right{1, 0, 0}, up{0, 1, 0}, forward{0, 0, 1};
};

// The six planes of a view's frustum (normals inward), for dropping shapes out of sight before
// the rasteriser transforms their vertices.
struct Frustum {
  Vec4 planes[6];
  explicit Frustum(const Mat4& viewProjection) {
    const glm::mat4 m = glm::transpose(viewProjection);
    planes[0] = m[3] + m[0];
    planes[1] = m[3] - m[0];
    planes[2] = m[3] + m[1];
    planes[3] = m[3] - m[1];
    planes[4] = m[3] + m[2];
    planes[5] = m[3] - m[2];
    for (Vec4& p : planes) p /= glm::length(Vec3(p));
  }
  // Whether a unit mesh (within ±0.5 on each axis) under `model` may be seen.
  bool MayShow(const Mat4& model) const {
    const Vec3 center(model[3]);
    const float radius = 0.5f * std::sqrt(glm::dot(Vec3(model[0]), Vec3(model[0])) + glm::dot(Vec3(model[1]), Vec3(model[1])) +
                                          glm::dot(Vec3(model[2]), Vec3(model[2])));
    for (const Vec4& p : planes)
      if (glm::dot(Vec3(p), center) + p.w < -radius) return false;
    return true;
  }
};

// The camera looks along its +Z; GL eyes look along -Z, hence the flip.
View CameraView(const Camera& camera, float aspect) {
  const Transform& t = camera.GetTransform();
  View view;
  view.position = t.Position();
  const Quat rotation = t.Rotation();
  view.right = rotation * Vec3(1, 0, 0);
  view.up = rotation * Vec3(0, 1, 0);
  view.forward = rotation * Vec3(0, 0, 1);
  const Mat4 worldToCamera = glm::mat4_cast(glm::conjugate(rotation)) * glm::translate(Mat4(1.0f), -view.position);
  const Mat4 eye = glm::scale(Mat4(1.0f), Vec3(1, 1, -1)) * worldToCamera;
  const Mat4 projection = glm::perspective(glm::radians(camera.fieldOfView), aspect, camera.nearClip, camera.farClip);
  view.viewProjection = projection * eye;
  return view;
}

// Particles are worked out from the effect's age alone, so nothing is kept between frames.
void EmitParticles(Renderer::Gpu& gpu, const ParticleSystem& system, const View& view) {
  const float t = system.Elapsed();
  const Vec3 origin = system.GetTransform().Position();
  const uint32_t seed = static_cast<uint32_t>(system.PlayCount()) * 7919u + static_cast<uint32_t>(system.kind) * 104729u;
  auto billboard = [&](Vec3 center, float size, const Color& color, bool round) {
    const Vec3 r = view.right * size * 0.5f, u = view.up * size * 0.5f;
    const Vec3 corners[4] = {center - r - u, center + r - u, center + r + u, center - r + u};
    const Vec2 uvs[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    gpu.PushQuad(corners, uvs, color, {round ? 2.0f : 0.0f, 1, 1, 0});
  };
  auto random = [&](int i, int channel) { return Hash(seed + static_cast<uint32_t>(i) * 31u + static_cast<uint32_t>(channel)); };
  switch (system.kind) {
    case ParticleSystem::Kind::Confetti: {
      static const Color kPalette[] = {{1, 0.25f, 0.3f, 1}, {1, 0.85f, 0.2f, 1}, {0.3f, 0.8f, 1, 1},
                                       {0.4f, 1, 0.45f, 1}, {0.9f, 0.4f, 1, 1},  {1, 0.6f, 0.2f, 1}};
      for (int i = 0; i < 120; ++i) {
        const Vec3 velocity((random(i, 0) - 0.5f) * 9, 6 + random(i, 1) * 7, (random(i, 2) - 0.5f) * 9);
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
        const float age = std::fmod(t + kLife * static_cast<float>(i) / 14, kLife);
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
      Color face{1, 0.85f, 0.2f, std::clamp(1.5f - t, 0.0f, 1.0f)};
      const Vec3 p = origin + Vec3(0, 0.8f * t, 0);
      billboard(p, 1.2f, face, true);
      Color eye{0.2f, 0.12f, 0.05f, face.a};
      billboard(p + view.right * -0.2f + view.up * 0.15f, 0.18f, eye, true);
      billboard(p + view.right * 0.2f + view.up * 0.15f, 0.18f, eye, true);
      break;
    }
    default: {
      const Color color = system.kind == ParticleSystem::Kind::CoinBurst     ? Color{1, 0.85f, 0.2f, 1}
                          : system.kind == ParticleSystem::Kind::GadgetBurst ? Color{0.35f, 0.7f, 1, 1}
                                                                             : system.color;
      constexpr float kLife = 0.9f;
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
  const float size = label.height * std::max({std::abs(scale.x), std::abs(scale.y)}) / kFontBakePixels;
  if (size <= 0) return;
  const Vec3 center = t.Position();
  const Vec3 right = view.right * size, up = view.up * size;
  const Color outline{0, 0, 0, 0.6f * label.color.a};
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

// ---- UI -----------------------------------------------------------------------------------------

using Rect = RectTransform::Rect;

Rect Intersect(const Rect& a, const Rect& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

Color Tinted(Color c, const Color& tint) { return {c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a}; }

class UiPainter {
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

  void Paint() {
    UISystem* ui = UISystem::Current();
    if (!ui) return;
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (Canvas* canvas : ui->SortedCanvases()) {
      tints_.clear();
      CollectTints(canvas->GetGameObject());
      const UIFrame root = UIFrame::Root(*canvas);
      Walk(canvas->GetGameObject(), root, root.CanvasRect(), false);
    }
    Flush();
    glDisable(GL_SCISSOR_TEST);
  }

 private:
  void CollectTints(const GameObject& object) {
    if (!object.ActiveSelf()) return;
    for (const auto& c : object.Components())
      if (auto* s = dynamic_cast<Selectable*>(c.get()); s && s->targetGraphic) tints_[s->targetGraphic.Get()] = s->StateColor();
    for (Transform* child : object.GetTransform().Children()) CollectTints(child->GetGameObject());
  }

  void Walk(const GameObject& object, const UIFrame& frame, Rect clip, bool clipped) {
    if (!object.ActiveSelf() || object.IsDoomed()) return;
    if (frame.scale.x == 0 || frame.scale.y == 0) return;
    SetClip(clipped ? std::optional<Rect>(clip) : std::nullopt);
    const Rect rect = frame.CanvasRect();
    for (const auto& c : object.Components()) {
      auto* graphic = dynamic_cast<Graphic*>(c.get());
      if (!graphic || !graphic->Enabled()) continue;
      Color color = graphic->color;
      if (auto it = tints_.find(graphic); it != tints_.end()) color = Tinted(color, it->second);
      if (color.a <= 0) continue;
      if (auto* image = dynamic_cast<Image*>(graphic)) DrawImage(*image, rect, color);
      else if (auto* text = dynamic_cast<Text*>(graphic)) DrawText(*text, rect, frame.scale, color);
    }
    if (EnabledComponent<RectMask2D>(object)) {
      clip = clipped ? Intersect(clip, rect) : rect;
      clipped = true;
    }
    for (Transform* child : object.GetTransform().Children()) {
      const GameObject& go = child->GetGameObject();
      Walk(go, frame.Child(go), clip, clipped);
    }
  }

  void SetClip(std::optional<Rect> clip) {
    const bool same = clip.has_value() == clip_.has_value() &&
                      (!clip || (clip->x == clip_->x && clip->y == clip_->y && clip->width == clip_->width &&
                                 clip->height == clip_->height));
    if (same) return;
    Flush();
    clip_ = clip;
    if (!clip) {
      glDisable(GL_SCISSOR_TEST);
      return;
    }
    glEnable(GL_SCISSOR_TEST);
    const float bottom = static_cast<float>(height_) - box_.offset.y - kCanvasSize.y * box_.scale;
    glScissor(static_cast<GLint>(box_.offset.x + clip->x * box_.scale), static_cast<GLint>(bottom + clip->y * box_.scale),
              static_cast<GLsizei>(std::ceil(clip->width * box_.scale)),
              static_cast<GLsizei>(std::ceil(clip->height * box_.scale)));
  }

  void Flush() { gpu_.DrawQuads(transform_); }

  // A rect as a quad whose uvs are offsets from its centre, for the shape masks.
  void ShapeQuad(const Rect& r, const Color& color, Vec4 shape) {
    const Vec2 c = r.Center();
    const Vec3 corners[4] = {{r.x, r.y, 0}, {r.x + r.width, r.y, 0}, {r.x + r.width, r.y + r.height, 0}, {r.x, r.y + r.height, 0}};
    Vec2 uvs[4];
    for (int i = 0; i < 4; ++i) uvs[i] = Vec2(corners[i]) - c;
    gpu_.PushQuad(corners, uvs, color, shape);
  }

  void DrawImage(const Image& image, const Rect& rect, const Color& color) {
    // A clear image only takes taps (the play area); drawing it would blend a whole screen for nothing.
    if (rect.width <= 0 || rect.height <= 0 || color.a <= 0.002f) return;
    const std::string sprite = image.sprite ? image.sprite->name : std::string();
    const float mode = sprite == "Coin" ? 2.0f : sprite.empty() ? 0.0f : 1.0f;
    const float radius = sprite == "RoundedPanel" ? std::min(48.0f, std::min(rect.width, rect.height) * 0.3f)
                         : sprite.empty()         ? 0.0f
                                                  : std::min(rect.width, rect.height) * 0.2f;
    const Vec4 shape{mode, rect.width * 0.5f, rect.height * 0.5f, radius};
    const float fill = image.type == Image::Type::Filled ? std::clamp(image.fillAmount, 0.0f, 1.0f) : 1.0f;
    if (fill <= 0) return;
    if (sprite == "RoundedPanel" && fill >= 1) {
      Rect shadow = rect;
      shadow.y -= 10;
      ShapeQuad(shadow, {0, 0, 0, 0.22f * color.a}, shape);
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
    const float reach = std::hypot(rect.width, rect.height);
    const float start = kPi * 0.5f - static_cast<float>(image.fillOrigin) * kPi * 0.5f - kPi;  // origin 0: bottom
    const int segments = std::max(2, static_cast<int>(48 * fill));
    for (int i = 0; i < segments; ++i) {
      const float a0 = start - 2 * kPi * fill * static_cast<float>(i) / static_cast<float>(segments);
      const float a1 = start - 2 * kPi * fill * static_cast<float>(i + 1) / static_cast<float>(segments);
      const Vec2 p0 = Vec2(std::cos(a0), std::sin(a0)) * reach, p1 = Vec2(std::cos(a1), std::sin(a1)) * reach;
      const Vec3 corners[4] = {{center, 0}, {center + p0, 0}, {center + p1, 0}, {center, 0}};
      const Vec2 uvs[4] = {{0, 0}, p0, p1, {0, 0}};
      gpu_.PushQuad(corners, uvs, color, shape);
    }
  }

  // ---- icons: small vector shapes drawn over a round (or, for wide buttons, rounded) body ----

  static bool IsIcon(const std::string& sprite) {
    static const char* const kIcons[] = {"SoundOn", "SoundOff", "Settings", "Shop", "Map", "Retry", "Next", "Play"};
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

  // `ink` draws the glyph; `body` punches holes back to the button's colour.
  void DrawIcon(const std::string& sprite, const IconFrame& f, const Color& ink, const Color& body) {
    const float h = f.half;
    if (sprite == "Play") {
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
    const Vec2 anchor{rect.x + rect.width * alignX, rect.y + rect.height * 0.5f};
    const float outline = std::max(2.0f, text.fontSize * 0.06f) * std::abs(scale.y);
    auto place = [&](Vec2 origin, const Color& c) {
      gpu_.LayoutText(text.text, alignX, [&](float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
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
      for (int i = 0; i < 8; ++i) {
        const float a = kPi * 0.25f * static_cast<float>(i);
        place(anchor + Vec2(std::cos(a), std::sin(a)) * outline, o);
      }
    }
    place(anchor, color);
  }

  Renderer::Gpu& gpu_;
  int width_, height_;
  Letterbox box_;
  Mat4 transform_{1.0f};
  std::optional<Rect> clip_;
  std::unordered_map<const Graphic*, Color> tints_;
};

}  // namespace

// ---- Renderer -----------------------------------------------------------------------------------

Renderer::Renderer(const Window& window) : window_(window), gpu_(std::make_unique<Gpu>()) {
  gpu_->stats = &stats_;
  gpu_->Build();
}

Renderer::~Renderer() { gpu_->Release(); }

void Renderer::Render() {
  Gpu& gpu = *gpu_;
  stats_ = {};
  window_.DrawableSize(gpu.width, gpu.height);
  if (gpu.width <= 0 || gpu.height <= 0) return;
  glViewport(0, 0, gpu.width, gpu.height);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  const Color fogColor = RenderSettings::FogColor();
  const Color background = Camera::Main() ? Camera::Main()->backgroundColor : fogColor;
  glClearColor(background.r, background.g, background.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_CULL_FACE);

  const Camera* camera = Camera::Main();
  if (camera) {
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
          auto& batch = color.a < 1 ? gpu.transparent : glm::determinant(glm::mat3(model)) < 0 ? gpu.mirrored : gpu.opaque;
          batch[static_cast<int>(shape->kind)].push_back(MakeInstance(model, color, shape->emissive));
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

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glUseProgram(gpu.shapeProgram);
    const GLuint p = gpu.shapeProgram;
    glUniformMatrix4fv(glGetUniformLocation(p, "uViewProjection"), 1, GL_FALSE, glm::value_ptr(view.viewProjection));
    const Vec3 forward = view.forward;
    glUniform4f(glGetUniformLocation(p, "uViewDepth"), forward.x, forward.y, forward.z, -glm::dot(forward, view.position));
    const Vec3 toLight = glm::normalize(Vec3(-0.45f, 1.0f, -0.35f));
    const Vec3 ambient = Rgb(RenderSettings::AmbientLight());
    const Vec3 lightColor = glm::max(Vec3(1.05f) - ambient * 0.6f, Vec3(0.3f));
    glUniform3fv(glGetUniformLocation(p, "uToLight"), 1, glm::value_ptr(toLight));
    glUniform3fv(glGetUniformLocation(p, "uLightColor"), 1, glm::value_ptr(lightColor));
    glUniform3fv(glGetUniformLocation(p, "uAmbient"), 1, glm::value_ptr(ambient));
    glUniform3fv(glGetUniformLocation(p, "uFogColor"), 1, glm::value_ptr(Rgb(fogColor)));
    glUniform3f(glGetUniformLocation(p, "uFog"), RenderSettings::FogStart(), RenderSettings::FogEnd(),
                RenderSettings::Fog() ? 1.0f : 0.0f);
    // The view's z flip (see CameraView) mirrors the picture, so outside faces turn clockwise on screen.
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    gpu.DrawShapes(gpu.opaque, true);
    glFrontFace(GL_CCW);
    gpu.DrawShapes(gpu.mirrored, true);
    glDisable(GL_CULL_FACE);
    DrawSky(gpu);

    glUseProgram(gpu.shapeProgram);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    gpu.opaque[static_cast<int>(ShapeRenderer::Kind::Disc)].swap(shadows);
    gpu.DrawShapes(gpu.opaque, false);
    gpu.DrawShapes(gpu.transparent, false);

    for (const ParticleSystem* system : particles) EmitParticles(gpu, *system, view);
    gpu.DrawQuads(view.viewProjection);
    glDisable(GL_DEPTH_TEST);
    for (const WorldLabel* label : labels) EmitLabel(gpu, *label, view);
    gpu.DrawQuads(view.viewProjection);
    glDepthMask(GL_TRUE);
  }

  UiPainter(gpu, gpu.width, gpu.height).Paint();
  glBindVertexArray(0);
}

bool Renderer::SavePng(const std::filesystem::path& path) const {
  int width = 0, height = 0;
  window_.DrawableSize(width, height);
  if (width <= 0 || height <= 0) return false;
  const size_t row = static_cast<size_t>(width) * 4;
  std::vector<unsigned char> pixels(row * static_cast<size_t>(height));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // GL rows run bottom-up; the image file wants them top-down, and opaque.
  std::vector<unsigned char> flipped(pixels.size());
  for (int y = 0; y < height; ++y)
    std::copy_n(pixels.begin() + static_cast<long>(row) * (height - 1 - y), row,
                flipped.begin() + static_cast<long>(row) * y);
  for (size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;
  return stbi_write_png(path.string().c_str(), width, height, 4, flipped.data(), static_cast<int>(row)) != 0;
}

}  // namespace engine
