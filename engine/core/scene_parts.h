#pragma once
// Scene parts the renderer and audio draw on but that the game drives as data: the camera,
// animators with named triggers, and particle effects. Each keeps enough state that a headless
// run (and a test) can see what was asked of it.

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/render_settings.h"

namespace engine {

class Camera : public Component {
 public:
  float fieldOfView = 50;  // vertical, degrees
  // On a screen narrower than this aspect (width / height), the view widens upwards and downwards
  // instead of losing its sides, so what stands at the edges of the frame stays whole. 0: off.
  float keepWidthDownToAspect = 0;
  // The vertical angle the view takes on a screen of this aspect (width / height), in degrees.
  float FieldOfViewAt(float aspect) const;
  float nearClip = 0.3f;
  float farClip = 400;
  Color backgroundColor{0.5f, 0.7f, 0.9f, 1};
  // The camera tagged as the scene's main one: the first enabled camera.
  static Camera* Main();
  void OnEnable() override;
  void OnDisable() override;
};

// A clip an animator plays on its object.
// - Swell: the local scale swells to `peakScale` times the rest scale and eases back over
//   `duration`, ending exactly on the rest pose (the lamp's bulge).
// - Turn: the local rotation eases from where it is to the Euler angles `turnTo` (degrees) and
//   stays there (a barrier arm lifting or dropping).
// - Fade: the alpha of the object's UI graphic eases from where it is to `alphaTo` and stays there
//   (a fade to black over the screen).
struct AnimatorClip {
  enum class Kind { Swell, Turn, Fade };
  Kind kind = Kind::Swell;
  float duration = 0.3f;
  float peakScale = 1.25f;
  Vec3 turnTo{0.0f};
  float alphaTo = 1;
};

// Plays small clips chosen by named triggers ("LightBulge", "Open", "Close", "Black"); a trigger
// without a clip is only recorded. A trigger fired while a clip plays takes over from the pose
// reached so far.
class Animator : public Component {
 public:
  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);
  // The triggers fired so far, oldest first (the last 64).
  const std::vector<std::string>& Fired() const { return fired_; }
  // The clip a trigger plays, or null when it has none.
  static const AnimatorClip* FindClip(const std::string& name);
  std::string currentClip;
  float clipTime = 0;
  bool IsPlaying() const { return playing_ != nullptr; }
  void Update() override;
  void OnDisable() override;

 private:
  void Apply(float t);
  void Finish();
  std::vector<std::string> fired_;
  const AnimatorClip* playing_ = nullptr;
  Vec3 restScale_{1.0f};  // where a swell returns to
  Quat fromRotation_{1, 0, 0, 0};
  float fromAlpha_ = 0;
};

// A particle effect: confetti, smoke, bursts and emoji. Play restarts it.
class ParticleSystem : public Component {
 public:
  enum class Kind { Confetti, Smoke, CoinBurst, GadgetBurst, Emoji, Sparks };
  Kind kind = Kind::Sparks;
  float duration = 1;
  bool loop = false;
  bool playOnAwake = false;
  Color color = Color::White();
  void Play();
  void Stop();
  bool IsPlaying() const { return playing_; }
  float Elapsed() const { return elapsed_; }
  int PlayCount() const { return playCount_; }
  void OnEnable() override;
  void Update() override;

 private:
  bool playing_ = false;
  float elapsed_ = 0;
  int playCount_ = 0;
};

// A low-poly solid the renderer draws: the road, kerbs, buildings, car bodies, lamps, people.
// Size is the full extent in local units; a shared material (the ground's) tints every user.
class ShapeRenderer final : public Component {
 public:
  // A beam is a flat fan of light on the ground, from a narrow end at -z to a wide end at +z,
  // see-through by its colour's alpha and fading out towards its far end and its sides (a car's
  // headlights at night).
  enum class Kind { Box, Cylinder, Sphere, Capsule, Disc, Cone, Pyramid, Beam };
  Kind kind = Kind::Box;
  Vec3 size{1.0f};
  Color color = Color::White();
  std::shared_ptr<Material> material;  // when set, its "_Color" (or "_HeightFogColor") tints the colour
  bool emissive = false;
  bool castsBlobShadow = false;
};

// A short text floating in the world (the "+1" over a car that got across), facing the camera.
class WorldLabel : public Component {
 public:
  std::string text;
  Color color = Color::White();
  float height = 1.5f;  // world units at scale 1
};

}  // namespace engine
