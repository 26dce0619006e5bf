#pragma once
// The world-map scene: one location per ten levels. Parks the player's car at the location of
// the saved level, puts the marker over it, aims the camera there, shows "Level N", slides the
// play button in once the car has arrived, and loads the game scene from that button.

#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace game {

using namespace engine;

class MapManager : public Component {
 public:
  int level = 0;
  std::vector<Ref<Transform>> LevelAttachmentTr;
  std::vector<Ref<Transform>> LevelAttachmentCarTr;
  std::vector<Ref<Transform>> cameraTargerList;
  Ref<GameObject> LocationIcon;
  Ref<GameObject> playButton;
  Ref<GameObject> NextUIPosition;
  Ref<GameObject> NextUIPreviusPosition;
  Ref<GameObject> loading;
  Ref<GameObject> carPos;
  Ref<Text> LevelTxt;
  Ref<Animator> blackSceneAnim;
  int maxInt = 0;

  void Start() override;
  void PlayButton();

  // The location of a saved level number: one per ten levels up to 100, then the last of
  // `locations`.
  static int LocationIndex(int savedLevel, int locations);
};

}  // namespace game
