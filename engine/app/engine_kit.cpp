/*
 * Constructs the engine and the chosen subsystems in the kit's own optionals; Add dereferences the
 * engine, so Make must run first.
 */
#include "engine/app/engine_kit.h"

namespace engine {

Engine& EngineKit::Make(EngineOptions options) { return engine_.emplace(std::move(options)); }

void EngineKit::Add(const KitParts& parts) {
  Engine& engine = *engine_;
  if (parts.ui) engine.AddSubsystem(&ui_.emplace());
  if (parts.physics) engine.AddSubsystem(&physics_.emplace());
  if (parts.tweens) engine.AddSubsystem(&tweens_.emplace());
  if (parts.audio) {
    // Ends with this block, so normal logging is back before the renderer is made.
    const QuietStartup quiet(parts.quietDevice);
    engine.AddSubsystem(&audio_.emplace(parts.audioDevice));
  }
  if (parts.window) engine.AddSubsystem(&renderer_.emplace(*parts.window));
}

}  // namespace engine
