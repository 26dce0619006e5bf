#pragma once
// Fills a level with traffic: releases the player's own cars one by one onto the own lane (the
// last one may be the ambulance-like object), sends waves of computer cars, one per computer
// lane, at random intervals (before the first tap and during play; none once the level is over,
// so a result screen left open stays as it is), and reveals gadget pieces one at a time.
// Everything it creates goes under the game state's Garbage container.

#include <memory>
#include <vector>

#include "platform/engine.h"
#include "platform/singleton.h"
#include "platform/spline.h"
#include "platform/ui.h"

namespace game {

using namespace engine;

class TraficLambAI;

class CarSpawnManager : public Singleton<CarSpawnManager> {
 public:
  static constexpr const char* strTagMyCar = "MyCar";
  static constexpr const char* strTagEnemyCar = "EnemyCar";

  bool CarIsLeft = false;
  Ref<TraficLambAI> AITraficLamb;
  std::vector<std::shared_ptr<const Template>> EnemyCarPrefab;
  std::vector<std::shared_ptr<const Template>> CarPrefab;
  std::shared_ptr<const Template> AmbulanceAndLikeObject;
  float spawnEnemyTime = 0;  // the scene value is the wait before the first wave
  Ref<SplineComputer> myCars;
  std::vector<Ref<SplineComputer>> enemyCars;
  float SpawnIntervalDown = 0;
  float SpawnIntervalUp = 0;
  Ref<GameObject> cameraTarget;
  std::vector<Ref<GameObject>> carGadgetCollect;
  int nLayerMyCar = 0;
  int nLayerEnemyCar = 0;
  bool gadgetFoot = false;
  int CollectGadgetFootNumber = 0;
  bool IsMySpawn = false;
  int prefabSpawnCarCount = 0;
  float PercentageStartPos = 0;
  Ref<Canvas> canvasIdle;
  bool SpawnAmbulanceAndLikeObject = false;
  int spawnCount = 0;

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

  void TapToPlay();
  // Subscribed, with nothing to do: the spawner releases cars on its own clock.
  void CarSpawn();

 private:
  Routine SpawnCar();
  Routine SpawnEnemyCar();
  Routine CollectGadget();
  void Spawn();
  void AmbulanceObjecy();
  void SpawnEnemy();
  bool LevelOver() const;

  bool tapped_ = false;  // this level has been started with tap-to-play
};

}  // namespace game
