#pragma once
// The autoplay bot: plays levels the way a player does, only by tapping what is on screen
// (the tap-to-play prompt, the play area, the next and retry buttons, the new-car panel and the
// test adverts), deciding from what it can see in the scene: the lamps of both lights and where
// the cars and walkers are. It always retries a failed level, and claims a won car when an
// advert is ready (watching it to the end), declining it otherwise. Before a level it buys the
// cheapest coin car its coins afford, and after every tenth level it visits the world map.
// It plays in one of two styles: bold, sending a car whenever it judges the junction will be clear
// of every computer car and walker (it reads the traffic, not the computer light's lamps), and
// careful, the way a cautious player obeys the computer light: it goes only while that light shows
// red without its amber and no computer car is past its stop line in the crossing, and turns its
// own light red as soon as the amber lights, a human moment after it sees each change.
// A level that no play finishes within a bound of game time means the game is stuck: the bot
// stops there and says so, rather than waiting for ever.

#include <cstdio>
#include <map>
#include <unordered_map>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace game {
class Car;
class CarEnemy;
class LevelData;
class UICars;
}  // namespace game

namespace content {

class Autoplay : public engine::Subsystem {
 public:
  struct Attempt {
    int level = 0;  // 1-based title number
    bool completed = false;
    int crossed = 0;
    double seconds = 0;
    // What the report reads beside the table: light taps in the play, the coins it gained, and
    // for a failed play what the own car ran into ("computer car", "walker"; "other" when unseen).
    int taps = 0;
    int coins = 0;
    // The coins held after the play, and the coin car the bot bought in the shop just before it,
    // with its price ("Scout (200)"; empty when it bought none): the level's line says both.
    int coinsAfter = 0;
    std::string bought = "";
    std::string failedBy;
  };

  enum class Style { Bold, Careful };
  static const char* StyleName(Style style) { return style == Style::Careful ? "careful" : "bold"; }

  // Plays `levels` attempts, then asks the application to quit; the table goes to `out` (null: nowhere).
  Autoplay(int levels, std::FILE* out, Style style = Style::Bold);
  void EndOfFrame() override;

  const std::vector<Attempt>& Attempts() const { return attempts_; }
  bool Done() const { return done_; }
  // Set when the game stopped getting anywhere: no play ended within kStuckAfter seconds.
  bool Stuck() const { return stuckLevel_ > 0; }
  int StuckLevel() const { return stuckLevel_; }  // 1-based title number of the level it was on
  void PrintSummary() const;

  // Game time, pauses aside, that the menus and one play of a level may take at most: several times
  // the longest the bot takes on any level, adverts and the map included.
  static constexpr double kStuckAfter = 240;

 private:
  // Taps the named widget once it has settled; false (no tap) until then.
  bool Tap(const std::string& uiName);
  bool Visible(const std::string& name) const;
  bool WantGreen() const;
  bool CarefulWantsGreen() const;
  bool WalkersAllowGreen() const;
  bool LightIsGreen() const;
  void NoteWalkers();
  bool VisitMenu(const game::LevelData& data);
  bool AtRest(const std::string& button, const std::string& place) const;
  void NoteBought();
  game::UICars* CheapestAffordableCar(const game::LevelData& data) const;
  std::string WhatWasHit() const;
  double ShortestEnemyPhase() const;
  float StarsZ() const;
  // What the bot has made of an object in play, looked up once per object.
  struct Seen {
    enum class Kind { Other, Piece, Own, Enemy, Walker } kind = Kind::Other;
    engine::Ref<engine::GameObject> object;
    game::Car* car = nullptr;
    game::CarEnemy* enemy = nullptr;
    float halfLength = 2.4f;
  };
  const Seen& Classify(engine::GameObject& go) const;
  template <class F>
  void ForEachInPlay(F&& visit) const;

  int levels_;
  std::FILE* out_;
  Style style_;
  bool wanted_ = false;     // what the bot last wanted the light to show ...
  double wantedSince_ = 0;  // ... and since when
  std::vector<Attempt> attempts_;
  bool playing_ = false;
  double playStart_ = 0;
  int level_ = 0;
  int taps_ = 0, coinsAtStart_ = 0;
  double lastToggle_ = -1;
  double lastButton_ = -1;
  double lastAdClose_ = -1;  // real time: the game's clock stands still under an advert
  bool done_ = false;
  double sinceLastPlay_ = 0;  // unpaused game time since the last play ended (or the bot began)
  int stuckLevel_ = 0;
  // The menu visits before a level: the shop once per level, the map after every tenth.
  int menuLevel_ = -1, mapLevel_ = -1;
  bool shopDone_ = false, mapDue_ = false;
  // The shop card last tapped to buy, and what was bought since the last play began.
  engine::Ref<game::UICars> buying_;
  std::string bought_;
  // What the bot has seen of the computer light and the walkers.
  bool enemyGreen_ = true;
  double enemyPhaseStart_ = -1;
  double enemyRedSince_ = 0;
  static constexpr double kUnseen = 1e9;
  double minEnemyPhase_ = kUnseen;  // the shortest phase of this level's computer light seen so far
  float starsZ_ = 8.5f;             // where the crossing of the level in play ends
  struct Walker {
    engine::Vec3 last;
    float farthest;  // the farthest out across the road it has been
  };
  std::map<const engine::GameObject*, Walker> walkers_;
  mutable std::unordered_map<const engine::GameObject*, Seen> seen_;
};

}  // namespace content
