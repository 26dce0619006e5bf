#pragma once
// The player's traffic light: every tap on the play area switches it between red and green,
// writes the colour into the game state and announces it on the bus. Also holds the level's
// goal and the ambulance destination, and reports the end of a level to attribution.

#include "platform/engine.h"
#include "platform/singleton.h"

namespace game {

using namespace engine;

class PlayerControllerManager : public Singleton<PlayerControllerManager> {
 public:
  static constexpr const char* strTagPlayer = "Player";
  static constexpr const char* strLayerCollectible = "Collectible";
  static constexpr const char* strLayerObstacle = "Obstacle";
  static constexpr const char* strLayerWin = "Win";
  static constexpr const char* strLayerEnemy = "Enemy";
  static constexpr const char* strLayerLoose = "Fail";

  int nLayerPlayer = 0;
  int nLayerCollectible = 0;
  int nLayerObstacle = 0;
  int nLayerWin = 0;
  int nLayerEnemy = 0;
  int nLayerLoose = 0;

  int LevelWinCount = 0;
  Ref<Transform> AmbulancePos;
  Ref<GameObject> handTutorial;
  Ref<GameObject> greenLightEffect;
  Ref<GameObject> redLightEffect;
  // The amber lamp shows for a moment on each change, purely as a lamp: the colour is already the new one.
  Ref<GameObject> amberLightEffect;  // may be unassigned
  float amberFlash = 0;              // seconds
  Ref<Animator> lightAnim;
  Ref<Animator> doorAnim;  // optional barrier

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void OnTriggerEnter(Collider* other) override;

  // Bound to the tap control of the play area.
  void TraffickLightChanged();

  void PrepareLevel();
  void LevelCompleted();
  void LevelFail();
  // Subscribed, with nothing to do: the light neither waits for play nor follows the camera.
  void TapToPlay();
  void Player(GameObject* gm);

 private:
  Routine FlashAmber(int tap);

  bool lambColorBool = false;  // true: green
  int taps_ = 0;               // the amber lamp goes out at the end of the latest tap's moment
};

}  // namespace game
