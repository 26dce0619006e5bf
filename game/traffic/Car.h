#pragma once
// Drives one of the player's own cars along the own lane and decides, from the player's light
// and from what it touches, when it goes, stops at the line, queues and crashes. A crash with a
// computer car inside the crossing zone fails the level. Also collects coins and gadgets, takes
// speed-up zones, plays the score effect past the crossing, and the ambulance-like object turns
// off the lane to its destination.

#include "platform/physics.h"
#include "platform/engine.h"
#include "platform/spline.h"

namespace game {

using namespace engine;

class Car final : public Component {
 public:
  static constexpr const char* strTagAmbulance = "Ambulance";
  static constexpr const char* strTagGadget = "Gadget";
  static constexpr const char* strTagCoin = "Coin";
  static constexpr const char* strTagStar = "Stars";
  static constexpr const char* strTagLight = "Light";
  static constexpr const char* strTagEnemyCar = "EnemyCar";
  static constexpr const char* strTagMyCar = "MyCar";
  static constexpr const char* strTagClear = "Clear";
  static constexpr const char* strTagSpeedUp = "SpeedUp";

  Ref<SplineFollower> follow;
  int nLayerGoAmbulance = 0;
  int nLayerGadget = 0;
  int nLayerCoin = 0;
  int nLayerStar = 0;
  int nLayerLight = 0;
  int nLayerEnemyCar = 0;
  int nLayerMyCar = 0;
  int nLayerClear = 0;
  int nLayerSpeedUp = 0;
  // At or past the stop line (and for the car's first 0.4 s); cleared past the crossing.
  bool IsLightDetected = false;
  float speed = 0;  // target speed, path units per second
  bool crashActive = false;
  bool gameIsFalse = false;
  bool checkedCarDetected = false;
  bool CarStoped = false;  // read by the cars queueing behind this one
  bool Ambulance = false;
  Ref<Collider> colBox;
  Ref<GameObject> model;
  Ref<GameObject> textPlusEffect;
  Ref<GameObject> smokeParticle;
  Ref<GameObject> headLight;
  Ref<GameObject> carBody;
  Ref<GameObject> carGadgetFoot;
  Ref<ParticleSystem> emoji;

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerStay(Collider* other) override;
  void OnTriggerExit(Collider* other) override;
  const MethodTable* InvokableMethods() const override;

  void LightChanged(bool light);
  void FailLevel();
  void Completed();
  void Prepare();

  void OpenRay();
  void OpenCrash();
  void OpenDetected();

 private:
  void Crash(Collider& enemy);
  void ScoreEffect();
  void GoAmbulance();
  void Go();
  void Halt();
};

}  // namespace game
