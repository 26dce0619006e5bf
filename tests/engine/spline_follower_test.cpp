// Spline lanes in world space and the follower that drives cars along them.
#include "platform/spline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

// The tolerance bounds each axis on its own, not the distance between the points, and a miss on
// one axis still lets the others report.
void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class SplineFollowerTest : public ::testing::Test {
 protected:
  // Points are local to the lane's object, so they equal world positions only while no moved or
  // turned parent is given.
  SplineComputer& NewLane(std::vector<Vec3> localPoints, Transform* parent = nullptr) {
    auto* lane = engine_.CreateObject("Lane", parent)->AddComponent<SplineComputer>();
    lane->SetPoints(std::move(localPoints));
    return *lane;
  }
  // The car has no percent set here, so it starts at the lane's beginning unless the test calls
  // SetPercent.
  SplineFollower& NewCar(SplineComputer& lane, float speed) {
    auto* follower = engine_.CreateObject("Car")->AddComponent<SplineFollower>();
    follower->spline = &lane;
    follower->followSpeed = speed;
    return *follower;
  }
  Vec3 PositionOf(const SplineFollower& follower) const { return follower.GetTransform().Position(); }

  // Built anew for each test. The expected distances rely on Frame() advancing 1/60 s by default,
  // so 60 frames make one second.
  Engine engine_;
};

TEST_F(SplineFollowerTest, SpeedIsWorldUnitsAlongTheLane) {
  SplineComputer& lane = NewLane({{0, 0, 0}, {0, 0, 100}});
  SplineFollower& car = NewCar(lane, 13);
  engine_.RunFrames(60);
  // One second at 13 units/s gives z = 13 on a lane 100 long, or 0.13 as a percent. The tolerance
  // allows one frame's travel, 13 / 60, more or less.
  EXPECT_NEAR(PositionOf(car).z, 13.0f, 13.0f / 60 + 1e-3f);
  EXPECT_NEAR(car.GetPercent(), 0.13, 0.13 / 60 + 1e-5);
}

TEST_F(SplineFollowerTest, SetPercentPlacesAtOnceAndAHeldCarStaysThere) {
  SplineComputer& lane = NewLane({{0, 0, 0}, {0, 0, 100}});
  SplineFollower& held = NewCar(lane, 13);
  held.follow = false;
  // The position is checked before any frame runs, so SetPercent itself has to move the car.
  held.SetPercent(0.25);
  ExpectNear(PositionOf(held), {0, 0, 25}, 1e-4f);
  engine_.RunFrames(30);
  ExpectNear(PositionOf(held), {0, 0, 25}, 1e-4f);
  EXPECT_EQ(held.GetPercent(), 0.25);

  // A percent set before the lane is assigned is where the car starts.
  auto* late = engine_.CreateObject("Late")->AddComponent<SplineFollower>();
  late->followSpeed = 6;
  late->SetPercent(0.5);
  late->spline = &lane;
  engine_.Frame();
  // One frame at 6 units/s adds 0.1 to the halfway point at 50.
  ExpectNear(PositionOf(*late), {0, 0, 50.1f}, 1e-3f);
}

TEST_F(SplineFollowerTest, FacesAlongTheLaneWithTheOffsetInItsFrame) {
  // The lane bends but stays level, so up remains the world's Y axis while forward and right turn.
  SplineComputer& lane = NewLane({{0, 0, 0}, {0, 0, 20}, {20, 0, 40}, {40, 0, 40}});
  SplineFollower& car = NewCar(lane, 10);
  car.offset = {1.5f, 0.5f, 0};
  for (int step = 0; step < 5; ++step) {
    engine_.RunFrames(30);
    SCOPED_TRACE(car.GetPercent());
    const Transform& t = car.GetTransform();
    ExpectNear(t.Forward(), lane.EvaluateDirection(car.GetPercent()), 1e-4f);
    ExpectNear(t.Up(), {0, 1, 0}, 1e-4f);
    // The offset is applied along the car's own right and up, so it swings round with the bend.
    ExpectNear(t.Position(), lane.EvaluatePosition(car.GetPercent()) + t.Right() * 1.5f + t.Up() * 0.5f, 1e-4f);
  }
}

TEST_F(SplineFollowerTest, StopsAtTheEndItMovesTowards) {
  struct Row {
    const char* name;
    double startPercent;
    float speed;
    double endPercent;
    int endCalls;
    Vec3 facing;
  };
  const Row rows[] = {
      {"forwards", 0.0, 50, 1.0, 1, {0, 0, 1}},
      {"backwards", 0.5, -50, 0.0, 0, {0, 0, -1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SplineComputer& lane = NewLane({{0, 0, 0}, {0, 0, 100}});
    SplineFollower& car = NewCar(lane, row.speed);
    int endCalls = 0;
    car.onEndReached = [&] { ++endCalls; };
    car.SetPercent(row.startPercent);
    // Five seconds at 50 units/s would cover 250 units, well past either end, so the car also
    // spends frames resting there.
    engine_.RunFrames(300);
    EXPECT_EQ(car.GetPercent(), row.endPercent);
    EXPECT_EQ(car.AtEnd(), row.endPercent == 1.0);
    // Arriving forwards calls back once despite the frames that follow; arriving at the start
    // never does.
    EXPECT_EQ(endCalls, row.endCalls);
    ExpectNear(PositionOf(car), lane.EvaluatePosition(row.endPercent), 1e-4f);
    ExpectNear(car.GetTransform().Forward(), row.facing, 1e-4f);
  }
}

TEST_F(SplineFollowerTest, AMovedParentMovesTheLane) {
  Transform& container = engine_.CreateObject("Level")->GetTransform();
  container.SetPosition({10, 0, 0});
  // A quarter turn about Y takes local +Z to world +X, so the midpoint (0, 0, 50) lands at (10 +
  // 50, 0, 0).
  container.SetRotation(math::Euler({0, 90, 0}));
  SplineComputer& lane = NewLane({{0, 0, 0}, {0, 0, 100}}, &container);
  SplineFollower& car = NewCar(lane, 0);
  car.SetPercent(0.5);
  ExpectNear(PositionOf(car), {60, 0, 0}, 1e-3f);
  ExpectNear(car.GetTransform().Forward(), {1, 0, 0}, 1e-4f);

  container.SetPosition({10, 0, 5});
  // Even at zero speed the follower places the car again each frame, which is how it picks up the
  // parent's move.
  engine_.Frame();
  ExpectNear(PositionOf(car), {60, 0, 5}, 1e-3f);
  EXPECT_NEAR(lane.Length(), 100.0, 1e-3);
}

}  // namespace
