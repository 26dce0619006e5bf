#pragma once
// The shared toolbox of small number, vector, colour and list functions.

#include <utility>
#include <vector>

#include "platform/engine.h"

namespace game {

using namespace engine;

class ExtensionMethods {
 public:
  static float Remap(float value, float from1, float to1, float from2, float to2);
  static Color AddToSaturation(const Color& _col, float changeAmount);
  static Color ChangeSaturationPercent(const Color& _col, float changePercent);
  static Color ChangeSaturationTo(const Color& _col, float saturation);
  static Vec3 LerpByDistance(float distance, const Vec3& start, const Vec3& end);

 private:
  friend struct ExtensionMethodsProbe;
  static float CalculateAngleCenterToTangent(const Vec3& point, const Vec3& circleCenter, float circleRadius);
  static Vec3 RotatePointAroundPivot(const Vec3& point, const Vec3& pivot, const Vec3& angles);
};

class IListExtensions {
 public:
  // Forward Fisher-Yates on the engine's random generator.
  template <class T>
  static void Shuffle(std::vector<T>& ts) {
    const int n = static_cast<int>(ts.size());
    for (int i = 0; i < n - 1; ++i) {
      const int j = Random::Range(i, n);
      std::swap(ts[static_cast<size_t>(i)], ts[static_cast<size_t>(j)]);
    }
  }
  // Rotates the list to start at a random index and returns that index.
  static int GetRandomStartingPoint(std::vector<bool>& ts);
};

}  // namespace game
