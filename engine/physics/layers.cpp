/*
 * Translates between layer names and numbers by their position in one fixed table, and builds bit
 * masks from names.
 */
#include <array>

#include "engine/physics/physics.h"

namespace engine {

namespace {
// Layer 8 carries objects the game's ray probes skip; its probes mask it out by number.
constexpr std::array<std::string_view, 32> kLayerNames = {
    "Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "MyCar", "EnemyCar",
    "ProbeIgnore", "Light", "Stars", "Clear", "Coin", "Gadget", "SpeedUp", "Ambulance",
    "Obstacle", "Player", "Collectible", "Win", "Fail", "Enemy"};
}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
  // Slots past the last listed name hold empty strings, which an empty name would match.
  if (name.empty()) return -1;
  for (size_t i = 0; i < kLayerNames.size(); ++i)
    if (kLayerNames[i] == name) return static_cast<int>(i);
  return -1;
}

std::string_view LayerMask::LayerToName(int layer) {
  if (layer < 0 || layer >= static_cast<int>(kLayerNames.size())) return {};
  return kLayerNames[static_cast<size_t>(layer)];
}

// Unknown names add no bit; "Water" (4) and "UI" (5) give 16 | 32 = 48.
int LayerMask::GetMask(std::initializer_list<std::string_view> names) {
  int mask = 0;
  for (std::string_view name : names)
    if (const int layer = NameToLayer(name); layer >= 0) mask |= 1 << layer;
  return mask;
}

}  // namespace engine
