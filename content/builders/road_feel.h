#pragma once
// Small pieces of feel on the road, built into the templates and level pieces: a dropped coin
// that fades away, a crash that spins and smokes, a barrier arm that never closes on a car, and a
// "+1" that stays under the HUD.

#include <memory>

#include "platform/audio.h"
#include "platform/engine.h"

namespace content {

// ---- FadingCoin ------------------------------------------------------------------------------
// A coin dropped by a coin car lies on the road for a while, then fades and removes itself; a
// fading coin can no longer be picked up, so the street never carpets with coins.
class FadingCoin : public engine::Component {
 public:
  float lifeSeconds = 4.0f;
  float fadeSeconds = 0.8f;
  engine::Ref<engine::Collider> pickup;
  engine::Ref<engine::ShapeRenderer> disc;

  void Update() override;

 private:
  float age_ = 0;
  float discAlpha_ = -1;
};

// ---- CrashTumble -----------------------------------------------------------------------------
// When the crash throws a car's model (the jump the crash gives both cars), the car recoils away
// from the other car, its body spins and a puff of smoke goes up, so the two cars part instead of
// standing locked into each other.
class CrashTumble : public engine::Component {
 public:
  engine::Ref<engine::Transform> model;  // the part the crash's jump moves
  engine::Ref<engine::Transform> body;   // the part that spins
  engine::Ref<engine::ParticleSystem> puff;
  float spinDegrees = 540;
  float seconds = 0.9f;
  float recoil = 4.0f;

  void LateUpdate() override;
  bool Tumbling() const { return t_ >= 0; }

 private:
  bool Thrown() const;
  engine::Vec3 AwayFromPartner() const;
  float t_ = -1;
  engine::Vec3 start_{0.0f}, back_{0.0f};
  engine::Quat bodyRest_{1, 0, 0, 0};
};

// ---- BarrierArm ------------------------------------------------------------------------------
// The barrier's arm follows its gate (the part the light's open and close clips turn), but holds
// raised while a car is in the space under it and closes once the space is clear. Lives on that
// space, a trigger across the lane.
class BarrierArm : public engine::Component {
 public:
  engine::Ref<engine::Transform> gate;
  engine::Ref<engine::Transform> arm;
  float degreesPerSecond = 135;  // the clips' 80 degrees in 0.6 s

  void OnTriggerStay(engine::Collider* other) override;
  void LateUpdate() override;
  bool Occupied() const;
  float ArmDegrees() const { return armDegrees_; }

 private:
  int myCarLayer_ = -2;
  double lastCarSeen_ = -1;
  float armDegrees_ = 0;
};

// ---- BelowHud --------------------------------------------------------------------------------
// Holds the "+1" that floats up over a car that got across: the label jumps within this holder,
// and the holder sinks as far as the label would otherwise rise past a line across the screen
// (under the score bar), so the label never floats into the HUD. Labels shown at once never
// cover each other: a newer one that would reach into an older one stops just under it.
class BelowHud : public engine::Component {
 public:
  engine::Ref<engine::Transform> label;
  float screenLine = 0.27f;  // from the top of the screen, as a share of its height

  void OnEnable() override;
  void LateUpdate() override;

  // Where the label showed last frame, as shares of the screen (x from the left, y from the top),
  // and its size there; empty while it is hidden.
  struct Seen {
    float x = 0, y = 0, width = 0, height = 0;
    bool shown = false;
  };
  const Seen& LastSeen() const { return seen_; }

 private:
  Seen seen_;
  double shownSince_ = -1;  // game time the label came up, -1 while hidden
};

// ---- AmbulanceSiren --------------------------------------------------------------------------
// The ambulance-like object's moment: its beacon flashes red and blue and its siren sounds while
// it comes up to the junction, and falls quiet once it is through.
class AmbulanceSiren : public engine::Component {
 public:
  engine::Ref<engine::ShapeRenderer> beacon;
  engine::Ref<engine::AudioSource> siren;
  float flashSeconds = 0.25f;
  float quietPastZ = 16;  // world z past the junction where the siren stops

  void Update() override;
  // Two tones, a second in all, to loop.
  static std::shared_ptr<engine::AudioClip> SirenClip();

 private:
  float t_ = 0;
};

}  // namespace content
