// Animator clips: the lamp bulge, the barrier arm and the fade to black, each ending exactly on its pose.
#include <gtest/gtest.h>

#include "engine/core/scene_parts.h"
#include "engine/ui/ui.h"

using namespace engine;

TEST(AnimatorTest, LightBulgeSwellsAndReturnsToRestScale) {
  Engine engine;
  GameObject* head = engine.CreateObject("Head");
  const Vec3 rest(0.8f, 1.0f, 1.5f);
  head->GetTransform().SetLocalScale(rest);
  auto* animator = head->AddComponent<Animator>();
  engine.Frame();

  animator->SetTrigger("LightBulge");
  engine.RunFrames(9);  // 0.15 s: mid-clip
  const Vec3 mid = head->GetTransform().LocalScale();
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(mid[i], rest[i] * 1.25f, 0.01f) << i;

  // A second tap mid-swell restarts the clip but keeps the rest pose it returns to.
  animator->SetTrigger("LightBulge");
  engine.RunFrames(6);
  EXPECT_GT(head->GetTransform().LocalScale().x, rest.x);
  engine.RunFrames(20);
  EXPECT_EQ(head->GetTransform().LocalScale(), rest);
  EXPECT_FALSE(animator->IsPlaying());

  // A trigger without a clip is only recorded.
  animator->SetTrigger("Wave");
  engine.RunFrames(30);
  EXPECT_EQ(head->GetTransform().LocalScale(), rest);
  EXPECT_EQ(animator->Fired().back(), "Wave");
}

// The barrier arm: "Open" lifts it and it stays up; "Close" fired halfway up drops it from there.
TEST(AnimatorTest, OpenAndCloseTurnTheArmAndHoldTheirPose) {
  Engine engine;
  GameObject* arm = engine.CreateObject("BarrierArm");
  auto* animator = arm->AddComponent<Animator>();
  engine.Frame();
  auto lift = [&] { return math::ToEuler(arm->GetTransform().LocalRotation()).z; };

  animator->SetTrigger("Open");
  engine.RunFrames(60);
  EXPECT_NEAR(lift(), 80, 0.01f);
  EXPECT_FALSE(animator->IsPlaying());

  animator->SetTrigger("Close");
  engine.RunFrames(18);  // halfway down
  const float halfway = lift();
  EXPECT_GT(halfway, 20);
  EXPECT_LT(halfway, 60);
  animator->SetTrigger("Open");
  engine.RunFrames(1);
  EXPECT_NEAR(lift(), halfway, 3) << "turning back starts where the arm is";
  animator->SetTrigger("Close");
  engine.RunFrames(60);
  EXPECT_NEAR(lift(), 0, 0.01f);
}

TEST(AnimatorTest, BlackFadesTheScreenImageInAndKeepsItBlack) {
  Engine engine;
  GameObject* overlay = engine.CreateObject("BlackScreen");
  auto* image = overlay->AddComponent<Image>();
  image->color = {0, 0, 0, 0};
  auto* animator = overlay->AddComponent<Animator>();
  engine.Frame();

  animator->SetTrigger("Black");
  engine.RunFrames(15);
  EXPECT_GT(image->color.a, 0.2f);
  EXPECT_LT(image->color.a, 0.8f);
  engine.RunFrames(60);
  EXPECT_FLOAT_EQ(image->color.a, 1);
}
