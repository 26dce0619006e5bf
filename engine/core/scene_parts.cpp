/*
 * Keeps the list of enabled cameras and advances animation clips and particle timers. SetTrigger
 * looks a clip up by name and captures the starting pose; Update then moves clipTime on and has
 * Apply write the pose for that moment, until Finish settles the last one and clears playing_.
 * Apply and Finish read playing_ without a check, so their callers make sure a clip is set.
 */
#include "engine/core/scene_parts.h"

#include "engine/ui/ui.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace engine {

namespace {
std::vector<Camera*>& Cameras() {
  static std::vector<Camera*> cameras;
  return cameras;
}
}  // namespace

Camera* Camera::Main() {
  auto& cams = Cameras();
  return cams.empty() ? nullptr : cams.front();
}
// Main() is the front of this list, so disabling that camera promotes the next one, and enabling
// it again puts it at the back.
void Camera::OnEnable() { Cameras().push_back(this); }
void Camera::OnDisable() { std::erase(Cameras(), this); }

float Camera::FieldOfViewAt(float aspect) const {
  if (keepWidthDownToAspect <= 0 || aspect <= 0 || aspect >= keepWidthDownToAspect) return fieldOfView;
  // The same width of the world as at the reference aspect: the vertical angle grows to match.
  const float halfWidth = std::tan(fieldOfView * 0.5f * 3.14159265f / 180.0f) * keepWidthDownToAspect;
  // With a 90 degree view kept down to aspect 1, halfWidth is 1; at aspect 0.5 this gives 2 *
  // atan(2), about 127 degrees.
  return 2.0f * std::atan(halfWidth / aspect) * 180.0f / 3.14159265f;
}

const AnimatorClip* Animator::FindClip(const std::string& name) {
  using Kind = AnimatorClip::Kind;
  // The map never changes after it is built, so playing_ can hold a pointer into it.
  static const std::map<std::string, AnimatorClip, std::less<>> clips = {
      {"LightBulge", {Kind::Swell, 0.3f, 1.25f}},                         // the lamp head swells on every tap
      {"Open", {Kind::Turn, 0.6f, 1, Vec3(0, 0, 80)}},                    // the barrier arm lifts
      {"Close", {Kind::Turn, 0.6f, 1, Vec3(0.0f)}},                       // and drops back across the lane
      {"Black", {Kind::Fade, 0.5f, 1, Vec3(0.0f), 1}},                     // the screen goes black
  };
  auto it = clips.find(name);
  return it == clips.end() ? nullptr : &it->second;
}

namespace {
Graphic* GraphicOf(GameObject& object) {
  for (const auto& c : object.Components())
    if (auto* g = dynamic_cast<Graphic*>(c.get())) return g;
  return nullptr;
}
}  // namespace

void Animator::SetTrigger(const std::string& name) {
  fired_.push_back(name);
  if (fired_.size() > 64) fired_.erase(fired_.begin());
  currentClip = name;
  clipTime = 0;
  const AnimatorClip* clip = FindClip(name);
  if (!clip) return;
  // A swell cut short returns to its rest pose first, so taps never let the lamp grow.
  if (playing_ && playing_->kind == AnimatorClip::Kind::Swell) Finish();
  if (clip->kind == AnimatorClip::Kind::Swell) restScale_ = GetTransform().LocalScale();
  fromRotation_ = GetTransform().LocalRotation();
  if (Graphic* g = GraphicOf(GetGameObject())) fromAlpha_ = g->color.a;
  playing_ = clip;
}

void Animator::ResetTrigger(const std::string& name) {
  if (currentClip == name) currentClip.clear();
}

void Animator::Update() {
  clipTime += Time::DeltaTime();
  if (!playing_) return;
  if (clipTime >= playing_->duration) {
    Finish();
    return;
  }
  Apply(clipTime / playing_->duration);
}

void Animator::Apply(float t) {
  // Smoothstep, slow at both ends: t = 0.25 gives 0.156. Swell uses half a sine wave instead,
  // peaking at t = 0.5.
  const float eased = t * t * (3 - 2 * t);
  switch (playing_->kind) {
    case AnimatorClip::Kind::Swell: {
      const float swell = std::sin(3.14159265f * t);
      GetTransform().SetLocalScale(restScale_ * (1 + (playing_->peakScale - 1) * swell));
      break;
    }
    case AnimatorClip::Kind::Turn:
      GetTransform().SetLocalRotation(glm::slerp(fromRotation_, math::Euler(playing_->turnTo), eased));
      break;
    case AnimatorClip::Kind::Fade:
      if (Graphic* g = GraphicOf(GetGameObject())) g->color.a = fromAlpha_ + (playing_->alphaTo - fromAlpha_) * eased;
      break;
  }
}

void Animator::OnDisable() {
  if (playing_) Finish();
}

// Every clip ends exactly on its last pose.
void Animator::Finish() {
  Apply(1);
  // The sine of the rounded pi is not exactly zero, so the rest scale is written outright;
  // otherwise repeated swells could drift.
  if (playing_->kind == AnimatorClip::Kind::Swell) GetTransform().SetLocalScale(restScale_);
  playing_ = nullptr;
}

void ParticleSystem::Play() {
  playing_ = true;
  elapsed_ = 0;
  ++playCount_;
}

void ParticleSystem::Stop() { playing_ = false; }

void ParticleSystem::OnEnable() {
  // Runs at every enable, so each one restarts the effect and raises playCount_.
  if (playOnAwake) Play();
}

void ParticleSystem::Update() {
  if (!playing_) return;
  elapsed_ += Time::DeltaTime();
  if (elapsed_ >= duration) {
    if (loop) {
      // The excess is dropped: with duration 1, reaching 1.05 restarts at 0, not 0.05.
      elapsed_ = 0;
    } else {
      playing_ = false;
    }
  }
}

}  // namespace engine
