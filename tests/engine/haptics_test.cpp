// Haptic pulses: the record, the rumble forwarded to a gamepad and the trace line.
#include "platform/haptics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine.h"

using namespace engine;

namespace {

struct Rumble {
  float strength, seconds;
};

// The pulse record and the rumble sink are static and outlast a test, so they are reset on both
// sides of it. The sink captures this and must be taken away before the fixture's members are
// gone.
class HapticsTest : public ::testing::Test {
 protected:
  HapticsTest() {
    Haptics::ClearPulses();
    Haptics::SetRumbleSink([this](float strength, float seconds) { rumbles_.push_back({strength, seconds}); });
  }
  ~HapticsTest() override {
    Haptics::SetRumbleSink(nullptr);
    Haptics::ClearPulses();
  }

  Engine engine_;
  std::vector<Rumble> rumbles_;
};

TEST_F(HapticsTest, PulsesAreRecordedWithTheirFlagsAndFrame) {
  engine_.RunFrames(3);
  // Called with the type alone, the flags default to no regular vibration and gamepad rumble
  // allowed, as checked below.
  Haptics::Haptic(HapticTypes::MediumImpact);
  Haptics::Haptic(HapticTypes::LightImpact, true, false);
  const auto& pulses = Haptics::Pulses();
  ASSERT_EQ(pulses.size(), 2u);
  EXPECT_EQ(pulses[0].type, HapticTypes::MediumImpact);
  EXPECT_FALSE(pulses[0].defaultToRegularVibrate);
  EXPECT_TRUE(pulses[0].allowGamepadRumble);
  // Three frames have run, so the pulse carries frame 3.
  EXPECT_EQ(pulses[0].frame, 3u);
  EXPECT_EQ(pulses[1].type, HapticTypes::LightImpact);
  EXPECT_TRUE(pulses[1].defaultToRegularVibrate);
  EXPECT_FALSE(pulses[1].allowGamepadRumble);
}

TEST_F(HapticsTest, OnlyAnAllowedImpactRumbles) {
  struct Row {
    HapticTypes type;
    bool allowGamepadRumble;
    bool rumbles;
  };
  const Row rows[] = {
      {HapticTypes::LightImpact, true, true},   {HapticTypes::MediumImpact, true, true},
      {HapticTypes::HeavyImpact, true, true},   {HapticTypes::MediumImpact, false, false},
      {HapticTypes::HeavyImpact, false, false}, {HapticTypes::None, true, false},
  };
  // A rumble needs both an impact type and permission: None does not rumble even when allowed, and
  // a heavy impact does not when forbidden. The record does not depend on either.
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(HapticTypeName(row.type)) + (row.allowGamepadRumble ? " allowed" : " not allowed"));
    rumbles_.clear();
    Haptics::Haptic(row.type, false, row.allowGamepadRumble);
    EXPECT_EQ(Haptics::Pulses().back().type, row.type) << "every pulse is recorded";
    EXPECT_EQ(rumbles_.size(), row.rumbles ? 1u : 0u);
  }
}

// A rumble is a short tap a player feels, and a heavier impact is felt as more.
TEST_F(HapticsTest, HeavierImpactsRumbleStrongerAndLongerButStayATap) {
  std::vector<Rumble> felt;
  for (HapticTypes type : {HapticTypes::LightImpact, HapticTypes::MediumImpact, HapticTypes::HeavyImpact}) {
    rumbles_.clear();
    Haptics::Haptic(type, false, true);
    // Must stop on failure, since the next line reads the first rumble.
    ASSERT_EQ(rumbles_.size(), 1u) << HapticTypeName(type);
    felt.push_back(rumbles_[0]);
  }
  for (size_t i = 0; i < felt.size(); ++i) {
    EXPECT_GT(felt[i].strength, 0.0f);
    EXPECT_LE(felt[i].strength, 1.0f);
    EXPECT_GT(felt[i].seconds, 0.0f);
    EXPECT_LE(felt[i].seconds, 0.25f) << "a tap, not a buzz";
    if (i == 0) continue;
    EXPECT_GT(felt[i].strength, felt[i - 1].strength);
    // Strength has to rise from one impact to the next, while the duration may stay equal.
    EXPECT_GE(felt[i].seconds, felt[i - 1].seconds);
  }
  EXPECT_FLOAT_EQ(felt.back().strength, 1.0f) << "the heaviest impact uses the whole motor";
}

TEST_F(HapticsTest, TheRecordKeepsOnlyTheLatestPulses) {
  const HapticTypes types[] = {HapticTypes::LightImpact, HapticTypes::MediumImpact, HapticTypes::HeavyImpact};
  // 500 more than the record holds, so the 500 oldest pulses are dropped and the pulse with index
  // 500 becomes the front. 500 % 3 is 2, a heavy impact.
  const size_t total = Haptics::kMaxRecordedPulses + 500;
  for (size_t i = 0; i < total; ++i) Haptics::Haptic(types[i % 3]);
  const auto& pulses = Haptics::Pulses();
  ASSERT_EQ(pulses.size(), Haptics::kMaxRecordedPulses);
  EXPECT_EQ(pulses.front().type, types[500 % 3]);
  EXPECT_EQ(pulses.back().type, types[(total - 1) % 3]);
}

TEST_F(HapticsTest, EveryPulseGoesToTheTrace) {
  const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / "haptics_trace.jsonl";
  // Stops the test when the trace cannot be opened, since the rest reads that file.
  ASSERT_TRUE(Trace::Open(path, nullptr));
  Haptics::Haptic(HapticTypes::MediumImpact, false, true);
  // Closing comes before reading, so that the line is complete in the file.
  Trace::Close();

  std::ifstream file(path);
  std::string line;
  ASSERT_TRUE(std::getline(file, line));
  const auto json = nlohmann::json::parse(line);
  EXPECT_EQ(json["kind"], "sdk");
  EXPECT_EQ(json["sdk"], "haptics");
  EXPECT_EQ(json["call"], "Haptic");
  // The arguments are written in call order: the type's name, then the regular-vibration flag,
  // then the rumble flag.
  EXPECT_EQ(json["args"], nlohmann::json::array({"MediumImpact", false, true}));
  std::filesystem::remove(path);
}

}  // namespace
