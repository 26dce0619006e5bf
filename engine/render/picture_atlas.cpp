// Pictures of car models for the UI: each model is built once, drawn multisampled into a cell of
// one colour atlas and resolved there; a cell is drawn again only when its sprite changes.
#include "engine/render/gpu.h"

#ifndef __EMSCRIPTEN__
#include <GLES3/gl31.h>
#endif

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/core/log.h"
#include "engine/core/scene_parts.h"

namespace engine {

using namespace gfx;

namespace {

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

// A cleared colour texture of the size for the atlas, and the atlas's framebuffer on it.
GLuint MakeAtlasTexture(Renderer::Gpu& gpu, int width, int height) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (!gpu.pictureFbo) glGenFramebuffers(1, &gpu.pictureFbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gpu.pictureFbo);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    glDeleteTextures(1, &texture);
    return 0;
  }
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  return texture;
}

// The atlas's cells, in the order they are handed out: along the first row, then row by row.
void AddCells(Renderer::Gpu& gpu) {
  gpu.pictureCells.reserve(kPictureColumns * kPictureRows);  // a cell handed out stays where it is
  const int columns = gpu.pictureWidth / kPictureCell, rows = gpu.pictureHeight / kPictureCell;
  for (int i = static_cast<int>(gpu.pictureCells.size()); i < columns * rows; ++i) {
    PictureCell cell;
    cell.x = (i % columns) * kPictureCell;
    cell.y = (i / columns) * kPictureCell;
    gpu.pictureCells.push_back(cell);
  }
}

// The program that averages a picture's samples into its cell, where the GL reads multisampled
// textures (OpenGL ES 3.1; not WebGL 2); 0 elsewhere, and the GL's resolving blit does it.
GLuint MakeResolveProgram() {
#ifdef __EMSCRIPTEN__
  return 0;
#else
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  if (major < 3 || (major == 3 && minor < 1)) return 0;
  const GLuint program = Link(kResolveVertex, kResolveFragment, true);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked) return program;
  glDeleteProgram(program);
  return 0;
#endif
}

// The atlas as one cell, made on the first picture.
bool MakePictureAtlas(Renderer::Gpu& gpu) {
  gpu.pictureTexture = MakeAtlasTexture(gpu, kPictureCell, kPictureCell);
  if (!gpu.pictureTexture) {
    Debug::LogError("The picture atlas cannot be drawn into on this GL: model pictures are not shown");
    return false;
  }
  gpu.pictureWidth = gpu.pictureHeight = kPictureCell;
  AddCells(gpu);
  gpu.resolveProgram = MakeResolveProgram();
  return true;
}

// Doubles the atlas, across until its first row is full, then in rows, with the pictures it holds
// kept at their texels; false once it is as big as it gets (or cannot grow on this GL).
bool GrowPictureAtlas(Renderer::Gpu& gpu) {
  int width = gpu.pictureWidth, height = gpu.pictureHeight;
  if (width < kPictureCell * kPictureColumns) width *= 2;
  else if (height < kPictureCell * kPictureRows) height *= 2;
  else return false;
  const GLuint old = gpu.pictureTexture;
  const GLuint grown = MakeAtlasTexture(gpu, width, height);
  if (!grown) {
    // The atlas framebuffer goes back to the atlas as it was, which still shows its pictures.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gpu.pictureFbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, old, 0);
    return false;
  }
  GLuint from = 0;
  glGenFramebuffers(1, &from);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, old, 0);
  glBlitFramebuffer(0, 0, gpu.pictureWidth, gpu.pictureHeight, 0, 0, gpu.pictureWidth, gpu.pictureHeight,
                    GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &from);
  glDeleteTextures(1, &old);
  gpu.pictureTexture = grown;
  gpu.pictureWidth = width;
  gpu.pictureHeight = height;
  AddCells(gpu);
  return true;
}

// A multisampled depth buffer, and colour as a texture the resolving program reads (where there
// is one) or as a renderbuffer with the single-sampled cell a resolving blit goes into; false when
// the GL cannot draw into them.
bool MakeSampleBuffers(Renderer::Gpu& gpu, int width, int height, GLsizei samples) {
  glGenRenderbuffers(1, &gpu.sampleDepth);
  glBindRenderbuffer(GL_RENDERBUFFER, gpu.sampleDepth);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
  glGenFramebuffers(1, &gpu.sampleFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, gpu.sampleFbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, gpu.sampleDepth);
#ifndef __EMSCRIPTEN__
  if (gpu.resolveProgram) {
    glGenTextures(1, &gpu.sampleTexture);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, gpu.sampleTexture);
    glTexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, GL_RGBA8, width, height, GL_TRUE);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, gpu.sampleTexture, 0);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
#endif
  glGenRenderbuffers(1, &gpu.sampleColor);
  glBindRenderbuffer(GL_RENDERBUFFER, gpu.sampleColor);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, gpu.sampleColor);
  const bool samplesReady = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glGenRenderbuffers(1, &gpu.resolveColor);
  glBindRenderbuffer(GL_RENDERBUFFER, gpu.resolveColor);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glGenFramebuffers(1, &gpu.resolveFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, gpu.resolveFbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, gpu.resolveColor);
  return samplesReady && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// The buffers a picture of this many texels is drawn in, made (or made bigger) when the frame's
// pictures need them.
bool MakePictureSamples(Renderer::Gpu& gpu, int width, int height) {
  if (gpu.sampleFbo && width <= gpu.sampleWidth && height <= gpu.sampleHeight) return true;
  width = std::max(width, gpu.sampleWidth);
  height = std::max(height, gpu.sampleHeight);
  ReleasePictureSamples(gpu);
  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  const GLsizei samples = std::min(kPictureSamples, static_cast<int>(maxSamples));
  bool ready = MakeSampleBuffers(gpu, width, height, samples);
  if (!ready && gpu.resolveProgram) {
    // Samples this GL cannot read back in a shader are resolved by its blit.
    ReleasePictureSamples(gpu);
    glDeleteProgram(gpu.resolveProgram);
    gpu.resolveProgram = 0;
    ready = MakeSampleBuffers(gpu, width, height, samples);
  }
  if (!ready) {
    ReleasePictureSamples(gpu);
    Debug::LogError("The picture atlas cannot be drawn into on this GL: model pictures are not shown");
    return false;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, gpu.sampleFbo);
  glGetIntegerv(GL_SAMPLES, &gpu.sampleCount);
  gpu.sampleWidth = width;
  gpu.sampleHeight = height;
  return true;
}

// Averages the picture's samples into its cell, clearing the rest of the cell.
void ResolveIntoCell(Renderer::Gpu& gpu, const PictureCell& cell) {
#ifndef __EMSCRIPTEN__
  glBindFramebuffer(GL_FRAMEBUFFER, gpu.pictureFbo);
  glViewport(cell.x, cell.y, kPictureCell, kPictureCell);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glUseProgram(gpu.resolveProgram);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, gpu.sampleTexture);
  glUniform1i(glGetUniformLocation(gpu.resolveProgram, "uSamples"), 0);
  glUniform2i(glGetUniformLocation(gpu.resolveProgram, "uOrigin"), cell.x, cell.y);
  glUniform2i(glGetUniformLocation(gpu.resolveProgram, "uSize"), cell.width, cell.height);
  glUniform1i(glGetUniformLocation(gpu.resolveProgram, "uCount"), std::max(1, gpu.sampleCount));
  glBindVertexArray(gpu.emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
#else
  (void)gpu;
  (void)cell;
#endif
}

// Draws the sprite's model into the cell: the shapes multisampled with the shape shader over the
// sprite's background (premultiplied), lit from the viewer's upper left, then resolved into the
// atlas; false when there is nothing to draw it in.
bool RenderPicture(Renderer::Gpu& gpu, const std::shared_ptr<Sprite>& sprite, PictureCell& cell) {
  const float aspect = sprite->size.x > 0 && sprite->size.y > 0 ? sprite->size.x / sprite->size.y : 1.0f;
  const int width = std::max(1, static_cast<int>(std::lround(kPictureCell * std::min(1.0f, aspect))));
  const int height = std::max(1, static_cast<int>(std::lround(kPictureCell * std::min(1.0f, 1 / aspect))));
  if (!MakePictureSamples(gpu, width, height)) {
    gpu.picturesFailed = true;
    return false;
  }
  cell.width = width;
  cell.height = height;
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
    batch[shape.kind].back().rank = static_cast<float>(&shape - shapes.data());
  }
  // No fog in a picture: its depth term is zero and the fog is off.
  UseShapeProgram(gpu, view, Vec4(0.0f), glm::normalize(-0.55f * view.right + 0.9f * view.up - 0.5f * view.forward),
                  Rgb(kPictureAmbient), Vec3(0.0f), Vec3(0.0f));
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);
  gpu.DrawOpaque(opaque, mirrored, view);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  gpu.DrawShapes(transparent);

  if (gpu.resolveProgram) {
    ResolveIntoCell(gpu, cell);
  } else {
    // The whole cell is cleared first: a picture of other proportions may have left texels beside this one.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gpu.pictureFbo);
    glEnable(GL_SCISSOR_TEST);
    glScissor(cell.x, cell.y, kPictureCell, kPictureCell);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // Resolved where the samples are, then copied into the cell.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, gpu.sampleFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gpu.resolveFbo);
    glBlitFramebuffer(0, 0, cell.width, cell.height, 0, 0, cell.width, cell.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, gpu.resolveFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gpu.pictureFbo);
    glBlitFramebuffer(0, 0, cell.width, cell.height, cell.x, cell.y, cell.x + cell.width, cell.y + cell.height,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  gpu.stats->picturesRendered++;
  gpu.pictureVersion++;
  return true;
}

}  // namespace

namespace gfx {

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
  SavedGlState saved;
  // Before a picture that is still about is given up, the atlas grows to hold this one too.
  if (!cell && GrowPictureAtlas(gpu))
    for (PictureCell& c : gpu.pictureCells)
      if (c.sprite.expired() && (!cell || c.lastUsed < cell->lastUsed)) cell = &c;
  if (!cell)
    for (PictureCell& c : gpu.pictureCells)
      if (c.lastUsed < gpu.frame && (!cell || c.lastUsed < cell->lastUsed)) cell = &c;
  if (!cell || !RenderPicture(gpu, sprite, *cell)) return nullptr;
  cell->lastUsed = gpu.frame;
  return cell;
}

void ReleasePictureSamples(Renderer::Gpu& gpu) {
  if (!gpu.sampleFbo && !gpu.resolveFbo) return;
  glDeleteFramebuffers(1, &gpu.sampleFbo);
  glDeleteRenderbuffers(1, &gpu.sampleColor);
  glDeleteTextures(1, &gpu.sampleTexture);
  glDeleteRenderbuffers(1, &gpu.sampleDepth);
  glDeleteFramebuffers(1, &gpu.resolveFbo);
  glDeleteRenderbuffers(1, &gpu.resolveColor);
  gpu.sampleFbo = gpu.sampleColor = gpu.sampleTexture = gpu.sampleDepth = gpu.resolveFbo = gpu.resolveColor = 0;
  gpu.sampleWidth = gpu.sampleHeight = gpu.sampleCount = 0;
}

}  // namespace gfx

}  // namespace engine
