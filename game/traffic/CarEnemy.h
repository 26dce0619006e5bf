#pragma once
// Drives one computer car (or walking stickman) along its lane: obeys the enemy light, halts at
// its stop line on red, queues behind other computer cars, takes speed-up zones, and a coin car
// drops coins while a level is played. Until its level has ended it keeps its lane flowing (before
// the first tap as well, so the prompt's traffic drives on and away instead of jamming), and a car
// that reaches the end of its lane leaves the scene.

#include <memory>
#include <vector>

#include "platform/physics.h"
#include "platform/engine.h"
#include "platform/spline.h"

namespace game {

using namespace engine;

class TraficLambAI;

class CarEnemy : public Component {
 public:
  static constexpr const char* strTagLight = "Light";
  static constexpr const char* strTagEnemyCar = "EnemyCar";
  static constexpr const char* strTagClear = "Clear";
  static constexpr const char* strTagSpeedUp = "SpeedUp";

  Ref<TraficLambAI> AITraficLamb;  // set by the spawner
  Ref<SplineFollower> follow;
  int nLayerLight = 0;
  int nLayerEnemyCar = 0;
  int nLayerClear = 0;
  int nLayerSpeedUp = 0;
  bool IsLightDetected = false;
  float speed = 0;  // target speed, path units per second
  Ref<Collider> colBox;
  Ref<GameObject> modelEnemy;
  Ref<GameObject> smokeParticle;
  Ref<GameObject> headLight;
  std::vector<Ref<Transform>> whells;
  bool IsCoinCar = false;
  bool IsStickman = false;
  std::shared_ptr<const Template> Coin;
  Ref<Transform> CoinSpawnPos;

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void Update() override;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerExit(Collider* other) override;
  const MethodTable* InvokableMethods() const override;

  void LightChanged(bool light);
  void FailLevel();
  // A completed level leaves computer cars driving, no longer restarted on green.
  void Completed();
  void Prepare();
  void OpenRay();

 private:
  Routine CoinDrop();
  float CruiseSpeed() const;
  bool EnemyLightGreen() const;
  // Target and follower speed together, with following on or off.
  void Drive(float newSpeed, bool following);

  bool levelOver_ = false;  // the level this car was made for has been completed or failed
};

}  // namespace game
