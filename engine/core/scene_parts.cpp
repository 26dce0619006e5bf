#include "engine/core/scene_parts.h"

#include <algorithm>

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

void Animator::SetTrigger(const std::string& name) {
  fired_.push_back(name);
  if (fired_.size() > 64) fired_.erase(fired_.begin());
  currentClip = name;
  clipTime = 0;
}

void Animator::ResetTrigger(const std::string& name) {
  if (currentClip == name) currentClip.clear();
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
