#pragma once
// Ease curves for tweens: progress 0..1 in, eased value out (Robert Penner's formulas).

#include <optional>
#include <string_view>

namespace engine {

enum class Ease {
  Unset,
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InElastic, OutElastic, InOutElastic,
  InBack, OutBack, InOutBack,
  InBounce, OutBounce, InOutBounce,
  Flash, InFlash, OutFlash, InOutFlash,
};

// A tween given no ease uses OutQuad, the usual default of tweening libraries; Unset resolves to it.
constexpr Ease kDefaultEase = Ease::OutQuad;

constexpr Ease ResolveEase(Ease ease) { return ease == Ease::Unset ? kDefaultEase : ease; }

// Back overshoot, also the Elastic amplitude when a tween sets neither.
constexpr float kDefaultOvershoot = 1.70158f;

constexpr bool IsFlash(Ease ease) {
  return ease == Ease::Flash || ease == Ease::InFlash || ease == Ease::OutFlash || ease == Ease::InOutFlash;
}

// Eased value at progress t (clamped to 0..1). Every ease except the flash family gives exactly 0 at
// t = 0 and exactly 1 at t = 1.
// overshootOrAmplitude: the Back overshoot, or the Elastic amplitude (values below 1 count as 1).
// period: the Elastic period; 0 picks 0.3, or 0.45 for InOutElastic.
// Flash eases are evaluated with a single flash and `period` as their weight (see EvaluateFlash).
float Evaluate(Ease ease, float t, float overshootOrAmplitude = kDefaultOvershoot, float period = 0.0f);

// Flash family: `flashes` (rounded, 1 to 10000) equal swings, 0 -> 1, then 1 -> 0, and so on, so the value
// ends at 1 after an odd count and at 0 after an even one. Each swing is shaped Linear (Flash),
// InQuad (InFlash), OutQuad (OutFlash) or InOutQuad (InOutFlash).
// period (clamped to -1..1) weights the swings: 0 keeps every swing full, above 0 they fade linearly
// along the tween down to 1 - period at the end, below 0 they grow from 1 + period up to full.
// Any other ease is evaluated as by Evaluate with its default parameters.
float EvaluateFlash(Ease ease, float t, float flashes, float period = 0.0f);

// Names as content files spell them: "Linear", "InOutCubic", "OutBounce", "InFlash", ...
std::optional<Ease> EaseFromName(std::string_view name);
std::string_view EaseName(Ease ease);

}  // namespace engine
