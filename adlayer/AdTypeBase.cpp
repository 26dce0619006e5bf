#include "adlayer/AdTypeBase.h"

#include <cmath>

namespace Corvane {

void FullscreenAdType::RetryWithBackoff() {
  const float wait = std::ldexp(2.0f, _retryAttempt);
  ++_retryAttempt;
  engine::StartAsync(LoadAfter(weak_from_this(), wait));
}

engine::Routine FullscreenAdType::LoadAfter(std::weak_ptr<FullscreenAdType> self, float seconds) {
  co_await engine::WaitForSecondsRealtime(seconds);
  // A type disposed or dropped while it waited asks for nothing more.
  if (auto type = self.lock(); type && !type->_disposed) type->Load();
}

}  // namespace Corvane
