// The tween handle: settings made while a tween lives, and questions about it.

#include <algorithm>
#include <cmath>

#include "engine/core/tween_entry.h"

namespace engine {

using namespace tween_detail;

// ---- Tween ------------------------------------------------------------------------------------

TweenManager* Tween::Manager() const {
  // The stored pointer is compared before it is followed, so a handle kept past its manager's end
  // does nothing. If a new manager lands at the same address, the ids, shared by all managers,
  // still tell the tweens apart.
  return manager_ && manager_ == TweenManager::Current() ? manager_ : nullptr;
}

Tween Tween::SetEase(Ease ease) const {
  if (Entry* e = TweenAccess::Live(*this)) {
    e->ease = ResolveEase(ease);
    // Going back to the plain form also drops parameters set earlier.
    e->easeParams = false;
    e->overshoot = kDefaultOvershoot;
    e->period = 0;
  }
  return *this;
}

Tween Tween::SetEase(Ease ease, float overshootOrAmplitude, float period) const {
  if (Entry* e = TweenAccess::Live(*this)) {
    e->ease = ResolveEase(ease);
    // Makes EaseAt pass the two numbers to the flash eases as well.
    e->easeParams = true;
    e->overshoot = overshootOrAmplitude;
    e->period = period;
  }
  return *this;
}

Tween Tween::OnComplete(std::function<void()> callback) const {
  if (Entry* e = TweenAccess::Live(*this)) e->onComplete = std::move(callback);
  return *this;
}

Tween Tween::OnUpdate(std::function<void()> callback) const {
  if (Entry* e = TweenAccess::Live(*this)) e->onUpdate = std::move(callback);
  return *this;
}

Tween Tween::SetDelay(float seconds) const {
  // Ignored once the tween has started, as the delay is only counted down before that.
  if (Entry* e = TweenAccess::Live(*this); e && !e->started) e->delayLeft = std::max(0.0f, seconds);
  return *this;
}

Tween Tween::SetLoops(int loops, LoopType type) const {
  if (Entry* e = TweenAccess::Live(*this)) {
    // Any negative count means endless and 0 plays once: -3 becomes -1, 0 becomes 1.
    e->loops = loops < 0 ? -1 : std::max(loops, 1);
    e->loopType = type;
  }
  return *this;
}

Tween Tween::SetRelative(bool relative) const {
  // Startup reads this flag once, so a later change could not take effect.
  if (Entry* e = TweenAccess::Live(*this); e && !e->started) e->relative = relative;
  return *this;
}

Tween Tween::SetUpdate(bool unscaledTime) const {
  if (Entry* e = TweenAccess::Live(*this)) e->unscaled = unscaledTime;
  return *this;
}

void Tween::Kill(bool complete) const {
  if (TweenManager* manager = Manager()) manager->Kill(id_, complete);
}

void Tween::Pause() const {
  if (Entry* e = TweenAccess::Live(*this)) e->paused = true;
}

void Tween::Play() const {
  if (Entry* e = TweenAccess::Live(*this)) e->paused = false;
}

bool Tween::IsActive() const { return TweenAccess::Live(*this) != nullptr; }

bool Tween::IsPlaying() const {
  const Entry* e = TweenAccess::Live(*this);
  // Also true while the delay is still running.
  return e && !e->paused;
}

}  // namespace engine
