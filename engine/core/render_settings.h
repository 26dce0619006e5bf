#pragma once
// Look settings the game changes and the renderer reads: shared materials with named colour
// properties, the scene's sky material and fog, and sprites by name or from a 3D model.

#include <map>
#include <memory>
#include <string>

#include "engine/core/math.h"

namespace engine {

class Template;

// A material shared by every object that uses it: changing a colour changes all of them.
class Material {
 public:
  explicit Material(std::string name = {}) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }
  void SetColor(const std::string& property, const Color& color) { colors_[property] = color; ++version_; }
  Color GetColor(const std::string& property) const {
    auto it = colors_.find(property);
    return it == colors_.end() ? Color::White() : it->second;
  }
  bool HasColor(const std::string& property) const { return colors_.count(property) != 0; }
  // Main colour, as "_Color".
  Color MainColor() const { return GetColor("_Color"); }
  void SetMainColor(const Color& c) { SetColor("_Color", c); }
  uint64_t Version() const { return version_; }

 private:
  std::string name_;
  std::map<std::string, Color> colors_;
  uint64_t version_ = 0;
};

// A picture for the UI, generated or loaded by the renderer from its name. With a model, the
// renderer draws that model's shapes once into a picture of the size's proportions instead (a
// car in the shop): seen from `yaw` degrees round it (0 is its front, positive turns towards
// its right side) and `pitch` degrees above, over `background` (clear by default).
struct Sprite {
  Sprite() = default;
  explicit Sprite(std::string spriteName, Vec2 spriteSize = {128, 128}) : name(std::move(spriteName)), size(spriteSize) {}
  std::string name;
  Vec2 size{128, 128};
  std::shared_ptr<const Template> model;
  float yaw = -50;
  float pitch = 18;
  Color background = Color::Clear();
};

struct RenderSettings {
  static std::shared_ptr<Material>& Skybox();
  static Color& FogColor();
  static bool& Fog();
  static float& FogStart();
  static float& FogEnd();
  static Color& AmbientLight();
  // Back to the defaults (a scene load does this before building).
  static void Reset();
};

}  // namespace engine
