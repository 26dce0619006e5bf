#include "engine/render/renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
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
constexpr int kShapeKinds = 7;
constexpr float kFontBakePixels = 64;
// One atlas for all quads: the font in the top rows, then a disc and a white patch, so every
// quad is one texture read (branching masks per pixel cost a software rasteriser dearly).
constexpr int kAtlasWidth = 1024, kAtlasHeight = 768, kFontRows = 512;
constexpr float kDiscCenterX = 128, kDiscCenterY = 640, kDiscRadius = 126;  // texels
constexpr float kWhiteX = 300, kWhiteY = 516;
constexpr int kFirstGlyph = 32, kGlyphCount = 95;
// Pictures of models share one colour atlas of square cells, each drawn once, multisampled.
constexpr int kPictureCell = 256, kPictureColumns = 8, kPictureRows = 4;
constexpr int kPictureSamples = 4;
constexpr float kPictureFieldOfView = 28;
// Pictures keep one daytime light whatever scene they first show in.
const Color kPictureAmbient{0.6f, 0.6f, 0.65f, 1};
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

// The sky is a band from `uBottom` (clip space) to the top of the screen; its gradient runs over
// the whole screen's height, as if it filled it.
const char* kSkyVertex = R"(#version 300 es
uniform float uBottom;
out float vHeight;
void main() {
  int corner = gl_VertexID % 6;
  float x = (corner == 1 || corner == 2 || corner == 4) ? 1.0 : -1.0;
  float y = (corner == 2 || corner == 4 || corner == 5) ? 1.0 : uBottom;
  vHeight = (y + 1.0) * 0.5;
  gl_Position = vec4(x, y, 0.999, 1.0);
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

// Pictures hold premultiplied colour (their edges were resolved over a clear background), so the
// colour is divided back out before the usual blend; the vertex colour tints.
const char* kPictureFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uAtlas;
out vec4 fragColor;
void main() {
  vec4 texel = texture(uAtlas, vUv);
  vec3 color = texel.a > 0.0 ? texel.rgb / texel.a : vec3(0.0);
  fragColor = vec4(color, texel.a) * vColor;
}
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

// Consecutive quads drawn with one program: coverage from the single-channel atlas, or colour
// from the picture atlas. Runs keep the painter's order.
struct QuadRun {
  bool picture;
  size_t first;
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
  GLuint shapeProgram = 0, skyProgram = 0, quadProgram = 0, pictureProgram = 0;
  GLuint meshVao[kShapeKinds] = {}, meshVbo[kShapeKinds] = {}, instanceVbo[kShapeKinds] = {};
  GLsizei meshVertices[kShapeKinds] = {};
  std::vector<Vec3> meshPoints[kShapeKinds];  // the unit meshes' vertices, for framing pictures
  GLuint emptyVao = 0, quadVao = 0, quadVbo = 0, fontTexture = 0;
  Glyphs glyphs;
  std::vector<ShapeInstance> opaque[kShapeKinds], mirrored[kShapeKinds], transparent[kShapeKinds];
  std::vector<QuadVertex> quads;
  std::vector<QuadRun> quadRuns;
  // The picture atlas, made on the first picture: its texture and framebuffer, and the
  // multisampled framebuffer a picture is drawn in before it is resolved into its cell.
  GLuint pictureTexture = 0, pictureFbo = 0, sampleFbo = 0, sampleColor = 0, sampleDepth = 0;
  bool picturesFailed = false;
  std::vector<PictureCell> pictureCells;
  // Models built for pictures, kept until the engine has destroyed them at the end of their frame.
  std::vector<std::unique_ptr<Scene>> builtModels;
  uint64_t frame = 0;
  int width = 0, height = 0;
  RenderStats* stats = nullptr;

  void Build() {
    shapeProgram = Link(kShapeVertex, kShapeFragment);
    skyProgram = Link(kSkyVertex, kSkyFragment);
    quadProgram = Link(kQuadVertex, kQuadFragment);
    pictureProgram = Link(kQuadVertex, kPictureFragment);
    const std::vector<MeshVertex> meshes[kShapeKinds] = {BoxMesh(), CylinderMesh(), RoundMesh(8, 1, 0),
                                                         RoundMesh(8, 0.5f, 0.25f), DiscMesh(),
                                                         ConeMesh(), PyramidMesh()};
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
    glDeleteProgram(pictureProgram);
    glDeleteFramebuffers(1, &pictureFbo);
    glDeleteFramebuffers(1, &sampleFbo);
    glDeleteRenderbuffers(1, &sampleColor);
    glDeleteRenderbuffers(1, &sampleDepth);
    glDeleteTextures(1, &pictureTexture);
    FreeBuiltModels();
    // Models the engine has not destroyed yet are still in its component lists: they are left
    // to the process rather than freed under a running engine.
    if (Engine::TryCurrent())
      for (auto& scene : builtModels) (void)scene.release();
    builtModels.clear();
  }

  // Frees the models whose holder the engine has destroyed (see BuildPictureShapes).
  void FreeBuiltModels();

  // ---- text layout: one call per line, in a frame whose x runs along `right` and y along `up` ----

  // Width of a line at the baked size.
  float LineWidth(const std::string& line) const {
    float width = 0;
    for (unsigned char c : line)
      if (c >= kFirstGlyph && c < kFirstGlyph + kGlyphCount) width += glyphs.chars[c - kFirstGlyph].xadvance;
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
  template <class Place>
  void LayoutText(const std::string& text, float alignX, Place&& place) const {
    LayoutLines(SplitLines(text), alignX, 0.5f, place);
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

  void Emit(const Vec3 corners[4], const Vec2 atlas[4], const Color& color, bool picture = false) {
    static constexpr int kOrder[6] = {0, 1, 2, 0, 2, 3};
    if (quadRuns.empty() || quadRuns.back().picture != picture) quadRuns.push_back({picture, quads.size()});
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

  // One upload, then a draw per run of quads that share a program.
  void DrawQuads(const Mat4& transform) {
    if (quads.empty()) return;
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(quadVao);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads.size() * sizeof(QuadVertex)), quads.data(),
                 GL_STREAM_DRAW);
    for (size_t i = 0; i < quadRuns.size(); ++i) {
      const QuadRun& run = quadRuns[i];
      const size_t end = i + 1 < quadRuns.size() ? quadRuns[i + 1].first : quads.size();
      const GLuint program = run.picture ? pictureProgram : quadProgram;
      glUseProgram(program);
      glUniformMatrix4fv(glGetUniformLocation(program, "uTransform"), 1, GL_FALSE, glm::value_ptr(transform));
      glBindTexture(GL_TEXTURE_2D, run.picture ? pictureTexture : fontTexture);
      glUniform1i(glGetUniformLocation(program, "uAtlas"), 0);
      glDrawArrays(GL_TRIANGLES, static_cast<GLint>(run.first), static_cast<GLsizei>(end - run.first));
      stats->drawCalls++;
    }
    stats->triangles += static_cast<int64_t>(quads.size() / 3);
    quads.clear();
    quadRuns.clear();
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

// A camera looks along its +Z; GL eyes look along -Z, hence the flip.
View MakeView(Vec3 position, Quat rotation, float fieldOfView, float aspect, float nearClip, float farClip) {
  View view;
  view.position = position;
  view.right = rotation * Vec3(1, 0, 0);
  view.up = rotation * Vec3(0, 1, 0);
  view.forward = rotation * Vec3(0, 0, 1);
  const Mat4 worldToCamera = glm::mat4_cast(glm::conjugate(rotation)) * glm::translate(Mat4(1.0f), -view.position);
  const Mat4 eye = glm::scale(Mat4(1.0f), Vec3(1, 1, -1)) * worldToCamera;
  const Mat4 projection = glm::perspective(glm::radians(fieldOfView), aspect, nearClip, farClip);
  view.viewProjection = projection * eye;
  return view;
}

View CameraView(const Camera& camera, float aspect) {
  const Transform& t = camera.GetTransform();
  return MakeView(t.Position(), t.Rotation(), camera.fieldOfView, aspect, camera.nearClip, camera.farClip);
}

// ---- pictures of models -------------------------------------------------------------------------

// Marks the holder of a model built for a picture. Once the engine has destroyed the holder it
// no longer reads as a component of it, and the model's objects may be freed.
class PictureHolder final : public Component {};

}  // namespace

void Renderer::Gpu::FreeBuiltModels() {
  std::erase_if(builtModels, [](const std::unique_ptr<Scene>& scene) {
    return scene->Objects().front()->GetComponent<PictureHolder>() == nullptr;
  });
}

namespace {

// The enabled shapes of a model, relative to its root. The template fills a root in a scene of
// its own, which neither the engine nor this renderer walks, under an inactive holder so that
// none of its components wakes; the engine destroys the holder at the end of this frame.
std::vector<PictureShape> BuildPictureShapes(Renderer::Gpu& gpu, const Template& model) {
  auto scene = std::make_unique<Scene>(-1, "Pictures");
  GameObject* holder = scene->CreateObject("Picture");
  holder->SetActive(false);
  GameObject* root = scene->CreateObject(model.Name(), &holder->GetTransform());
  model.Build(*root);
  std::vector<PictureShape> shapes;
  const Mat4 toRoot = glm::inverse(root->GetTransform().LocalToWorld());
  auto collect = [&](auto& self, const GameObject& object) -> void {
    if (!object.ActiveSelf()) return;
    for (const auto& c : object.Components())
      if (auto* shape = dynamic_cast<const ShapeRenderer*>(c.get()); shape && shape->Enabled()) {
        const Mat4 matrix = toRoot * glm::scale(object.GetTransform().LocalToWorld(), shape->size);
        const Color color = ShapeColor(*shape);
        if (!Collapsed(matrix) && color.a > 0) shapes.push_back({static_cast<int>(shape->kind), matrix, color, shape->emissive});
      }
    for (const Transform* child : object.GetTransform().Children()) self(self, child->GetGameObject());
  };
  collect(collect, *root);
  holder->AddComponent<PictureHolder>();
  Engine::Current().Destroy(holder);
  gpu.builtModels.push_back(std::move(scene));
  return shapes;
}

// A three-quarter view from the sprite's angles, its frame shifted and zoomed after the
// projection so that the shapes fill the picture, centred, at any size.
View PictureView(const Renderer::Gpu& gpu, const std::vector<PictureShape>& shapes, const Sprite& sprite, float aspect) {
  std::vector<Vec3> points;
  for (const PictureShape& shape : shapes)
    for (const Vec3& p : gpu.meshPoints[shape.kind]) points.push_back(Vec3(shape.model * Vec4(p, 1)));
  if (points.empty()) return {};
  Vec3 low = points.front(), high = points.front();
  for (const Vec3& p : points) {
    low = glm::min(low, p);
    high = glm::max(high, p);
  }
  const Vec3 center = (low + high) * 0.5f;
  float radius = 1e-3f;
  for (const Vec3& p : points) radius = std::max(radius, glm::length(p - center));
  const float yaw = glm::radians(sprite.yaw), pitch = glm::radians(sprite.pitch);
  const Vec3 toEye(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch));
  const float distance = radius / std::sin(glm::radians(kPictureFieldOfView) * 0.5f);
  View view = MakeView(center + toEye * distance, math::LookRotation(-toEye, Vec3(0, 1, 0)), kPictureFieldOfView, aspect,
                       std::max(0.01f, distance - radius * 1.05f), distance + radius * 1.05f);
  Vec2 lowNdc(1e9f), highNdc(-1e9f);
  for (const Vec3& p : points) {
    const Vec4 clip = view.viewProjection * Vec4(p, 1);
    const Vec2 ndc = Vec2(clip) / clip.w;
    lowNdc = glm::min(lowNdc, ndc);
    highNdc = glm::max(highNdc, ndc);
  }
  constexpr float kMargin = 0.04f;  // of the picture's half size, on every side
  const Vec2 extent = glm::max(highNdc - lowNdc, Vec2(1e-4f));
  const float zoom = std::min((2 - 2 * kMargin) / extent.x, (2 - 2 * kMargin) / extent.y);
  const Vec2 middle = (lowNdc + highNdc) * 0.5f;
  Mat4 frame(1.0f);
  frame[0][0] = frame[1][1] = zoom;
  frame[3][0] = -zoom * middle.x;
  frame[3][1] = -zoom * middle.y;
  view.viewProjection = frame * view.viewProjection;
  return view;
}

// The GL state a picture pass changes, put back as it was when the pass is done.
class SavedGlState {
 public:
  SavedGlState() {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer_);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer_);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer_);
    glGetIntegerv(GL_VIEWPORT, viewport_);
    glGetIntegerv(GL_SCISSOR_BOX, scissorBox_);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray_);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer_);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture_);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
    glGetIntegerv(GL_FRONT_FACE, &frontFace_);
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc_);
    glGetIntegerv(GL_BLEND_SRC_RGB, &blend_[0]);
    glGetIntegerv(GL_BLEND_DST_RGB, &blend_[1]);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend_[2]);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &blend_[3]);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor_);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask_);
    scissor_ = glIsEnabled(GL_SCISSOR_TEST);
    depthTest_ = glIsEnabled(GL_DEPTH_TEST);
    blendOn_ = glIsEnabled(GL_BLEND);
    cullFace_ = glIsEnabled(GL_CULL_FACE);
  }
  ~SavedGlState() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer_));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer_));
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer_));
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    glScissor(scissorBox_[0], scissorBox_[1], scissorBox_[2], scissorBox_[3]);
    glUseProgram(static_cast<GLuint>(program_));
    glBindVertexArray(static_cast<GLuint>(vertexArray_));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer_));
    glActiveTexture(static_cast<GLenum>(activeTexture_));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
    glFrontFace(static_cast<GLenum>(frontFace_));
    glDepthFunc(static_cast<GLenum>(depthFunc_));
    glBlendFuncSeparate(static_cast<GLenum>(blend_[0]), static_cast<GLenum>(blend_[1]), static_cast<GLenum>(blend_[2]),
                        static_cast<GLenum>(blend_[3]));
    glClearColor(clearColor_[0], clearColor_[1], clearColor_[2], clearColor_[3]);
    glDepthMask(depthMask_);
    Toggle(GL_SCISSOR_TEST, scissor_);
    Toggle(GL_DEPTH_TEST, depthTest_);
    Toggle(GL_BLEND, blendOn_);
    Toggle(GL_CULL_FACE, cullFace_);
  }
  SavedGlState(const SavedGlState&) = delete;
  SavedGlState& operator=(const SavedGlState&) = delete;

 private:
  static void Toggle(GLenum capability, GLboolean on) { on ? glEnable(capability) : glDisable(capability); }
  GLint drawFramebuffer_ = 0, readFramebuffer_ = 0, renderbuffer_ = 0, viewport_[4] = {}, scissorBox_[4] = {};
  GLint program_ = 0, vertexArray_ = 0, arrayBuffer_ = 0, activeTexture_ = 0, texture_ = 0, frontFace_ = 0, depthFunc_ = 0;
  GLint blend_[4] = {};
  GLfloat clearColor_[4] = {};
  GLboolean depthMask_ = GL_TRUE, scissor_ = GL_FALSE, depthTest_ = GL_FALSE, blendOn_ = GL_FALSE, cullFace_ = GL_FALSE;
};

// The atlas texture (cleared), its framebuffer, and the multisampled framebuffer of one cell.
bool MakePictureAtlas(Renderer::Gpu& gpu) {
  glGenTextures(1, &gpu.pictureTexture);
  glBindTexture(GL_TEXTURE_2D, gpu.pictureTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kPictureCell * kPictureColumns, kPictureCell * kPictureRows, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenFramebuffers(1, &gpu.pictureFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, gpu.pictureFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, gpu.pictureTexture, 0);
  const bool atlasReady = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);

  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  const GLsizei samples = std::min(kPictureSamples, static_cast<int>(maxSamples));
  glGenRenderbuffers(1, &gpu.sampleColor);
  glBindRenderbuffer(GL_RENDERBUFFER, gpu.sampleColor);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, kPictureCell, kPictureCell);
  glGenRenderbuffers(1, &gpu.sampleDepth);
  glBindRenderbuffer(GL_RENDERBUFFER, gpu.sampleDepth);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, kPictureCell, kPictureCell);
  glGenFramebuffers(1, &gpu.sampleFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, gpu.sampleFbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, gpu.sampleColor);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, gpu.sampleDepth);
  const bool samplesReady = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (!atlasReady || !samplesReady) {
    Debug::LogError("The picture atlas cannot be drawn into on this GL: model pictures are not shown");
    return false;
  }
  gpu.pictureCells.resize(kPictureColumns * kPictureRows);
  for (int i = 0; i < kPictureColumns * kPictureRows; ++i) {
    gpu.pictureCells[static_cast<size_t>(i)].x = (i % kPictureColumns) * kPictureCell;
    gpu.pictureCells[static_cast<size_t>(i)].y = (i / kPictureColumns) * kPictureCell;
  }
  return true;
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
  glUniform3fv(glGetUniformLocation(p, "uFogColor"), 1, glm::value_ptr(fogColor));
  glUniform3fv(glGetUniformLocation(p, "uFog"), 1, glm::value_ptr(fog));
}

// Draws the sprite's model into the cell: the shapes multisampled with the shape shader over the
// sprite's background (premultiplied), lit from the viewer's upper left, then resolved into the atlas.
void RenderPicture(Renderer::Gpu& gpu, const std::shared_ptr<Sprite>& sprite, PictureCell& cell) {
  const float aspect = sprite->size.x > 0 && sprite->size.y > 0 ? sprite->size.x / sprite->size.y : 1.0f;
  cell.width = std::max(1, static_cast<int>(std::lround(kPictureCell * std::min(1.0f, aspect))));
  cell.height = std::max(1, static_cast<int>(std::lround(kPictureCell * std::min(1.0f, 1 / aspect))));
  cell.sprite = sprite;
  cell.model = sprite->model;
  cell.yaw = sprite->yaw;
  cell.pitch = sprite->pitch;
  cell.background = sprite->background;
  cell.size = sprite->size;
  const std::vector<PictureShape> shapes = BuildPictureShapes(gpu, *sprite->model);
  const View view = PictureView(gpu, shapes, *sprite, static_cast<float>(cell.width) / static_cast<float>(cell.height));

  glBindFramebuffer(GL_FRAMEBUFFER, gpu.sampleFbo);
  glViewport(0, 0, cell.width, cell.height);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  const Color& b = sprite->background;
  glClearColor(b.r * b.a, b.g * b.a, b.b * b.a, b.a);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  std::vector<ShapeInstance> opaque[kShapeKinds], mirrored[kShapeKinds], transparent[kShapeKinds];
  for (const PictureShape& shape : shapes) {
    auto& batch = shape.color.a < 1 ? transparent : glm::determinant(glm::mat3(shape.model)) < 0 ? mirrored : opaque;
    batch[shape.kind].push_back(MakeInstance(shape.model, shape.color, shape.emissive));
  }
  // No fog in a picture: its depth term is zero and the fog is off.
  UseShapeProgram(gpu, view, Vec4(0.0f), glm::normalize(-0.55f * view.right + 0.9f * view.up - 0.5f * view.forward),
                  Rgb(kPictureAmbient), Vec3(0.0f), Vec3(0.0f));
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);
  // The same view flip as the main pass: outside faces turn clockwise on screen.
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);
  gpu.DrawShapes(opaque, true);
  glFrontFace(GL_CCW);
  gpu.DrawShapes(mirrored, true);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  gpu.DrawShapes(transparent, false);

  // The whole cell is cleared first: a picture of other proportions may have left texels beside this one.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, gpu.sampleFbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gpu.pictureFbo);
  glEnable(GL_SCISSOR_TEST);
  glScissor(cell.x, cell.y, kPictureCell, kPictureCell);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glBlitFramebuffer(0, 0, cell.width, cell.height, cell.x, cell.y, cell.x + cell.width, cell.y + cell.height,
                    GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gpu.stats->picturesRendered++;
}

// The cell showing a model sprite's picture, drawn there on first sight (into a free cell, else
// the one unused longest); null when the atlas cannot be had or every cell shows this frame.
const PictureCell* PictureFor(Renderer::Gpu& gpu, const std::shared_ptr<Sprite>& sprite) {
  if (gpu.picturesFailed) return nullptr;
  if (!gpu.pictureTexture) {
    SavedGlState saved;
    gpu.picturesFailed = !MakePictureAtlas(gpu);
    if (gpu.picturesFailed) return nullptr;
  }
  PictureCell* cell = nullptr;
  for (PictureCell& c : gpu.pictureCells)
    if (c.sprite.lock() == sprite) cell = &c;
  if (cell && cell->Shows(sprite)) {
    cell->lastUsed = gpu.frame;
    return cell;
  }
  if (!cell)
    for (PictureCell& c : gpu.pictureCells)
      if (c.sprite.expired() && (!cell || c.lastUsed < cell->lastUsed)) cell = &c;
  if (!cell)
    for (PictureCell& c : gpu.pictureCells)
      if (c.lastUsed < gpu.frame && (!cell || c.lastUsed < cell->lastUsed)) cell = &c;
  if (!cell) return nullptr;
  {
    SavedGlState saved;
    RenderPicture(gpu, sprite, *cell);
  }
  cell->lastUsed = gpu.frame;
  return cell;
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
    // Half a texel in from the picture's edge, so that nothing beside it in the atlas bleeds in.
    const float atlasWidth = kPictureCell * kPictureColumns, atlasHeight = kPictureCell * kPictureRows;
    const float u0 = (static_cast<float>(cell->x) + 0.5f) / atlasWidth;
    const float u1 = (static_cast<float>(cell->x + cell->width) - 0.5f) / atlasWidth;
    const float v0 = (static_cast<float>(cell->y) + 0.5f) / atlasHeight;
    const float v1 = (static_cast<float>(cell->y + cell->height) - 0.5f) / atlasHeight;
    float cu0 = u0, cu1 = u1, cv0 = v0, cv1 = v1;
    if (fillV < 1) (fromFar ? cv0 : cv1) = fromFar ? v1 - (v1 - v0) * fillV : v0 + (v1 - v0) * fillV;
    if (fillU < 1) (fromFar ? cu0 : cu1) = fromFar ? u1 - (u1 - u0) * fillU : u0 + (u1 - u0) * fillU;
    const Vec2 uvs[4] = {{cu0, cv0}, {cu1, cv0}, {cu1, cv1}, {cu0, cv1}};
    gpu_.Emit(corners, uvs, color, true);
  }

  // ---- icons: small vector shapes drawn over a round (or, for wide buttons, rounded) body ----

  static bool IsIcon(const std::string& sprite) {
    static const char* const kIcons[] = {"SoundOn", "SoundOff", "Settings", "Shop", "Map",   "Retry",
                                         "Next",    "Play",     "Star",     "SadFace", "AdOffer", "AdMark"};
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

namespace {

// Clip-space height below which the sky cannot show: the ground as far out as the fog ends.
// Nearer, the ground covers the picture; farther, everything is the fog colour the frame was
// cleared to. Without fog the sky fills the whole screen behind the shapes.
float SkyBottom(const View& view) {
  const Vec3 flat(view.forward.x, 0, view.forward.z);
  if (!RenderSettings::Fog() || glm::length(flat) < 1e-3f) return -1;
  const float reach = RenderSettings::FogEnd();
  const Vec3 ahead = glm::normalize(flat) * reach;
  const Vec3 side = glm::normalize(Vec3(view.right.x, 0, view.right.z)) * reach;
  const Vec3 ground(view.position.x, 0, view.position.z);
  float lowest = 1;
  for (const Vec3& p : {ground + ahead - side, ground + ahead + side}) {
    const Vec4 clip = view.viewProjection * Vec4(p, 1);
    if (clip.w <= 0) return -1;
    lowest = std::min(lowest, clip.y / clip.w);
  }
  return std::clamp(lowest - 0.03f, -1.0f, 1.0f);
}

// The sky fills only what the opaque shapes left empty above its bottom (the depth test spares
// the rest); without a sky material the camera's background colour stays.
void DrawSky(Renderer::Gpu& gpu, const View& view) {
  const std::shared_ptr<Material>& sky = RenderSettings::Skybox();
  if (!sky) return;
  const float bottom = SkyBottom(view);
  if (bottom >= 1) return;
  const Vec3 top = Rgb(sky->GetColor("_SkyTint")), horizon = Rgb(sky->GetColor("_GroundColor"));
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

}  // namespace

Renderer::Renderer(const Window& window) : window_(window), gpu_(std::make_unique<Gpu>()) {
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
  glViewport(0, 0, gpu.width, gpu.height);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  const Color fogColor = RenderSettings::FogColor();
  // Under a sky with fog, whatever lies past the ground's end is as far as the fog goes.
  const bool foggedSky = RenderSettings::Skybox() && RenderSettings::Fog();
  const Color background = Camera::Main() && !foggedSky ? Camera::Main()->backgroundColor : fogColor;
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
    UseShapeProgram(gpu, view, Vec4(view.forward, -glm::dot(view.forward, view.position)),
                    glm::normalize(Vec3(-0.45f, 1.0f, -0.35f)), Rgb(RenderSettings::AmbientLight()), Rgb(fogColor),
                    Vec3(RenderSettings::FogStart(), RenderSettings::FogEnd(), RenderSettings::Fog() ? 1.0f : 0.0f));
    // The view's z flip (see CameraView) mirrors the picture, so outside faces turn clockwise on screen.
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    gpu.DrawShapes(gpu.opaque, true);
    glFrontFace(GL_CCW);
    gpu.DrawShapes(gpu.mirrored, true);
    glDisable(GL_CULL_FACE);
    DrawSky(gpu, view);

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
