// The GLSL ES programs of the renderer: lit instanced shapes, the sky band, and the quads of
// particles, labels and the UI (coverage from the shared atlas, or colour from the picture atlas).
#include "engine/render/gpu.h"

#include <string>

#include "engine/core/log.h"

namespace engine::gfx {

namespace {
// The shader files, built in (engine/render/shaders/).
#include "engine/render/shader_files.inc"

// What every shader starts with: the one place where the desktop's OpenGL ES 3 and the browser's
// WebGL 2 differ. Both read GLSL ES 3.00; WebGL 2 states every precision the program relies on.
#ifdef __EMSCRIPTEN__
constexpr const char* kVertexHeader = "#version 300 es\nprecision highp float;\nprecision highp int;\n";
constexpr const char* kFragmentHeader = "#version 300 es\nprecision mediump float;\nprecision mediump int;\n";
#else
constexpr const char* kVertexHeader = "#version 300 es\n";
constexpr const char* kFragmentHeader = "#version 300 es\nprecision mediump float;\n";
#endif

// The desktop's header for a program that reads multisampled textures (OpenGL ES 3.1).
constexpr const char* kVertexHeader31 = "#version 310 es\n";
constexpr const char* kFragmentHeader31 = "#version 310 es\nprecision mediump float;\n";

GLuint Compile(GLenum type, const char* source, bool es31) {
  GLuint shader = glCreateShader(type);
  const char* vertexHeader = es31 ? kVertexHeader31 : kVertexHeader;
  const char* fragmentHeader = es31 ? kFragmentHeader31 : kFragmentHeader;
  const char* parts[] = {type == GL_VERTEX_SHADER ? vertexHeader : fragmentHeader, source};
  glShaderSource(shader, 2, parts, nullptr);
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

const char* const kShapeVertex = k_shape_vert;
const char* const kShapeFragment = k_shape_frag;
const char* const kSkyVertex = k_sky_vert;
const char* const kSkyFragment = k_sky_frag;
const char* const kQuadVertex = k_quad_vert;
const char* const kQuadFragment = k_quad_frag;
const char* const kPictureFragment = k_picture_frag;
const char* const kCachedFragment = k_cached_frag;
const char* const kResolveVertex = k_resolve_vert;
const char* const kResolveFragment = k_resolve_frag;

GLuint Link(const char* vertex, const char* fragment, bool es31) {
  GLuint program = glCreateProgram();
  GLuint vs = Compile(GL_VERTEX_SHADER, vertex, es31), fs = Compile(GL_FRAGMENT_SHADER, fragment, es31);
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
