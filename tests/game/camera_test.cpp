// The follow camera: where it wants to be for each mode, smoothing, and the shake's timing.
#include <gtest/gtest.h>

#include "engine/app/engine_kit.h"
#include "game/camera_sound/PlayerCameraController.h"
#include "game/flow/EventManager.h"
#include "platform/tween.h"

using namespace engine;
using game::PlayerCameraController;

namespace {
// Puts a following camera and a target in a fresh engine for each test. Smoothing starts off, so
// one frame is enough to place the camera; the smoothing test turns it on itself.
struct CameraTest : ::testing::Test {
  CameraTest() {
    CreateObject("EventManager")->AddComponent<game::EventManager>();
    GameObject* cam = CreateObject("Main Camera");
    cam->AddComponent<Camera>();
    controller = cam->AddComponent<PlayerCameraController>();
    target = CreateObject("Target");
    controller->CameraTarget = Ref<Transform>(&target->GetTransform());
    controller->isfollowing = true;
    controller->MovementSmoothing = false;
  }
  // Declared before the two references below, which are bound from it. All three are ready before
  // the constructor body creates its objects.
  EngineKit kit{{}, kOnlyTweens};
  Engine& engine = kit.GetEngine();
  TweenManager& tweens = kit.Tweens();
  PlayerCameraController* controller;
  GameObject* target;
};

// Compares axis by axis; the 0.01 margin absorbs the rounding in expected values such as 25.98.
void ExpectNear(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 0.01f);
  EXPECT_NEAR(a.y, b.y, 0.01f);
  EXPECT_NEAR(a.z, b.z, 0.01f);
}
}  // namespace

// The offset is 30 long: 15 up and 25.98 back. Isometric keeps it along -z whatever the target's
// yaw, while Follow turns it with the target, so at yaw 90 the 25.98 moves from -z to -x.
TEST_F(CameraTest, DesiredPositionByMode) {
  struct Case {
    PlayerCameraController::CameraModes mode;
    float targetYaw;
    Vec3 expected;  // offset from a target at (10, 0, 5)
  } cases[] = {
      {PlayerCameraController::CameraModes::Isometric, 0, {0, 15, -25.98f}},
      {PlayerCameraController::CameraModes::Isometric, 90, {0, 15, -25.98f}},
      {PlayerCameraController::CameraModes::Follow, 90, {-25.98f, 15, 0}},
  };
  for (const Case& c : cases) {
    controller->CameraMode = c.mode;
    target->GetTransform().SetPosition({10, 0, 5});
    target->GetTransform().SetEulerAngles({0, c.targetYaw, 0});
    engine.Frame();
    ExpectNear(controller->desiredPosition, Vec3(10, 0, 5) + c.expected);
    ExpectNear(controller->GetTransform().Position(), controller->desiredPosition);  // no smoothing: lands on it
  }
}

TEST_F(CameraTest, SmoothingClosesInOnTheDesiredPosition) {
  controller->MovementSmoothing = true;
  controller->CameraMode = PlayerCameraController::CameraModes::Isometric;
  engine.Frame();
  const float first = glm::distance(controller->GetTransform().Position(), controller->desiredPosition);
  EXPECT_GT(first, 0.1f) << "smoothed, so not there at once";
  engine.RunFrames(120);
  EXPECT_LT(glm::distance(controller->GetTransform().Position(), controller->desiredPosition), 0.05f);
}

TEST_F(CameraTest, ShakeWithoutDelayStartsOneFrameLater) {
  engine.Frame();
  // Taken after a frame of following, so the camera already stands at its place when the shake
  // begins.
  const Vec3 rest = controller->GetTransform().Position();
  controller->isfollowing = false;  // hold still to see the shake alone
  controller->ShakeCamera(0, 1, 2, 10, 90, true);
  // Even with a delay of 0 the call itself starts no tween; the next frame does.
  EXPECT_EQ(tweens.ActiveCount(), 0u);
  engine.Frame();
  EXPECT_EQ(tweens.ActiveCount(), 1u);
  engine.RunFrames(70);
  // The shake must leave no lasting offset behind.
  ExpectNear(controller->GetTransform().Position(), rest);
}
