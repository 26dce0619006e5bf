#include "engine/core/scene_parts.h"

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
void Camera::OnEnable() { Cameras().push_back(this); }
void Camera::OnDisable() { std::erase(Cameras(), this); }

const AnimatorClip* Animator::FindClip(const std::string& name) {
  static const std::map<std::string, AnimatorClip, std::less<>> clips = {
      {"LightBulge", {0.3f, 1.25f}},  // the lamp head swells on every tap
  };
  auto it = clips.find(name);
  return it == clips.end() ? nullptr : &it->second;
}

void Animator::SetTrigger(const std::string& name) {
  fired_.push_back(name);
  if (fired_.size() > 64) fired_.erase(fired_.begin());
  currentClip = name;
  clipTime = 0;
  // A clip fired again mid-swell restarts from the same rest pose.
  if (!playing_ && FindClip(name)) {
    restScale_ = GetTransform().LocalScale();
    playing_ = true;
  }
}

void Animator::ResetTrigger(const std::string& name) {
  if (currentClip == name) currentClip.clear();
}

void Animator::Update() {
  clipTime += Time::DeltaTime();
  if (!playing_) return;
  const AnimatorClip* clip = FindClip(currentClip);
  if (!clip || clipTime >= clip->duration) {
    Finish();
    return;
  }
  const float swell = std::sin(3.14159265f * clipTime / clip->duration);
  GetTransform().SetLocalScale(restScale_ * (1 + (clip->peakScale - 1) * swell));
}

void Animator::OnDisable() {
  if (playing_) Finish();
}

void Animator::Finish() {
  GetTransform().SetLocalScale(restScale_);
  playing_ = false;
}

void ParticleSystem::Play() {
  playing_ = true;
  elapsed_ = 0;
  ++playCount_;
}

void ParticleSystem::Stop() { playing_ = false; }

void ParticleSystem::OnEnable() {
  if (playOnAwake) Play();
}

void ParticleSystem::Update() {
  if (!playing_) return;
  elapsed_ += Time::DeltaTime();
  if (elapsed_ >= duration) {
    if (loop) {
      elapsed_ = 0;
    } else {
      playing_ = false;
    }
  }
}

}  // namespace engine
