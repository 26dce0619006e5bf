#pragma once
// The forward GLES3 renderer: gradient sky, instanced low-poly shapes with one directional
// light, ambient and linear fog, blob shadows, particles, world labels, then the UI canvases
// letterboxed over the frame. Sprites with a model become pictures, drawn once into an atlas.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "engine/core/engine.h"

namespace engine {

class Window;

// What the last frame cost the GPU.
struct RenderStats {
  int drawCalls = 0;
  int64_t triangles = 0;
  int shapes = 0;
  int picturesRendered = 0;  // model sprites drawn into the picture atlas this frame
  int uiPartsFromCache = 0;  // parts of the UI (what a mask shows) drawn from their cached picture
  bool worldFromStill = false;  // the world came from the still
  size_t uiFromStill = 0;       // and so did this many of the first vertices of the UI
  bool dimFolded = false;       // a dim over the whole window was folded into what lies under it
};

class Renderer : public Subsystem {
 public:
  explicit Renderer(const Window& window);
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  void Render() override;
  const RenderStats& LastFrame() const { return stats_; }
  // Writes the frame just rendered (before the swap) as a PNG; false when it cannot.
  bool SavePng(const std::filesystem::path& path) const;

  // The GL objects and per-frame batches, kept out of this header.
  struct Gpu;

 private:
  const Window& window_;
  std::unique_ptr<Gpu> gpu_;
  RenderStats stats_;
};

}  // namespace engine
