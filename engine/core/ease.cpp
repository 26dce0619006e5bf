/*
 * Turns a tween's progress into an eased value and maps eases to and from their spelling in
 * content files. Evaluate resolves Unset, sends the flash family to EvaluateFlash, pins both ends
 * and then picks a formula built on the small curve helpers. EvaluateFlash hands a non-flash ease
 * back to Evaluate, so a caller may enter through either one. No state is kept between calls, and
 * the name table is indexed by the enum value, so the two must change together.
 */
#include "engine/core/ease.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace engine {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;

// The index of a name is the numeric value of its Ease, and EaseFromName casts it straight back,
// so a new ease goes at the same place in both lists.
constexpr std::array<std::string_view, 36> kNames = {
    "Unset",
    "Linear",
    "InSine", "OutSine", "InOutSine",
    "InQuad", "OutQuad", "InOutQuad",
    "InCubic", "OutCubic", "InOutCubic",
    "InQuart", "OutQuart", "InOutQuart",
    "InQuint", "OutQuint", "InOutQuint",
    "InExpo", "OutExpo", "InOutExpo",
    "InCirc", "OutCirc", "InOutCirc",
    "InElastic", "OutElastic", "InOutElastic",
    "InBack", "OutBack", "InOutBack",
    "InBounce", "OutBounce", "InOutBounce",
    "Flash", "InFlash", "OutFlash", "InOutFlash",
};
static_assert(kNames.size() == static_cast<size_t>(Ease::InOutFlash) + 1, "one name per ease");

float Power(float x, int n) {
  float result = 1.0f;
  for (int i = 0; i < n; ++i) result *= x;
  return result;
}

float InPower(float t, int n) { return Power(t, n); }
float OutPower(float t, int n) { return 1.0f - Power(1.0f - t, n); }
// Each half is the In curve at double speed and half height, the second mirrored through (0.5,
// 0.5). With n = 2, t = 0.25 gives 0.5 * 0.5^2 = 0.125 and t = 0.75 gives 1 - 0.125 = 0.875.
float InOutPower(float t, int n) {
  return t < 0.5f ? 0.5f * Power(2.0f * t, n) : 1.0f - 0.5f * Power(2.0f - 2.0f * t, n);
}

// Phase shift that makes an elastic wave of this amplitude start at 0; amplitudes below 1 are raised to 1.
float ElasticShift(float& amplitude, float period) {
  // The raised amplitude goes back through the reference because the caller scales its wave by it.
  // The early return also keeps the argument of asin below at 1 or less.
  if (amplitude < 1.0f) {
    amplitude = 1.0f;
    return period / 4.0f;
  }
  return period / kTwoPi * std::asin(1.0f / amplitude);
}

float InElastic(float t, float amplitude, float period) {
  if (period <= 0.0f) period = 0.3f;
  const float shift = ElasticShift(amplitude, period);
  const float u = t - 1.0f;
  return -(amplitude * std::exp2(10.0f * u) * std::sin((u - shift) * kTwoPi / period));
}

float OutElastic(float t, float amplitude, float period) {
  if (period <= 0.0f) period = 0.3f;
  const float shift = ElasticShift(amplitude, period);
  return amplitude * std::exp2(-10.0f * t) * std::sin((t - shift) * kTwoPi / period) + 1.0f;
}

float InOutElastic(float t, float amplitude, float period) {
  if (period <= 0.0f) period = 0.45f;
  const float shift = ElasticShift(amplitude, period);
  // u runs from -1 to 1 and the halves meet at 0, where wave is -1 and both formulas come to 0.5,
  // so the curve has no jump.
  const float u = 2.0f * t - 1.0f;
  const float wave = amplitude * std::sin((u - shift) * kTwoPi / period);
  if (u < 0.0f) return -0.5f * std::exp2(10.0f * u) * wave;
  return 0.5f * std::exp2(-10.0f * u) * wave + 1.0f;
}

// The square term pulls the start below 0: with s = 1.70158 the lowest point is about -0.1, near t
// = 0.42.
float InBack(float t, float s) { return t * t * ((s + 1.0f) * t - s); }
float OutBack(float t, float s) {
  const float u = t - 1.0f;
  return u * u * ((s + 1.0f) * u + s) + 1.0f;
}
float InOutBack(float t, float s) {
  // Halving each half would halve its overshoot as well; the larger s brings the dip back to about
  // 0.1 for the default overshoot.
  s *= 1.525f;
  if (t < 0.5f) return 0.5f * InBack(2.0f * t, s);
  return 0.5f * OutBack(2.0f * t - 1.0f, s) + 0.5f;
}

// Four parabolas that meet at 1. Since k is d squared, the first reaches 1 at t = 1 / d; the later
// ones bottom out at 0.75, 0.9375 and 0.984375. At t = 2 / d the second gives 7.5625 * (0.5 /
// 2.75)^2 + 0.75 = 1.
float OutBounce(float t) {
  constexpr float k = 7.5625f;
  constexpr float d = 2.75f;
  if (t < 1.0f / d) return k * t * t;
  if (t < 2.0f / d) {
    t -= 1.5f / d;
    return k * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return k * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return k * t * t + 0.984375f;
}
float InBounce(float t) { return 1.0f - OutBounce(1.0f - t); }
float InOutBounce(float t) {
  if (t < 0.5f) return 0.5f * InBounce(2.0f * t);
  return 0.5f * OutBounce(2.0f * t - 1.0f) + 0.5f;
}

// The curve of one flash swing, by flash ease.
float FlashSwing(Ease ease, float u) {
  switch (ease) {
    case Ease::InFlash: return InPower(u, 2);
    case Ease::OutFlash: return OutPower(u, 2);
    case Ease::InOutFlash: return InOutPower(u, 2);
    default: return u;
  }
}

}  // namespace

float Evaluate(Ease ease, float t, float overshootOrAmplitude, float period) {
  ease = ResolveEase(ease);
  // Flash eases leave before the ends are pinned, because their weight may let them end at 1 -
  // period instead of 1.
  if (IsFlash(ease)) return EvaluateFlash(ease, t, 1.0f, period);
  // Written as a negation so that a NaN progress also gives 0. Both ends are returned directly
  // because some formulas miss them: InExpo at 0 would give 2^-10, about 0.001.
  if (!(t > 0.0f)) return 0.0f;
  if (t >= 1.0f) return 1.0f;

  switch (ease) {
    case Ease::Unset:
    case Ease::Linear: return t;
    case Ease::InSine: return 1.0f - std::cos(t * kPi / 2.0f);
    case Ease::OutSine: return std::sin(t * kPi / 2.0f);
    case Ease::InOutSine: return 0.5f * (1.0f - std::cos(t * kPi));
    case Ease::InQuad: return InPower(t, 2);
    case Ease::OutQuad: return OutPower(t, 2);
    case Ease::InOutQuad: return InOutPower(t, 2);
    case Ease::InCubic: return InPower(t, 3);
    case Ease::OutCubic: return OutPower(t, 3);
    case Ease::InOutCubic: return InOutPower(t, 3);
    case Ease::InQuart: return InPower(t, 4);
    case Ease::OutQuart: return OutPower(t, 4);
    case Ease::InOutQuart: return InOutPower(t, 4);
    case Ease::InQuint: return InPower(t, 5);
    case Ease::OutQuint: return OutPower(t, 5);
    case Ease::InOutQuint: return InOutPower(t, 5);
    case Ease::InExpo: return std::exp2(10.0f * t - 10.0f);
    case Ease::OutExpo: return 1.0f - std::exp2(-10.0f * t);
    case Ease::InOutExpo:
      return t < 0.5f ? 0.5f * std::exp2(20.0f * t - 10.0f) : 1.0f - 0.5f * std::exp2(10.0f - 20.0f * t);
    case Ease::InCirc: return 1.0f - std::sqrt(1.0f - t * t);
    case Ease::OutCirc: return std::sqrt(1.0f - (t - 1.0f) * (t - 1.0f));
    case Ease::InOutCirc:
      return t < 0.5f ? 0.5f * (1.0f - std::sqrt(1.0f - 4.0f * t * t))
                      : 0.5f * (1.0f + std::sqrt(1.0f - (2.0f - 2.0f * t) * (2.0f - 2.0f * t)));
    case Ease::InElastic: return InElastic(t, overshootOrAmplitude, period);
    case Ease::OutElastic: return OutElastic(t, overshootOrAmplitude, period);
    case Ease::InOutElastic: return InOutElastic(t, overshootOrAmplitude, period);
    case Ease::InBack: return InBack(t, overshootOrAmplitude);
    case Ease::OutBack: return OutBack(t, overshootOrAmplitude);
    case Ease::InOutBack: return InOutBack(t, overshootOrAmplitude);
    case Ease::InBounce: return InBounce(t);
    case Ease::OutBounce: return OutBounce(t);
    case Ease::InOutBounce: return InOutBounce(t);
    case Ease::Flash:
    case Ease::InFlash:
    case Ease::OutFlash:
    case Ease::InOutFlash: break;
  }
  return t;
}

float EvaluateFlash(Ease ease, float t, float flashes, float period) {
  if (!IsFlash(ease)) return Evaluate(ease, t);
  t = std::clamp(t, 0.0f, 1.0f);
  period = std::clamp(period, -1.0f, 1.0f);
  // Clamping before rounding keeps the value within int and count at 1 or more.
  const int count = static_cast<int>(std::lround(std::clamp(flashes, 1.0f, 10000.0f)));

  const float scaled = t * static_cast<float>(count);
  // At t = 1 scaled equals count, one swing too far; the cap keeps the last swing with u = 1. With
  // 3 flashes, t = 0.5 gives swing 1 and u = 0.5, and t = 1 gives swing 2 and u = 1.
  const int swing = std::min(static_cast<int>(scaled), count - 1);
  const float u = scaled - static_cast<float>(swing);
  const float shape = FlashSwing(ease, u);
  const float value = swing % 2 == 0 ? shape : 1.0f - shape;

  // A period of 0.5 takes the weight from 1 down to 0.5 over the tween; -0.5 takes it from 0.5 up
  // to 1.
  const float weight = period >= 0.0f ? 1.0f - period * t : 1.0f + period * (1.0f - t);
  return value * weight;
}

std::optional<Ease> EaseFromName(std::string_view name) {
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<Ease>(i);
  }
  return std::nullopt;
}

std::string_view EaseName(Ease ease) {
  const auto index = static_cast<size_t>(ease);
  return index < kNames.size() ? kNames[index] : std::string_view{};
}

}  // namespace engine
