/*
 * Resolves its layer number at start and handles no contacts.
 */
#include "game/traffic/LambCollider.h"

#include "platform/physics.h"

namespace game {

void LambCollider::Start() { nLayerMyCar = LayerMask::NameToLayer(strTagMyCar); }

}  // namespace game
