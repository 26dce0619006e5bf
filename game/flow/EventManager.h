#pragma once
// The one channel through which the game scene's components tell each other about the phases
// of a level. Fifteen named events, each with an ordered handler list; a handler is the pair
// (target component, method), compared by that pair so that a fresh value removes it.

#include <algorithm>
#include <cstring>
#include <string_view>
#include <memory>
#include <typeindex>
#include <vector>

#include "platform/engine.h"
#include "platform/singleton.h"

namespace game {

using namespace engine;

// An event's handler list, replaced as a whole on every add or remove, so a raise in progress
// keeps walking the list it started with.
template <class... Args>
class BusEvent {
 public:
  template <class T>
  void Add(T* target, void (T::*method)(Args...)) {
    auto next = std::make_shared<List>(*list_);
    next->push_back(Make(target, method));
    list_ = std::move(next);
  }
  // Deletes the last equal handler; nothing if there is none.
  template <class T>
  void Remove(T* target, void (T::*method)(Args...)) {
    const Handler probe = Make(target, method);
    for (size_t i = list_->size(); i-- > 0;) {
      if ((*list_)[i] == probe) {
        auto next = std::make_shared<List>(*list_);
        next->erase(next->begin() + static_cast<long>(i));
        list_ = std::move(next);
        return;
      }
    }
  }
  void Raise(Args... args) const {
    const std::shared_ptr<const List> snapshot = list_;
    for (const Handler& h : *snapshot) {
      // A target that vanished without unsubscribing is skipped, never called.
      if (h.life && h.life->alive) h.call(args...);
    }
  }
  size_t Count() const { return list_->size(); }
  size_t CountOf(const void* target) const {
    return static_cast<size_t>(std::count_if(list_->begin(), list_->end(), [target](const Handler& h) { return h.target == target; }));
  }

 private:
  struct Handler {
    const void* target = nullptr;
    std::type_index type = typeid(void);
    unsigned char method[sizeof(void (Component::*)())] = {};
    std::shared_ptr<Life> life;
    std::function<void(Args...)> call;
    bool operator==(const Handler& o) const {
      return target == o.target && type == o.type && std::memcmp(method, o.method, sizeof method) == 0;
    }
  };
  using List = std::vector<Handler>;

  template <class T>
  static Handler Make(T* target, void (T::*method)(Args...)) {
    static_assert(sizeof(method) <= sizeof(Handler::method));
    Handler h;
    h.target = target;
    h.type = typeid(T);
    std::memcpy(h.method, &method, sizeof(method));
    h.life = target->GetLife();
    h.call = [target, method](Args... args) { (target->*method)(args...); };
    return h;
  }

  std::shared_ptr<const List> list_ = std::make_shared<List>();
};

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
