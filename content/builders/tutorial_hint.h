#pragma once
// What the play screen tells a new player: the level's goal on the tap-to-play screen, and on
// the first levels the timing of the tap ("Tap to go!" while the way is clear, "Tap to stop!"
// when a cross car comes), read from what is on the road, and "Let it through!" while the
// ambulance-like object comes up to the junction. Once the player has won a few levels
// the hints and the pointing hand fade out for good.

#include <string>
#include <utility>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace content {

class TutorialHint : public engine::Component {
 public:
  engine::Ref<engine::Text> goalText;        // on the tap-to-play screen
  engine::Ref<engine::GameObject> timingHint;  // the guide panel while a guided level is played
  engine::Ref<engine::Text> timingText;
  engine::Ref<engine::GameObject> tutorialImage;  // the two-second tap hint of the play screen
  engine::Ref<engine::GameObject> ambulanceHint;  // "Let it through!" while the ambulance comes
  int guidedLevels = 2;  // levels 1 and 2 guide the timing
  int hintLevels = 3;    // wins after which the tap hint and the hand are no longer shown
  float fadeSeconds = 0.6f;

  void Start() override;
  void Update() override;

  // The words for the moment: the light's colour and whether a cross car is coming.
  static std::string TimingWords(bool lightGreen, bool crossCarComing);
  static std::string GoalWords(int winCount);
  // A computer car or walker that will be in the own lane's path within `seconds`, or is in it.
  static bool CrossCarComing(float seconds);
  // The ambulance-like object is on its way to the junction.
  static bool AmbulanceComing();

 private:
  void SetHintAlpha(float alpha);
  float hintAlpha_ = 1;
  std::vector<std::pair<engine::Ref<engine::Graphic>, float>> hintGraphics_;  // with their alphas at rest
  std::string shownWords_;
  double wordsSince_ = 0;
  bool wasPlaying_ = false;
  engine::Ref<engine::GameObject> endedHand_;  // the hand of the level that has ended
};

}  // namespace content
