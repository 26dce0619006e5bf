#pragma once
// The scene camera: keeps a fixed offset (distance, elevation, orbit) from its target with
// smoothing, shakes on a crash, shows the confetti on a completed level.

#include "platform/engine.h"
#include "platform/singleton.h"

namespace game {

using namespace engine;

class PlayerCameraController : public Singleton<PlayerCameraController> {
 public:
  enum class CameraModes { Follow = 0, Isometric = 1, Free = 2 };

  Ref<Transform> cameraTransform;
  Ref<Transform> dummyTarget;
  Ref<Transform> CameraTarget;
  float FollowDistance = 30;
  float ElevationAngle = 30;
  float SmoothSpeed = 5;
  float OrbitalAngle = 0;
  CameraModes CameraMode = CameraModes::Follow;
  bool MovementSmoothing = true;
  bool RotationSmoothing = false;
  float MovementSmoothingValue = 25;
  float RotationSmoothingValue = 5;
  Vec3 currentVelocity{0.0f};
  Vec3 desiredPosition{0.0f};
  bool isfollowing = false;
  Ref<GameObject> confetti;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void LateUpdate() override;

  void PrepareLevel();
  void LevelCompleted();
  void Player(GameObject* gm);

  void ShakeCamera(float fDelay, float fDuration, float fStrength, int nVibrato, float fRandomness, bool bFadeOut);
  void ShakeRotCamera(float fDelay, float fDuration, float fStrength, int nVibrato, float fRandomness, bool bFadeOut);
  Routine Shake(float fDelay, float fDuration, float fStrength, int nVibrato, float fRandomness, bool bFadeOut);
  Routine ShakeRotation(float fDelay, float fDuration, float fStrength, int nVibrato, float fRandomness, bool bFadeOut);

  // The offset from the target before it is turned into the target's frame.
  Vec3 Offset() const;

 private:
  Routine ShakeMainCamera(bool rotation, float fDelay, float fDuration, float fStrength, int nVibrato,
                          float fRandomness, bool bFadeOut);
};

}  // namespace game
