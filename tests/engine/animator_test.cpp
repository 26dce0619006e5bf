// Animator clips: the lamp bulge swells the object and ends exactly on its rest pose.
#include <gtest/gtest.h>

#include "engine/core/scene_parts.h"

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
  animator->SetTrigger("Open");
  engine.RunFrames(30);
  EXPECT_EQ(head->GetTransform().LocalScale(), rest);
  EXPECT_EQ(animator->Fired().back(), "Open");
}
