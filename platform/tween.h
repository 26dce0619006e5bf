#pragma once
// Tweens: a value animated over a duration in seconds of game time, with an ease curve, a delay,
// loops and completion callbacks. Transform shortcuts (DOMove, DOScale, DOJump, DOShakePosition, ...)
// and the generic To() for anything reachable through a getter and a setter.
//
// A tween given no ease uses OutQuad (kDefaultEase); SetEase(Ease::Unset) means the same.
// A tween reads its start value at its first update after its delay, so a tween started while another
// moves the same property starts from wherever that one has got to; the later one writes last.
// When its target is destroyed a tween ends quietly: no callback, no write.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/ease.h"
#include "platform/engine.h"

namespace engine {

enum class LoopType {
  Restart,     // every loop plays from the start value to the end value
  Yoyo,        // every other loop plays backwards
  Incremental  // every loop carries on from where the previous one ended (quaternion, look-at, shake
               // and punch tweens restart instead)
};

// The axis of the look direction that a look-at tween ignores (Y: turn about the vertical only).
enum class AxisConstraint { None, X, Y, Z };

class TweenManager;

// Handle to a tween: cheap to copy; every call on a tween that has ended does nothing.
class Tween {
 public:
  Tween() = default;

  // overshootOrAmplitude: the Back overshoot or the Elastic amplitude; for the flash eases, the number
  // of flashes. period: the Elastic period, or the weight of the flashes. A flash ease set without
  // them flashes once.
  Tween SetEase(Ease ease) const;
  Tween SetEase(Ease ease, float overshootOrAmplitude, float period) const;
  // Called once, after the final value is written, in the frame the tween ends.
  Tween OnComplete(std::function<void()> callback) const;
  // Called after every write of the value.
  Tween OnUpdate(std::function<void()> callback) const;
  // Seconds before the tween starts; takes effect only before it has started.
  Tween SetDelay(float seconds) const;
  // loops: how many times the tween plays, -1 for ever (then it never completes).
  Tween SetLoops(int loops, LoopType type = LoopType::Restart) const;
  // The end value counts from the start value; takes effect only before the tween has started.
  Tween SetRelative(bool relative = true) const;
  // On unscaled time the tween ignores the time scale.
  Tween SetUpdate(bool unscaledTime) const;

  // With `complete`, writes the final value and runs the completion callback first.
  void Kill(bool complete = false) const;
  void Complete() const { Kill(true); }
  void Pause() const;
  void Play() const;
  bool IsActive() const;
  bool IsPlaying() const;

  uint64_t Id() const { return id_; }

 private:
  friend struct TweenAccess;
  Tween(uint64_t id, TweenManager* manager) : id_(id), manager_(manager) {}
  TweenManager* Manager() const;

  uint64_t id_ = 0;
  TweenManager* manager_ = nullptr;
};

// Advances every live tween once a frame, after Update and the scheduled calls, before LateUpdate.
// The application (or a test) creates one and registers it with Engine::AddSubsystem.
class TweenManager : public Subsystem {
 public:
  TweenManager();
  ~TweenManager() override;
  TweenManager(const TweenManager&) = delete;
  TweenManager& operator=(const TweenManager&) = delete;

  // The manager new tweens join: the one created last, while it exists.
  static TweenManager* Current();

  void AfterUpdate(float deltaTime) override;

  // Tweens of `target`: those made on its transform or given it as their target.
  void KillTweensOf(const Object* target, bool complete = false);
  size_t ActiveCount() const;

 private:
  friend class Tween;
  friend struct TweenAccess;
  struct Entry;

  Entry* Find(uint64_t id);
  Entry& Add(const Object* target, float duration);
  void Kill(uint64_t id, bool complete);
  void Finish(Entry& entry);
  void RunUpdateCallback(Entry& entry);

  // Both in creation order, so ids are sorted. New tweens wait in `pending_` until the next update
  // begins, so whatever a callback does, the list being updated never moves.
  std::vector<Entry> tweens_, pending_;
  size_t deadCount_ = 0;
};

// ---- transform shortcuts ------------------------------------------------------------------------
// Move, scale and rotate work in world space unless named Local; scales are always local.
// `snapping` rounds the written coordinates to whole units.

Tween DOMove(Transform& transform, Vec3 end, float duration, bool snapping = false);
Tween DOMoveX(Transform& transform, float end, float duration, bool snapping = false);
Tween DOMoveY(Transform& transform, float end, float duration, bool snapping = false);
Tween DOMoveZ(Transform& transform, float end, float duration, bool snapping = false);
Tween DOLocalMove(Transform& transform, Vec3 end, float duration, bool snapping = false);
Tween DOLocalMoveX(Transform& transform, float end, float duration, bool snapping = false);
Tween DOLocalMoveY(Transform& transform, float end, float duration, bool snapping = false);
Tween DOLocalMoveZ(Transform& transform, float end, float duration, bool snapping = false);

Tween DOScale(Transform& transform, Vec3 end, float duration);
Tween DOScale(Transform& transform, float end, float duration);
Tween DOScaleX(Transform& transform, float end, float duration);
Tween DOScaleY(Transform& transform, float end, float duration);
Tween DOScaleZ(Transform& transform, float end, float duration);

// Euler angles in degrees; each angle takes the shorter way round (the long way when relative).
Tween DORotate(Transform& transform, Vec3 endEulerDegrees, float duration);
Tween DOLocalRotate(Transform& transform, Vec3 endEulerDegrees, float duration);
Tween DORotateQuaternion(Transform& transform, Quat end, float duration);
// Turns the object's forward (+Z) towards a world point, read when the tween starts.
Tween DOLookAt(Transform& transform, Vec3 worldTarget, float duration, AxisConstraint constraint = AxisConstraint::None,
               Vec3 up = {0, 1, 0});

// x and z move to the end under the ease; y follows the ease plus `numJumps` arcs `jumpPower` high.
Tween DOJump(Transform& transform, Vec3 end, float jumpPower, int numJumps, float duration, bool snapping = false);
Tween DOLocalJump(Transform& transform, Vec3 end, float jumpPower, int numJumps, float duration,
                  bool snapping = false);

// Shakes and punches move the local value about where it was when they start and end back there.
// vibrato: shakes per second; randomness: degrees (0 to 180) by which each shake turns from the
// opposite of the previous one; fadeOut: the strength falls to zero over the duration.
// They draw on the engine's seeded random numbers, so a run with the same seed shakes the same way.
Tween DOShakePosition(Transform& transform, float duration, float strength = 1, int vibrato = 10,
                      float randomness = 90, bool snapping = false, bool fadeOut = true);
Tween DOShakePosition(Transform& transform, float duration, Vec3 strength, int vibrato = 10, float randomness = 90,
                      bool snapping = false, bool fadeOut = true);
// Strength in degrees.
Tween DOShakeRotation(Transform& transform, float duration, float strength = 90, int vibrato = 10,
                      float randomness = 90, bool snapping = false, bool fadeOut = true);
Tween DOShakeRotation(Transform& transform, float duration, Vec3 strength, int vibrato = 10, float randomness = 90,
                      bool snapping = false, bool fadeOut = true);

// A push towards `punch` that springs back: vibrato swings per second; elasticity (clamped to 0..1)
// is how far each swing goes back past the start, 0 meaning not at all.
Tween DOPunchPosition(Transform& transform, Vec3 punch, float duration, int vibrato = 10, float elasticity = 1,
                      bool snapping = false);
Tween DOPunchScale(Transform& transform, Vec3 punch, float duration, int vibrato = 10, float elasticity = 1);
// Punch in Euler degrees.
Tween DOPunchRotation(Transform& transform, Vec3 punch, float duration, int vibrato = 10, float elasticity = 1);

// Kills every tween made on the transform (the tweens of its object).
void DOKill(Transform& transform, bool complete = false);
void KillTweensOf(const Object* target, bool complete = false);

// ---- UI shortcuts ---------------------------------------------------------------------------------
// UI objects sit where their rect puts them: these read and move the rect's pivot in canvas units
// (1080 × 1920, origin bottom-left). A UI move of an object without a rect makes no tween.

Vec3 CanvasPoint(const GameObject& uiObject);
Tween DOCanvasMove(GameObject& uiObject, Vec3 canvasPoint, float duration);

// ---- generic tweens -------------------------------------------------------------------------------
// The getter and setter are called only while `target` lives; a null target makes no tween.
// Thin shortcuts for widgets wrap these: To(&image, [&image] { return image.fillAmount; }, ...).

Tween To(Ref<Object> target, std::function<float()> getter, std::function<void(float)> setter, float end,
         float duration);
Tween To(Ref<Object> target, std::function<Vec3()> getter, std::function<void(Vec3)> setter, Vec3 end,
         float duration);
Tween To(Ref<Object> target, std::function<Color()> getter, std::function<void(Color)> setter, Color end,
         float duration);

// Tweens that belong to no object: they run until they end or are killed.
Tween To(std::function<float()> getter, std::function<void(float)> setter, float end, float duration);
Tween To(std::function<Vec3()> getter, std::function<void(Vec3)> setter, Vec3 end, float duration);
Tween To(std::function<Color()> getter, std::function<void(Color)> setter, Color end, float duration);

}  // namespace engine
