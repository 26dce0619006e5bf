/*
 * Checks the easing functions against known curve values and against the rules that tie the curves
 * to each other. Most tests sample Evaluate over a table or over the whole enum. They cover the
 * exact ends, the mirroring of in and out forms, the joined in-out forms, and the curves that
 * leave the range from 0 to 1. The flash eases have tests of their own through EvaluateFlash,
 * because their end value depends on the number of flashes. The last test covers the lookup
 * between eases and names.
 */
#include "engine/core/ease.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace engine {
namespace {

// Counts the enum from 0 up to InOutFlash, so the values must be contiguous and an ease added
// after InOutFlash would be left out of the tests that use this list.
std::vector<Ease> AllEases() {
  std::vector<Ease> eases;
  for (int i = 0; i <= static_cast<int>(Ease::InOutFlash); ++i) eases.push_back(static_cast<Ease>(i));
  return eases;
}

struct KnownPoint {
  Ease ease;
  float t;
  float expected;
};

// Reference values of the standard (Penner) curves, with the usual back overshoot of 1.70158.
TEST(EaseTest, KnownPoints) {
  // The values can be worked out by hand. OutQuad at 0.3 is 1 - 0.7 * 0.7 = 0.51, InOutCubic at
  // 0.6 is 1 - 0.8^3 / 2 = 0.744, and InExpo at 0.3 is 2^-7 = 0.0078125.
  const KnownPoint points[] = {
      {Ease::Linear, 0.3f, 0.3f},
      {Ease::InSine, 0.5f, 0.2928932f},
      {Ease::OutSine, 0.5f, 0.7071068f},
      {Ease::InOutSine, 0.25f, 0.1464466f},
      {Ease::InQuad, 0.5f, 0.25f},
      {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::OutQuad, 0.3f, 0.51f},
      {Ease::InOutQuad, 0.25f, 0.125f},
      {Ease::InOutQuad, 0.75f, 0.875f},
      {Ease::InCubic, 0.5f, 0.125f},
      {Ease::OutCubic, 0.5f, 0.875f},
      {Ease::InOutCubic, 0.25f, 0.0625f},
      {Ease::InOutCubic, 0.6f, 0.744f},
      {Ease::InQuart, 0.5f, 0.0625f},
      {Ease::OutQuart, 0.5f, 0.9375f},
      {Ease::InOutQuart, 0.25f, 0.03125f},
      {Ease::InOutQuart, 0.8f, 0.9872f},
      {Ease::InQuint, 0.5f, 0.03125f},
      {Ease::InQuint, 0.3f, 0.00243f},
      {Ease::OutQuint, 0.5f, 0.96875f},
      {Ease::InOutQuint, 0.75f, 0.984375f},
      {Ease::InExpo, 0.5f, 0.03125f},
      {Ease::OutExpo, 0.5f, 0.96875f},
      {Ease::InExpo, 0.3f, 0.0078125f},
      {Ease::OutExpo, 0.3f, 0.875f},
      {Ease::InOutExpo, 0.5f, 0.5f},
      {Ease::InOutExpo, 0.25f, 0.015625f},
      {Ease::InCirc, 0.5f, 0.1339746f},
      {Ease::OutCirc, 0.5f, 0.8660254f},
      {Ease::InOutCirc, 0.5f, 0.5f},
      {Ease::InOutCirc, 0.25f, 0.0669873f},
      {Ease::InBack, 0.5f, -0.0876975f},
      {Ease::OutBack, 0.5f, 1.0876975f},
      {Ease::InOutBack, 0.5f, 0.5f},
      {Ease::InOutBack, 0.25f, -0.0996818f},
      {Ease::OutBounce, 0.2f, 0.3025f},
      {Ease::OutBounce, 0.5f, 0.765625f},
      {Ease::OutBounce, 0.8f, 0.94f},
      {Ease::OutBounce, 0.95f, 0.9845312f},
      {Ease::InBounce, 0.5f, 0.234375f},
      {Ease::InOutBounce, 0.5f, 0.5f},
      {Ease::InFlash, 0.5f, 0.25f},
      {Ease::OutFlash, 0.5f, 0.75f},
      {Ease::Flash, 0.3f, 0.3f},
  };
  for (const KnownPoint& p : points) {
    EXPECT_NEAR(Evaluate(p.ease, p.t), p.expected, 1e-5f) << EaseName(p.ease) << " at " << p.t;
  }
}

TEST(EaseTest, ElasticWithUnitAmplitudeHitsItsTroughAndPeak) {
  // Amplitude 1 and period 0.3: a quarter period after the start of a cycle the wave is at its extreme.
  EXPECT_NEAR(Evaluate(Ease::OutElastic, 0.3f, 1.0f, 0.3f), 0.875f, 1e-5f);
  // The mirror image of the point above. The envelope at 0.3 is 2^-3 = 0.125, so the out curve's
  // trough is 1 - 0.125 = 0.875, and the in curve's peak is 1 - 0.875 = 0.125.
  EXPECT_NEAR(Evaluate(Ease::InElastic, 0.7f, 1.0f, 0.3f), 0.125f, 1e-5f);
}

// The comparison is exact, so a tween ends on its target without a rounding remainder. Times
// outside 0 to 1 are clamped to the ends.
TEST(EaseTest, EveryNonFlashEaseStartsAtZeroAndEndsAtOne) {
  for (Ease ease : AllEases()) {
    if (IsFlash(ease)) continue;
    EXPECT_EQ(Evaluate(ease, 0.0f), 0.0f) << EaseName(ease);
    EXPECT_EQ(Evaluate(ease, 1.0f), 1.0f) << EaseName(ease);
    EXPECT_EQ(Evaluate(ease, -0.5f), 0.0f) << EaseName(ease);
    EXPECT_EQ(Evaluate(ease, 1.5f), 1.0f) << EaseName(ease);
  }
}

TEST(EaseTest, InIsOutMirrored) {
  const std::pair<Ease, Ease> pairs[] = {
      {Ease::InSine, Ease::OutSine},       {Ease::InQuad, Ease::OutQuad},   {Ease::InCubic, Ease::OutCubic},
      {Ease::InQuart, Ease::OutQuart},     {Ease::InQuint, Ease::OutQuint}, {Ease::InExpo, Ease::OutExpo},
      {Ease::InCirc, Ease::OutCirc},       {Ease::InBack, Ease::OutBack},   {Ease::InBounce, Ease::OutBounce},
  };
  // Samples strictly between the ends, which have their own exact test.
  for (float t = 0.05f; t < 1.0f; t += 0.1f) {
    for (const auto& [in, out] : pairs) {
      EXPECT_NEAR(Evaluate(in, t), 1.0f - Evaluate(out, 1.0f - t), 1e-5f) << EaseName(in) << " at " << t;
    }
    // Elastic waves mirror only at unit amplitude, where they start on a zero of the sine.
    EXPECT_NEAR(Evaluate(Ease::InElastic, t, 1.0f), 1.0f - Evaluate(Ease::OutElastic, 1.0f - t, 1.0f), 1e-5f)
        << "InElastic at " << t;
  }
}

// InOutQuad at 0.25 is half of InQuad at 0.5, 0.125; at 0.75 it is 0.5 plus half of OutQuad at
// 0.5, 0.875. Back is not in the table because the rule does not hold for it: InOutBack at 0.25 is
// about -0.0997, while half of InBack at 0.5 is about -0.0438.
TEST(EaseTest, InOutIsInThenOutAtDoubleSpeed) {
  const Ease triples[][3] = {
      {Ease::InSine, Ease::OutSine, Ease::InOutSine},       {Ease::InQuad, Ease::OutQuad, Ease::InOutQuad},
      {Ease::InCubic, Ease::OutCubic, Ease::InOutCubic},    {Ease::InQuart, Ease::OutQuart, Ease::InOutQuart},
      {Ease::InQuint, Ease::OutQuint, Ease::InOutQuint},    {Ease::InExpo, Ease::OutExpo, Ease::InOutExpo},
      {Ease::InCirc, Ease::OutCirc, Ease::InOutCirc},       {Ease::InBounce, Ease::OutBounce, Ease::InOutBounce},
  };
  for (const auto& [in, out, inOut] : triples) {
    for (float t = 0.05f; t < 0.5f; t += 0.1f) {
      EXPECT_NEAR(Evaluate(inOut, t), 0.5f * Evaluate(in, 2.0f * t), 1e-5f) << EaseName(inOut) << " at " << t;
      EXPECT_NEAR(Evaluate(inOut, t + 0.5f), 0.5f + 0.5f * Evaluate(out, 2.0f * t), 1e-5f)
          << EaseName(inOut) << " at " << t + 0.5f;
    }
  }
}

// Scans 999 inner points. The start value of 1 means that a result below 0 can only come from a
// sample.
float Lowest(Ease ease) {
  float lowest = 1.0f;
  for (int i = 1; i < 1000; ++i) lowest = std::min(lowest, Evaluate(ease, i / 1000.0f));
  return lowest;
}

float Highest(Ease ease) {
  float highest = 0.0f;
  for (int i = 1; i < 1000; ++i) highest = std::max(highest, Evaluate(ease, i / 1000.0f));
  return highest;
}

// The in forms dip below 0 near the start and the out forms pass 1 near the end; the in-out forms
// do both. Code that eases a value with a hard limit has to allow for this.
TEST(EaseTest, BackAndElasticLeaveTheRange) {
  EXPECT_LT(Evaluate(Ease::InBack, 0.2f), 0.0f);
  EXPECT_GT(Highest(Ease::OutBack), 1.0f);
  EXPECT_LT(Lowest(Ease::InOutBack), 0.0f);
  EXPECT_GT(Highest(Ease::InOutBack), 1.0f);
  EXPECT_GT(Highest(Ease::OutElastic), 1.0f);
  EXPECT_LT(Lowest(Ease::InElastic), 0.0f);
  EXPECT_GT(Highest(Ease::InOutElastic), 1.0f);
  EXPECT_LT(Lowest(Ease::InOutElastic), 0.0f);
  // A larger overshoot pulls back further.
  EXPECT_LT(Evaluate(Ease::InBack, 0.2f, 3.0f), Evaluate(Ease::InBack, 0.2f));
}

TEST(EaseTest, UnsetUsesTheDefaultEase) {
  EXPECT_EQ(kDefaultEase, Ease::OutQuad);
  EXPECT_EQ(ResolveEase(Ease::Unset), Ease::OutQuad);
  EXPECT_EQ(ResolveEase(Ease::InBack), Ease::InBack);
  // Evaluate resolves Unset by itself, so callers need not call ResolveEase first.
  for (float t : {0.1f, 0.5f, 0.9f}) EXPECT_EQ(Evaluate(Ease::Unset, t), Evaluate(Ease::OutQuad, t));
}

TEST(EaseTest, FlashesAlternateAndEndByCount) {
  // One flash is a single rise to 1.
  EXPECT_EQ(Evaluate(Ease::InFlash, 0.0f), 0.0f);
  EXPECT_EQ(Evaluate(Ease::InFlash, 1.0f), 1.0f);

  struct FlashPoint {
    Ease ease;
    float flashes;
    float t;
    float expected;
  };
  // The flash count scales the time: InOutFlash with 2 flashes at 0.625 gives 1.25, a quarter into
  // the second flash. That flash falls, so the result is 1 - InOutQuad(0.25) = 0.875.
  const FlashPoint points[] = {
      {Ease::InFlash, 2, 0.25f, 0.25f},  // rising, InQuad(0.5)
      {Ease::InFlash, 2, 0.5f, 1.0f},    // top of the first flash
      {Ease::InFlash, 2, 0.75f, 0.75f},  // falling, 1 - InQuad(0.5)
      {Ease::InFlash, 2, 1.0f, 0.0f},    // even count ends at 0
      {Ease::OutFlash, 2, 0.25f, 0.75f},
      {Ease::InOutFlash, 2, 0.625f, 0.875f},
      {Ease::Flash, 3, 1.0f / 3.0f, 1.0f},
      {Ease::Flash, 3, 2.0f / 3.0f, 0.0f},
      {Ease::Flash, 3, 1.0f, 1.0f},  // odd count ends at 1
      {Ease::Flash, 2.6f, 1.0f, 1.0f},  // rounds to 3 flashes
      {Ease::Flash, 0.0f, 1.0f, 1.0f},  // at least one flash
  };
  for (const FlashPoint& p : points) {
    EXPECT_NEAR(EvaluateFlash(p.ease, p.t, p.flashes), p.expected, 1e-5f)
        << EaseName(p.ease) << " x" << p.flashes << " at " << p.t;
  }
}

TEST(EaseTest, FlashPeriodFadesOrGrowsTheSwings) {
  const float peaks[] = {0.2f, 0.6f, 1.0f};  // tops of the 1st, 3rd and 5th of five flashes
  for (int i = 0; i < 2; ++i) {
    // A positive period lowers later peaks and a negative one raises them.
    EXPECT_GT(EvaluateFlash(Ease::Flash, peaks[i], 5, 0.5f), EvaluateFlash(Ease::Flash, peaks[i + 1], 5, 0.5f));
    EXPECT_LT(EvaluateFlash(Ease::Flash, peaks[i], 5, -0.5f), EvaluateFlash(Ease::Flash, peaks[i + 1], 5, -0.5f));
  }
  EXPECT_NEAR(EvaluateFlash(Ease::Flash, 1.0f, 5, 0.5f), 0.5f, 1e-6f);
  EXPECT_NEAR(EvaluateFlash(Ease::Flash, 1.0f, 5, -0.5f), 1.0f, 1e-6f);
  // At -0.5 the peaks grow along 0.5 + 0.5 * t, which is 0.6 at the first peak and 1 at the last.
  EXPECT_NEAR(EvaluateFlash(Ease::Flash, 0.2f, 5, -0.5f), 0.6f, 1e-6f);
}

TEST(EaseTest, NamesRoundTrip) {
  // Holds views rather than copies, so the names must stay in memory while the set lives.
  std::set<std::string_view> seen;
  for (Ease ease : AllEases()) {
    const std::string_view name = EaseName(ease);
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(seen.insert(name).second) << "duplicate name " << name;
    EXPECT_EQ(EaseFromName(name), ease) << name;
  }
  EXPECT_EQ(EaseFromName("InOutExpo"), Ease::InOutExpo);
  EXPECT_EQ(EaseFromName("InFlash"), Ease::InFlash);
  // Lookup is exact: an empty name, wrong case, part of a name and a trailing space each give no
  // ease rather than a default.
  for (std::string_view unknown : {"", "outquad", "Bounce", "OutQuad "}) {
    EXPECT_EQ(EaseFromName(unknown), std::nullopt) << '"' << unknown << '"';
  }
}

}  // namespace
}  // namespace engine
