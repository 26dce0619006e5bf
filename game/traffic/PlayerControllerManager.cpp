/*
 * Turns a tap on the play area into a switch of the player's light. The tap inverts a private
 * colour flag, sets the lamps, stores the new colour in the level data for code that polls it,
 * then raises it on the event bus for code that listens. Start shows red to match the flag's
 * initial false. The bus handlers reset the stored colour and score before a level and report its
 * end.
 */
#include "game/traffic/PlayerControllerManager.h"

#include "platform/physics.h"
#include "game/flow/EventManager.h"
#include "game/flow/GameManager.h"
#include "platform/attribution.h"
#include "platform/haptics.h"
#include "platform/tween.h"

namespace game {

namespace {
LevelData* Datas() {
  GameManager* gm = GameManager::Instance();
  return gm ? gm->datas.Get() : nullptr;
}

void SetActive(const Ref<GameObject>& object, bool active) {
  if (GameObject* go = object.Get()) go->SetActive(active);
}
}  // namespace

void PlayerControllerManager::OnEnable() {
  if (auto* bus = EventManager::Instance()) {
    bus->AddOnPrepareLevel(this, &PlayerControllerManager::PrepareLevel);
    bus->AddLevelCompleted(this, &PlayerControllerManager::LevelCompleted);
    bus->AddLevelFailed(this, &PlayerControllerManager::LevelFail);
    bus->AddOnTapToPlay(this, &PlayerControllerManager::TapToPlay);
    bus->AddOnPlayer(this, &PlayerControllerManager::Player);
  }
}

// Mirrors OnEnable pair for pair, since a handler is dropped by the same target and method it was
// added with.
void PlayerControllerManager::OnDisable() {
  if (auto* bus = EventManager::Instance()) {
    bus->RemoveOnPrepareLevel(this, &PlayerControllerManager::PrepareLevel);
    bus->RemoveLevelCompleted(this, &PlayerControllerManager::LevelCompleted);
    bus->RemoveLevelFailed(this, &PlayerControllerManager::LevelFail);
    bus->RemoveOnTapToPlay(this, &PlayerControllerManager::TapToPlay);
    bus->RemoveOnPlayer(this, &PlayerControllerManager::Player);
  }
}

void PlayerControllerManager::Start() {
  nLayerPlayer = LayerMask::NameToLayer(strTagPlayer);
  nLayerCollectible = LayerMask::NameToLayer(strLayerCollectible);
  nLayerObstacle = LayerMask::NameToLayer(strLayerObstacle);
  nLayerWin = LayerMask::NameToLayer(strLayerWin);
  nLayerEnemy = LayerMask::NameToLayer(strLayerEnemy);
  nLayerLoose = LayerMask::NameToLayer(strLayerLoose);

  SetActive(greenLightEffect, false);
  SetActive(redLightEffect, true);
  SetActive(amberLightEffect, false);
  // The spawner reads this count on every tick, so a LevelWinCount of 5 makes it release five own
  // cars in all.
  if (LevelData* datas = Datas()) datas->levelSpawnCar = LevelWinCount;
}

void PlayerControllerManager::TraffickLightChanged() {
  if (GameObject* hand = handTutorial.Get()) {
    // The hand may be destroyed while the tween runs, so the callback holds a Ref and checks it
    // instead of keeping a raw pointer. The pulse takes 0.3 s down to 0.8 and 0.3 s back to 1.
    Ref<Transform> handle(&hand->GetTransform());
    DOScale(hand->GetTransform(), 0.8f, 0.3f).OnComplete([handle] {
      if (Transform* t = handle.Get()) DOScale(*t, 1.0f, 0.3f);
    });
  }
  if (Animator* anim = lightAnim.Get()) anim->SetTrigger("LightBulge");
  Haptics::Haptic(HapticTypes::MediumImpact, false, true);

  const bool green = !lambColorBool;
  SetActive(greenLightEffect, green);
  SetActive(redLightEffect, !green);
  // The flag is written before the raise so that every handler and poller sees the new colour.
  if (LevelData* datas = Datas()) datas->IsTraficLightGreen = green;
  if (auto* bus = EventManager::Instance()) bus->TrafficLightChanged(green);
  lambColorBool = green;
  if (Animator* door = doorAnim.Get()) door->SetTrigger(green ? "Open" : "Close");
  // Each tap hands its own number to its routine, so overlapping flashes can tell which of them is
  // the latest.
  if (amberLightEffect.Get() && amberFlash > 0) StartCoroutine(FlashAmber(++taps_));
}

Routine PlayerControllerManager::FlashAmber(int tap) {
  SetActive(amberLightEffect, true);
  co_await WaitForSeconds(amberFlash);
  // With a flash of 0.5 s and taps at 0 and 0.3 s, the first routine wakes at 0.5, finds taps_ at
  // 2 and leaves the lamp lit; the second puts it out at 0.8.
  if (tap == taps_) SetActive(amberLightEffect, false);
}

void PlayerControllerManager::OnTriggerEnter(Collider* other) {
  if (other && other->GetGameObject().Layer() == nLayerObstacle)
    Haptics::Haptic(HapticTypes::MediumImpact, false, true);
}

void PlayerControllerManager::PrepareLevel() {
  if (LevelData* datas = Datas()) {
    datas->IsTraficLightGreen = false;
    datas->LevelScore = 0;
  }
}

void PlayerControllerManager::LevelCompleted() {
  if (auto* sdk = platform::Attribution()) sdk->Event("LevelComplete");
}

void PlayerControllerManager::LevelFail() {
  if (auto* sdk = platform::Attribution()) sdk->Event("LevelFail");
}

void PlayerControllerManager::TapToPlay() {}

void PlayerControllerManager::Player(GameObject*) {}

}  // namespace game
