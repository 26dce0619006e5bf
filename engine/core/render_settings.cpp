/*
 * Holds the look settings in one process-wide State and hands out references into it, so writers
 * and readers share the same fields.
 */
#include "engine/core/render_settings.h"

namespace engine {

namespace {
struct State {
  std::shared_ptr<Material> skybox;
  Color fogColor{0.75f, 0.85f, 0.95f, 1};
  bool fog = true;
  float fogStart = 60;
  float fogEnd = 160;
  Color ambient{0.55f, 0.55f, 0.6f, 1};
};
// Built on first use, so it is ready even for code that runs during static initialisation.
State& S() {
  static State state;
  return state;
}
}  // namespace

std::shared_ptr<Material>& RenderSettings::Skybox() { return S().skybox; }
Color& RenderSettings::FogColor() { return S().fogColor; }
bool& RenderSettings::Fog() { return S().fog; }
float& RenderSettings::FogStart() { return S().fogStart; }
float& RenderSettings::FogEnd() { return S().fogEnd; }
Color& RenderSettings::AmbientLight() { return S().ambient; }
// Assigns over the same object, so references handed out earlier stay valid and now read the
// defaults.
void RenderSettings::Reset() { S() = State{}; }

}  // namespace engine
