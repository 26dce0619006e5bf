#pragma once
// The one channel through which the game scene's components tell each other about the phases
// of a level. Fifteen named events, each with an ordered handler list; a handler is the pair
// (target component, method), compared by that pair so that a fresh value removes it.

#include <string_view>
#include <memory>
#include <vector>

#include "platform/engine.h"
#include "platform/handler_list.h"
#include "platform/singleton.h"

namespace game {

using namespace engine;

// An event's handler list (platform/handler_list.h): a raise in progress keeps walking the list it
// started with, and a destroyed component's handler is skipped.
template <class... Args>
using BusEvent = platform::HandlerList<Args...>;

class EventManager : public Singleton<EventManager> {
 public:
  // Handler types, as the components name them.
  using OnPrepareNewGameDelegate = BusEvent<>;
  using LevelManagingActions = BusEvent<>;
  using LevelFailedDelegate = BusEvent<>;
  using OnMiniGameDelegate = BusEvent<>;
  using OnTapToPlayDelegate = BusEvent<>;
  using OnPlayerDelegate = BusEvent<GameObject*>;
  using OnLevelFinishDelegate = BusEvent<>;
  using OnLevelProgressValueChangedDelegate = BusEvent<float, float, float>;
  using OnBaleProgressValueChangedDelegate = BusEvent<float, float, float>;
  using OnLightChangedDelegate = BusEvent<bool>;
  using OnEnemyLightChangedDelegate = BusEvent<bool>;
  using OnLightDetectedDelegate = BusEvent<>;
  using OnCoinDetectedDelegate = BusEvent<>;
  using OnSpawnCarDelegate = BusEvent<>;
  using OnSelectedUIDelegate = BusEvent<>;

#define JUNCTION_BUS_SUBSCRIPTION(Event, ...)                              \
  template <class T>                                                       \
  void Add##Event(T* target, void (T::*method)(__VA_ARGS__)) {             \
    Event.Add(target, method);                                             \
  }                                                                        \
  template <class T>                                                       \
  void Remove##Event(T* target, void (T::*method)(__VA_ARGS__)) {          \
    Event.Remove(target, method);                                          \
  }
  JUNCTION_BUS_SUBSCRIPTION(OnPrepareLevel)
  JUNCTION_BUS_SUBSCRIPTION(LevelCompleted)
  JUNCTION_BUS_SUBSCRIPTION(LevelFailed)
  JUNCTION_BUS_SUBSCRIPTION(OnMiniGame)
  JUNCTION_BUS_SUBSCRIPTION(OnTapToPlay)
  JUNCTION_BUS_SUBSCRIPTION(OnPlayer, GameObject*)
  JUNCTION_BUS_SUBSCRIPTION(OnLevelFinish)
  JUNCTION_BUS_SUBSCRIPTION(OnLevelProgressValueChanged, float, float, float)
  JUNCTION_BUS_SUBSCRIPTION(OnBaleProgressValueChanged, float, float, float)
  JUNCTION_BUS_SUBSCRIPTION(OnLightChanged, bool)
  JUNCTION_BUS_SUBSCRIPTION(OnEnemyLightChanged, bool)
  JUNCTION_BUS_SUBSCRIPTION(OnLightDetected)
  JUNCTION_BUS_SUBSCRIPTION(OnCoinDetected)
  JUNCTION_BUS_SUBSCRIPTION(OnSpawnCar)
  JUNCTION_BUS_SUBSCRIPTION(OnSelectedUITap)
#undef JUNCTION_BUS_SUBSCRIPTION

  // Raise operations: each calls the handlers of exactly one event.
  void PrepareLevel();
  void Level_Complete();
  void Level_Failed();
  void MiniGame();
  void TapToPlay();
  void Player(GameObject* gm);
  void FinishLevel();
  void ChangeLevelProgressValue(float fMin, float fMax, float fVal);
  void ChangeBaleProgressValue(float fMin, float fMax, float fVal);
  void TrafficLightChanged(bool Lg);
  void TrafficEnemyLightChanged(bool Lg);
  void TrafficLightDetected();
  void CoinCollect();
  void SpawnCar();
  void SelectedUITAPTAP();

  // How many handlers `target` has on the event of that name (its field name, "OnTapToPlay").
  size_t HandlerCount(std::string_view event, const Component* target) const;

  // The keys W and L complete and fail the level, for developers and scripts.
  void Update() override;

 private:
  OnPrepareNewGameDelegate OnPrepareLevel;
  LevelManagingActions LevelCompleted;
  LevelFailedDelegate LevelFailed;
  OnMiniGameDelegate OnMiniGame;
  OnTapToPlayDelegate OnTapToPlay;
  OnPlayerDelegate OnPlayer;
  OnLevelFinishDelegate OnLevelFinish;
  OnLevelProgressValueChangedDelegate OnLevelProgressValueChanged;
  OnBaleProgressValueChangedDelegate OnBaleProgressValueChanged;
  OnLightChangedDelegate OnLightChanged;
  OnEnemyLightChangedDelegate OnEnemyLightChanged;
  OnLightDetectedDelegate OnLightDetected;
  OnCoinDetectedDelegate OnCoinDetected;
  OnSpawnCarDelegate OnSpawnCar;
  OnSelectedUIDelegate OnSelectedUITap;
};

}  // namespace game
