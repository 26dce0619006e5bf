#pragma once
// The probes' layer: a full-screen picture as cheap as a lit shape can be, so that a frame can be
// measured against the least a 3D picture covering the screen costs (the rendered rows, in time)
// and the least any drawing holds in the GL driver (junction_probe --layers, in memory).

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/app/window.h"
#include "engine/core/engine.h"
#include "engine/render/gpu.h"

namespace bench {

// A full-screen pair of triangles at mid depth with the shape shader's varyings (a colour and a
// view depth) and its fog, depth-tested and written, no blending.
constexpr const char* kLayerVertex = R"(
out vec4 vColor;
out float vDepth;
void main() {
  int corner = gl_VertexID % 6;
  float x = (corner == 1 || corner == 2 || corner == 4) ? 1.0 : -1.0;
  float y = (corner == 2 || corner == 4 || corner == 5) ? 1.0 : -1.0;
  vColor = vec4(0.45 + 0.1 * x, 0.7, 0.35 + 0.1 * y, 1.0);
  vDepth = 20.0 + 30.0 * y;
  gl_Position = vec4(x, y, 0.5, 1.0);
}
)";
constexpr const char* kLayerFragment = R"(
in vec4 vColor;
in float vDepth;
uniform vec3 uFogColor;
uniform vec3 uFog;
out vec4 fragColor;
void main() {
  float fog = uFog.z * clamp((vDepth - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
  fragColor = vec4(mix(vColor.rgb, uFogColor, fog), vColor.a);
}
)";

// Draws probe frames in the window: a clear, `layers` full-screen layers, the present. The
// layers' program is linked on the first frame that draws one, so a probe of clears alone never
// makes it.
class Probe {
 public:
  Probe(int width = 1080, int height = 1920) : width_(width), height_(height) {}
  ~Probe() {
    if (program_ != 0) glDeleteProgram(program_);
    if (vao_ != 0) glDeleteVertexArrays(1, &vao_);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  void Frame(engine::Window& window, const engine::Engine& engine, int layers) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width_, height_);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glClearColor(0.6f, 0.8f, 0.95f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (layers > 0) {
      if (program_ == 0) {
        program_ = engine::gfx::Link(kLayerVertex, kLayerFragment);
        glGenVertexArrays(1, &vao_);
      }
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LEQUAL);
      glUseProgram(program_);
      glUniform3f(glGetUniformLocation(program_, "uFogColor"), 0.8f, 0.9f, 0.98f);
      glUniform3f(glGetUniformLocation(program_, "uFog"), 30, 80, 1);
      glBindVertexArray(vao_);
      for (int i = 0; i < layers; ++i) glDrawArrays(GL_TRIANGLES, 0, 6);
      glBindVertexArray(0);
    }
    window.Present(engine);
  }

  // The median frame of `frames`, after four untimed ones.
  double MedianMs(engine::Window& window, const engine::Engine& engine, int layers, int frames) {
    std::vector<double> ms;
    for (int i = 0; i < frames + 4; ++i) {
      const auto start = std::chrono::steady_clock::now();
      Frame(window, engine, layers);
      if (i >= 4) ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    if (ms.empty()) return 0;
    std::nth_element(ms.begin(), ms.begin() + static_cast<long>(ms.size() / 2), ms.end());
    return ms[ms.size() / 2];
  }

 private:
  int width_, height_;
  GLuint program_ = 0, vao_ = 0;
};

}  // namespace bench
