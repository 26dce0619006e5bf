#include "game/flow/MapManager.h"

#include <string>

#include "game/camera_sound/PlayerCameraController.h"
#include "platform/tween.h"

namespace game {

namespace {

constexpr int kGameScene = 1;
constexpr float kCarArriveSeconds = 0.2f;
constexpr float kPlayButtonSlideSeconds = 1.0f;

// Slides a UI object to where another one rests.
Tween SlideTo(GameObject& object, const GameObject& goal, float duration) {
  return DOCanvasMove(object, CanvasPoint(goal), duration);
}

// The entry of a per-location list, or the list's last one when the scene gave it fewer
// locations than the saved level needs.
Transform* At(const std::vector<Ref<Transform>>& list, int index, const char* field) {
  if (list.empty()) {
    Debug::LogError(std::string("MapManager.") + field + " has no locations");
    return nullptr;
  }
  // Only the upper end is checked, because LocationIndex gives no negative number. With 5
  // locations, index 7 is logged and becomes 4.
  if (index >= static_cast<int>(list.size())) {
    Debug::LogError(std::string("MapManager.") + field + " has " + std::to_string(list.size()) +
                    " locations, fewer than location " + std::to_string(index) + " needs; the last one is shown");
    index = static_cast<int>(list.size()) - 1;
  }
  return list[static_cast<size_t>(index)].Get();
}

}  // namespace

// Index 0 is kept for a save without a level. Levels 1 to 10 give 1, level 11 gives 2 and level
// 100 gives 10, so the full range needs 11 locations. From 101 on the last one is used.
int MapManager::LocationIndex(int savedLevel, int locations) {
  if (savedLevel > 100) return locations > 0 ? locations - 1 : 0;
  if (savedLevel <= 0) return 0;
  return (savedLevel - 1) / 10 + 1;
}

void MapManager::Start() {
  level = PlayerPrefs::GetInt("Level");
  maxInt = LocationIndex(level, static_cast<int>(LevelAttachmentCarTr.size()));

  GameObject* icon = LocationIcon.Get();
  if (Transform* spot = At(LevelAttachmentTr, maxInt, "LevelAttachmentTr"); spot && icon)
    icon->GetTransform().SetPosition(spot->Position());

  if (Transform* target = At(cameraTargerList, maxInt, "cameraTargerList"))
    if (auto* camera = PlayerCameraController::Instance()) camera->CameraTarget = Ref<Transform>(target);

  Transform* parking = At(LevelAttachmentCarTr, maxInt, "LevelAttachmentCarTr");
  GameObject* car = carPos.Get();
  if (parking && car) {
    Ref<GameObject> button = playButton, rest = NextUIPosition;
    DOMove(car->GetTransform(), parking->Position(), kCarArriveSeconds).OnComplete([button, rest] {
      GameObject* b = button.Get();
      GameObject* r = rest.Get();
      if (b && r) SlideTo(*b, *r, kPlayButtonSlideSeconds);
    });
    car->GetTransform().SetRotation(parking->Rotation());
  } else if (GameObject* button = playButton.Get(); button && NextUIPosition) {
    SlideTo(*button, *NextUIPosition.Get(), kPlayButtonSlideSeconds);  // no car to wait for
  }

  // The saved level counts from 0; the caption names it as the game's title does ("LEVEL 24" there,
  // "Level 24" here), so the map never tells the player they are a level behind.
  if (Text* caption = LevelTxt.Get()) caption->text = "Level " + std::to_string(level + 1);
}

void MapManager::PlayButton() {
  if (Animator* fade = blackSceneAnim.Get()) fade->SetTrigger("Black");
  if (GameObject* indicator = loading.Get()) indicator->SetActive(true);
  SceneManager::LoadScene(kGameScene);
  GameObject* button = playButton.Get();
  if (!button) return;
  if (GameObject* away = NextUIPreviusPosition.Get()) SlideTo(*button, *away, kPlayButtonSlideSeconds);
  button->SetActive(false);
}

}  // namespace game
