// The GLSL ES programs of the renderer: lit instanced shapes, the sky band, and the quads of
// particles, labels and the UI (coverage from the shared atlas, or colour from the picture atlas).
#include "engine/render/gpu.h"

#include <string>

#include "engine/core/log.h"

namespace engine::gfx {

// Faces are flat, so the light is worked out once per vertex; the fog follows the view depth,
// which (unlike the distance) interpolates exactly across a long road or the ground.
const char* const kShapeVertex = R"(#version 300 es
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

const char* const kShapeFragment = R"(#version 300 es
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
const char* const kSkyVertex = R"(#version 300 es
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

const char* const kSkyFragment = R"(#version 300 es
precision mediump float;
in float vHeight;
uniform vec3 uTop;
uniform vec3 uHorizon;
out vec4 fragColor;
void main() { fragColor = vec4(mix(uHorizon, uTop, smoothstep(0.0, 1.0, vHeight)), 1.0); }
)";

// Camera-facing quads (particles, world labels) and UI quads: position, atlas uv and colour;
// the atlas gives the coverage.
const char* const kQuadVertex = R"(#version 300 es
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

const char* const kQuadFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uAtlas;
out vec4 fragColor;
void main() { fragColor = vec4(vColor.rgb, vColor.a * texture(uAtlas, vUv).r); }
)";

// Pictures hold premultiplied colour (their edges were resolved over a clear background), so the
// colour is divided back out before the usual blend; the vertex colour tints.
const char* const kPictureFragment = R"(#version 300 es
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

namespace {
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

}  // namespace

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

}  // namespace engine::gfx
