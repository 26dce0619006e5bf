#include "game/traffic/LambCollider.h"

#include "engine/physics/physics.h"

namespace game {

void LambCollider::Start() { nLayerMyCar = LayerMask::NameToLayer(strTagMyCar); }

}  // namespace game
