/*
 * Exercises a path through 3D control points whose position is addressed by a percent from 0 to 1
 * of its length, not by point index. Straight lines with known answers come first, then a curved
 * lane checked against its own chords and a finer table, then inputs with no length or repeated
 * points. Positions, distances and percents are converted back and forth, so an error in the
 * length table shows up in several tests at once.
 */
#include "engine/core/spline_path.h"

#include <vector>

#include <gtest/gtest.h>

namespace engine {
namespace {

// The tolerance holds per axis, not for the distance between the points. A tolerance of 0 demands
// exact equality.
void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// With a length of 10, 2.5 units are 0.25, and travelling 5 units adds 0.5. The projected point
// lies off the line in y and z, which leaves its nearest point at x = 2.5.
TEST(SplinePathTest, StraightLineOfTwoPoints) {
  const SplinePath line({{0, 0, 0}, {10, 0, 0}});
  EXPECT_NEAR(line.Length(), 10.0, 1e-5);
  ExpectNear(line.PositionAt(0.5), {5, 0, 0}, 1e-5f);
  ExpectNear(line.DirectionAt(0.3), {1, 0, 0}, 1e-5f);
  EXPECT_NEAR(line.PercentAtDistance(2.5), 0.25, 1e-9);
  EXPECT_NEAR(line.DistanceAtPercent(0.25), 2.5, 1e-6);
  EXPECT_NEAR(line.Travel(0.25, 5.0), 0.75, 1e-9);
  EXPECT_NEAR(line.Travel(0.75, -5.0), 0.25, 1e-9);
  EXPECT_NEAR(line.Project({2.5f, 3.0f, -1.0f}), 0.25, 1e-6);
}

TEST(SplinePathTest, CollinearPointsStayAStraightLine) {
  // The segments are 2 and 8 long. Percent 0.5 must land at x = 5; counting by point index would
  // give the middle point, x = 2.
  const SplinePath line({{0, 0, 0}, {2, 0, 0}, {10, 0, 0}});
  EXPECT_NEAR(line.Length(), 10.0, 1e-4);
  ExpectNear(line.PositionAt(0.5), {5, 0, 0}, 1e-3f);
  ExpectNear(line.PositionAt(0.1), {1, 0, 0}, 1e-3f);
}

TEST(SplinePathTest, ClampsAtBothEnds) {
  const SplinePath line({{0, 0, 0}, {10, 0, 0}});
  ExpectNear(line.PositionAt(-1.0), {0, 0, 0}, 1e-6f);
  ExpectNear(line.PositionAt(2.0), {10, 0, 0}, 1e-6f);
  EXPECT_EQ(line.PercentAtDistance(-5.0), 0.0);
  EXPECT_EQ(line.PercentAtDistance(100.0), 1.0);
  EXPECT_NEAR(line.DistanceAtPercent(1.5), line.Length(), 1e-12);
  EXPECT_EQ(line.DistanceAtPercent(-0.5), 0.0);
  // 9 units plus 5 would be 14 on a path of 10, so travel stops at exactly 1.0.
  EXPECT_EQ(line.Travel(0.9, 5.0), 1.0);
  EXPECT_EQ(line.Travel(0.1, -5.0), 0.0);
  EXPECT_EQ(line.Project({15, 0, 0}), 1.0);
  EXPECT_EQ(line.Project({-3, 2, 0}), 0.0);
}

// A lane that bends both ways and climbs a little.
class CurvedLaneTest : public ::testing::Test {
 protected:
  std::vector<glm::vec3> points_ = {{0, 0, 0}, {10, 0, 0}, {20, 1, 10}, {20, 2, 25}, {5, 2, 30}, {-5, 0, 20}};
  // Built from points_, so it must stay declared after it.
  SplinePath lane_{points_};
};

TEST_F(CurvedLaneTest, PassesThroughEveryControlPointInOrder) {
  // Starts below 0 so that the first point, at percent 0, passes the strict comparison.
  double previous = -1.0;
  for (size_t i = 0; i < points_.size(); ++i) {
    const double percent = lane_.Project(points_[i]);
    EXPECT_GT(percent, previous) << "point " << i;
    ExpectNear(lane_.PositionAt(percent), points_[i], 1e-3f);
    previous = percent;
  }
  EXPECT_EQ(lane_.Project(points_.front()), 0.0);
  EXPECT_EQ(lane_.Project(points_.back()), 1.0);
}

TEST_F(CurvedLaneTest, EqualDistancesCoverEqualGround) {
  const double length = lane_.Length();
  // The straight chords between the points already add up to about 69.3.
  ASSERT_GT(length, 60.0);
  double percent = 0.0;
  glm::vec3 previous = lane_.PositionAt(percent);
  // Stops short of the full length, so no step is cut off by the clamp at the end.
  for (int step = 1; step < static_cast<int>(length); ++step) {
    percent = lane_.Travel(percent, 1.0);
    const glm::vec3 position = lane_.PositionAt(percent);
    EXPECT_NEAR(glm::length(position - previous), 1.0, 0.01) << "step " << step;
    previous = position;
  }
}

TEST_F(CurvedLaneTest, LengthAgreesWithAFinerTable) {
  const SplinePath fine(points_, 512);
  EXPECT_NEAR(lane_.Length(), fine.Length(), fine.Length() * 1e-3);
  for (double percent : {0.2, 0.5, 0.8}) {
    ExpectNear(lane_.PositionAt(percent), fine.PositionAt(percent), 0.05f);
  }
}

TEST_F(CurvedLaneTest, DirectionIsTheUnitTangentForward) {
  for (double percent = 0.0; percent <= 1.0; percent += 0.05) {
    const glm::vec3 direction = lane_.DirectionAt(percent);
    EXPECT_NEAR(glm::length(direction), 1.0f, 1e-5f);
    // At percent 0 the step back is clamped, leaving a one-sided but still non-zero chord.
    const double ahead = lane_.Travel(percent, 0.01);
    const double behind = lane_.Travel(percent, -0.01);
    const glm::vec3 chord = glm::normalize(lane_.PositionAt(ahead) - lane_.PositionAt(behind));
    EXPECT_GT(glm::dot(direction, chord), 0.999f) << "at " << percent;
  }
}

TEST(SplinePathTest, DegenerateInputsHaveNoLength) {
  const SplinePath empty;
  EXPECT_EQ(empty.Length(), 0.0);
  ExpectNear(empty.PositionAt(0.5), {0, 0, 0}, 0.0f);
  ExpectNear(empty.DirectionAt(0.5), {0, 0, 1}, 0.0f);
  EXPECT_EQ(empty.PercentAtDistance(3.0), 0.0);
  // With no length to divide by, travel returns the percent it was given.
  EXPECT_EQ(empty.Travel(0.5, 3.0), 0.5);
  EXPECT_EQ(empty.Project({1, 2, 3}), 0.0);

  const glm::vec3 spot{1, 2, 3};
  for (const std::vector<glm::vec3>& points : {std::vector<glm::vec3>{spot}, std::vector<glm::vec3>{spot, spot, spot}}) {
    const SplinePath still(points);
    EXPECT_EQ(still.Length(), 0.0);
    ExpectNear(still.PositionAt(0.0), spot, 0.0f);
    ExpectNear(still.PositionAt(1.0), spot, 0.0f);
    ExpectNear(still.DirectionAt(0.5), {0, 0, 1}, 0.0f);
  }
}

TEST(SplinePathTest, RepeatedPointsAreCrossedOnce) {
  // The zero-length segments at both ends add nothing: 0.25 of 8 is z = 2.
  const SplinePath line({{0, 0, 0}, {0, 0, 0}, {0, 0, 8}, {0, 0, 8}});
  EXPECT_NEAR(line.Length(), 8.0, 1e-5);
  ExpectNear(line.PositionAt(0.25), {0, 0, 2}, 1e-5f);
  ExpectNear(line.DirectionAt(1.0), {0, 0, 1}, 1e-5f);
}

TEST(SplinePathTest, SetPointsRebuildsTheTable) {
  // A table size of 0 must still give a usable path.
  SplinePath path({{0, 0, 0}, {10, 0, 0}}, 0);
  EXPECT_NEAR(path.Length(), 10.0, 1e-5);
  path.SetPoints({{0, 0, 0}, {0, 4, 0}});
  EXPECT_NEAR(path.Length(), 4.0, 1e-5);
  ASSERT_EQ(path.Points().size(), 2u);
  ExpectNear(path.Points()[1], {0, 4, 0}, 0.0f);
  ExpectNear(path.PositionAt(0.5), {0, 2, 0}, 1e-5f);
}

}  // namespace
}  // namespace engine
