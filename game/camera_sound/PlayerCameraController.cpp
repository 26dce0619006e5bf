/*
 * Moves the camera each LateUpdate to a point at a set offset from its target, and starts shake
 * tweens on request. Bus events drive the state: Player swaps the target, PrepareLevel switches
 * following on and hides the confetti, LevelCompleted shows it. LateUpdate does nothing until
 * following is on and both the target and the cached camera transform exist. The shakes are
 * separate coroutines that act on the main camera, whichever that is when their wait ends.
 */
#include "game/camera_sound/PlayerCameraController.h"

#include <algorithm>

#include "game/flow/EventManager.h"
#include "platform/tween.h"

namespace game {

void PlayerCameraController::Awake() {
  Application::SetTargetFrameRate(60);
  cameraTransform = Ref<Transform>(&GetTransform());
}

void PlayerCameraController::OnEnable() {
  if (auto* bus = EventManager::Instance()) {
    bus->AddOnPrepareLevel(this, &PlayerCameraController::PrepareLevel);
    bus->AddLevelCompleted(this, &PlayerCameraController::LevelCompleted);
    bus->AddOnPlayer(this, &PlayerCameraController::Player);
  }
}

void PlayerCameraController::OnDisable() {
  if (auto* bus = EventManager::Instance()) {
    bus->RemoveOnPrepareLevel(this, &PlayerCameraController::PrepareLevel);
    bus->RemoveLevelCompleted(this, &PlayerCameraController::LevelCompleted);
    bus->RemoveOnPlayer(this, &PlayerCameraController::Player);
  }
}

void PlayerCameraController::Start() {
  // A target already set, by the scene or by an earlier Player event, is kept. Otherwise an empty
  // object stands in, so LateUpdate has something to follow.
  if (!CameraTarget) {
    GameObject* target = CreateObject("Camera Target");
    dummyTarget = Ref<Transform>(&target->GetTransform());
    CameraTarget = dummyTarget;
  }
}

void PlayerCameraController::PrepareLevel() {
  if (GameObject* c = confetti.Get()) c->SetActive(false);
  isfollowing = true;
}

void PlayerCameraController::LevelCompleted() {
  if (GameObject* c = confetti.Get()) {
    // PrepareLevel leaves the object inactive, so it is activated before its effect is played.
    c->SetActive(true);
    if (auto* effect = c->GetComponent<ParticleSystem>()) effect->Play();
  }
}

void PlayerCameraController::Player(GameObject* gm) {
  // A null object clears the target, and LateUpdate then leaves the camera where it is until
  // another target arrives.
  CameraTarget = gm ? Ref<Transform>(&gm->GetTransform()) : Ref<Transform>();
}

Vec3 PlayerCameraController::Offset() const {
  // Starts FollowDistance behind the target on z, then tilts and orbits that vector. With the
  // defaults 30, 30 and 0, angles in degrees, the result is about (0, 15, -26).
  return math::Euler({ElevationAngle, OrbitalAngle, 0}) * Vec3(0, 0, -FollowDistance);
}

void PlayerCameraController::LateUpdate() {
  Transform* target = CameraTarget.Get();
  Transform* cam = cameraTransform.Get();
  if (!isfollowing || !target || !cam) return;

  const Vec3 offset = Offset();
  switch (CameraMode) {
    // Follow turns the offset with the target, so the camera swings round behind it; Isometric
    // keeps the offset on the world axes whatever way the target faces.
    case CameraModes::Follow: desiredPosition = target->Position() + target->TransformDirection(offset); break;
    case CameraModes::Isometric: desiredPosition = target->Position() + offset; break;
    case CameraModes::Free: break;
  }

  const float dt = Time::DeltaTime();
  if (MovementSmoothing) {
    // The smoothing value counts fixed steps: 25 with a step of 0.02 s gives a smooth time of 0.5
    // s. currentVelocity is a field because SmoothDamp carries it from one frame to the next.
    const float smoothTime = MovementSmoothingValue * Time::FixedDeltaTime();
    cam->SetPosition(math::SmoothDamp(cam->Position(), desiredPosition, currentVelocity, smoothTime, dt));
    const Vec3 p = cam->Position();
    // A second easing on top of SmoothDamp. At 60 frames a second and speed 5 it closes about 8%
    // of the remaining gap; the clamp keeps a long frame from overshooting, as 0.3 s would give
    // 1.5.
    const float t = std::clamp(dt * SmoothSpeed, 0.0f, 1.0f);
    cam->SetPosition(p + (desiredPosition - p) * t);
  } else {
    cam->SetPosition(desiredPosition);
  }

  // Taken after the move, so the camera aims from this frame's position and not the last one.
  const Vec3 toTarget = target->Position() - cam->Position();
  if (RotationSmoothing) {
    const Quat look = math::LookRotation(toTarget, Vec3(0, 1, 0));
    const float t = std::clamp(RotationSmoothingValue * dt, 0.0f, 1.0f);
    Quat from = cam->Rotation();
    // A quaternion and its negative are the same rotation, but glm::mix does not choose the nearer
    // one; a negative dot product means the far one was given.
    if (glm::dot(from, look) < 0) from = -from;  // the short way round
    cam->SetRotation(glm::normalize(glm::mix(from, look, t)));
  } else {
    cam->LookAt(target->Position(), Vec3(0, 1, 0));
  }
}

void PlayerCameraController::ShakeCamera(float fDelay, float fDuration, float fStrength, int nVibrato,
                                         float fRandomness, bool bFadeOut) {
  StartCoroutine(Shake(fDelay, fDuration, fStrength, nVibrato, fRandomness, bFadeOut));
}

void PlayerCameraController::ShakeRotCamera(float fDelay, float fDuration, float fStrength, int nVibrato,
                                            float fRandomness, bool bFadeOut) {
  StartCoroutine(ShakeRotation(fDelay, fDuration, fStrength, nVibrato, fRandomness, bFadeOut));
}

Routine PlayerCameraController::Shake(float fDelay, float fDuration, float fStrength, int nVibrato,
                                      float fRandomness, bool bFadeOut) {
  co_await ShakeMainCamera(false, fDelay, fDuration, fStrength, nVibrato, fRandomness, bFadeOut);
}

Routine PlayerCameraController::ShakeRotation(float fDelay, float fDuration, float fStrength, int nVibrato,
                                              float fRandomness, bool bFadeOut) {
  co_await ShakeMainCamera(true, fDelay, fDuration, fStrength, nVibrato, fRandomness, bFadeOut);
}

// Waits the delay (or one frame), then starts the shake tween on the main camera and ends.
Routine PlayerCameraController::ShakeMainCamera(bool rotation, float fDelay, float fDuration, float fStrength,
                                                int nVibrato, float fRandomness, bool bFadeOut) {
  if (fDelay > 0) {
    co_await WaitForSeconds(fDelay);
  } else {
    // A delay of zero or less still gives up one frame, so the tween does not start inside the
    // caller's own call.
    co_await NextFrame();
  }
  // Looked up after the wait, since the main camera may have changed or gone in the meantime.
  Camera* main = Camera::Main();
  if (!main) co_return;
  if (rotation) {
    DOShakeRotation(main->GetTransform(), fDuration, fStrength, nVibrato, fRandomness, false, bFadeOut);
  } else {
    DOShakePosition(main->GetTransform(), fDuration, fStrength, nVibrato, fRandomness, false, bFadeOut);
  }
}

}  // namespace game
