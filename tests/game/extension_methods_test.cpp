// The toolbox of remapping, saturation and list functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/flow/ExtensionMethods.h"

using namespace engine;
using game::ExtensionMethods;
using game::IListExtensions;

// Checks pure number, vector and colour helpers against worked values, and the list helpers over
// many seeds. The list functions draw from the engine's random source, so those tests create an
// Engine and seed it before each draw that must be repeatable.
TEST(ExtensionMethodsTest, RemapHasNoClamp) {
  EXPECT_FLOAT_EQ(ExtensionMethods::Remap(5, 0, 10, 100, 200), 150);
  // 15 lies 1.5 times along 0 to 10, which gives 100 + 1.5 * 100 = 250, beyond the output range's
  // end.
  EXPECT_FLOAT_EQ(ExtensionMethods::Remap(15, 0, 10, 100, 200), 250);
}

TEST(ExtensionMethodsTest, LerpByDistance) {
  const Vec3 a = ExtensionMethods::LerpByDistance(2, {0, 0, 0}, {0, 0, 10});
  EXPECT_FLOAT_EQ(a.z, 2);
  // Equal end points give no direction to move in; the result must be the start point, not the NaN
  // of a zero-length normalisation.
  const Vec3 b = ExtensionMethods::LerpByDistance(2, {1, 1, 1}, {1, 1, 1});
  EXPECT_EQ(b, Vec3(1, 1, 1));
}

TEST(ExtensionMethodsTest, SaturationChangesKeepHueAndValueAndDropAlpha) {
  const Color c = Color::HSVToRGB(0.3f, 0.9f, 0.8f);
  // From a saturation of 0.9, adding 50 stops at the limit of 1, 50 percent gives 0.45, and
  // setting replaces it with 0.25.
  struct Case {
    Color result;
    float saturation;
  } cases[] = {
      {ExtensionMethods::AddToSaturation({c.r, c.g, c.b, 0.2f}, 50), 1.0f},
      {ExtensionMethods::ChangeSaturationPercent(c, 50), 0.45f},
      {ExtensionMethods::ChangeSaturationTo(c, 0.25f), 0.25f},
  };
  for (const Case& k : cases) {
    float h, s, v;
    Color::RGBToHSV(k.result, h, s, v);
    EXPECT_NEAR(s, k.saturation, 1e-4f);
    EXPECT_NEAR(h, 0.3f, 1e-4f);
    EXPECT_NEAR(v, 0.8f, 1e-4f);
    EXPECT_EQ(k.result.a, 1.0f);
  }
}

TEST(ListExtensionsTest, ASeededShuffleMovesItemsRepeatablyAndCanLeaveAnyItemAnywhere) {
  Engine engine;
  const std::vector<int> ordered = {1, 2, 3, 4, 5, 6, 7, 8};
  // Reseeds and starts from the ordered list on each call, so the result depends on the seed
  // alone.
  auto shuffled = [&](uint64_t seed) {
    engine.Seed(seed);
    std::vector<int> items = ordered;
    IListExtensions::Shuffle(items);
    return items;
  };
  const std::vector<int> first = shuffled(7);
  EXPECT_NE(first, ordered);
  EXPECT_TRUE(std::is_permutation(first.begin(), first.end(), ordered.begin(), ordered.end()));
  EXPECT_EQ(shuffled(7), first) << "the same seed gives the same order";
  EXPECT_NE(shuffled(8), first) << "another seed another";

  // Every item can land in every place, its own included.
  std::vector<std::vector<int>> seen(ordered.size(), std::vector<int>(ordered.size(), 0));
  // An even shuffle puts each of the 8 items in each place about 50 times in 400 runs, so a zero
  // count points to a place the shuffle cannot reach. Rows of seen are items, with item 1 in row
  // 0, and columns are places.
  for (uint64_t seed = 0; seed < 400; ++seed) {
    const std::vector<int> items = shuffled(seed);
    for (size_t place = 0; place < items.size(); ++place) ++seen[static_cast<size_t>(items[place] - 1)][place];
  }
  for (size_t item = 0; item < ordered.size(); ++item)
    for (size_t place = 0; place < ordered.size(); ++place)
      EXPECT_GT(seen[item][place], 0) << "item " << item + 1 << " never at " << place;

  for (std::vector<int> small : {std::vector<int>{}, std::vector<int>{9}}) {
    const std::vector<int> before = small;
    IListExtensions::Shuffle(small);
    EXPECT_EQ(small, before);
  }
}

TEST(ListExtensionsTest, StartingPointRotatesTheFlags) {
  Engine engine;
  for (int seed = 0; seed < 20; ++seed) {
    engine.Seed(static_cast<uint64_t>(seed));
    std::vector<bool> flags = {true, false, false};
    const int a = IListExtensions::GetRandomStartingPoint(flags);
    // The bounds stop the test before a is used in an index. A start of 1 puts the true at 2, a
    // start of 2 puts it at 1, and a start of 0 needs the % 3 to turn 3 back into 0.
    ASSERT_GE(a, 0);
    ASSERT_LT(a, 3);
    // The true that stood at 0 now stands at (3 - a) % 3.
    EXPECT_TRUE(flags[static_cast<size_t>((3 - a) % 3)]);
    EXPECT_EQ(std::count(flags.begin(), flags.end(), true), 1);
  }
  std::vector<bool> empty;
  // An empty list has no valid index, yet the call must return 0, so callers have to check for
  // emptiness before indexing with it.
  EXPECT_EQ(IListExtensions::GetRandomStartingPoint(empty), 0);
}
