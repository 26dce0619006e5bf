#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "engine/app/sdl_library.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/trace.h"

namespace engine {

namespace {
// How much mixed sound the device is kept ahead by: about five frames at 60 per second.
constexpr uint32_t kQueuedFrames = 4096;

// A local static exists before the first source registers, whatever the order of static
// initialisation.
std::vector<AudioSource*>& Sources() {
  static std::vector<AudioSource*> sources;
  return sources;
}
}  // namespace

// ---- AudioSource ------------------------------------------------------------------------------

AudioSource::AudioSource() { Sources().push_back(this); }

AudioSource::~AudioSource() { std::erase(Sources(), this); }

const std::vector<AudioSource*>& AudioSource::All() { return Sources(); }

// Only a paused source keeps its position; one that is already playing starts over. Without a clip
// nothing plays.
void AudioSource::Play() {
  if (!paused_) position_ = 0;
  paused_ = false;
  playing_ = clip != nullptr;
  Trace::Sdk("audio", "Play", {clip ? clip->Name() : std::string(), loop, mute});
}

void AudioSource::Pause() {
  if (!playing_) return;
  playing_ = false;
  paused_ = true;
}

void AudioSource::UnPause() {
  if (!paused_) return;
  paused_ = false;
  playing_ = clip != nullptr;
}

void AudioSource::Stop() {
  playing_ = false;
  paused_ = false;
  position_ = 0;
}

void AudioSource::SetTime(float seconds) {
  const size_t length = clip ? clip->SampleCount() : 0;
  position_ = std::min(static_cast<size_t>(std::max(0.0f, seconds) * kAudioSampleRate), length);
}

void AudioSource::Render(float* out, size_t frames) {
  const size_t count = clip ? clip->SampleCount() : 0;
  if (!playing_ || count == 0) return;
  const float gain = mute ? 0.0f : volume;
  // Only what is heard needs the samples themselves.
  const float* samples = out && gain > 0 ? clip->Samples().data() : nullptr;
  size_t done = 0;
  while (done < frames) {
    if (position_ >= count) {
      if (!loop) {
        Stop();
        return;
      }
      position_ = 0;
    }
    const size_t run = std::min(frames - done, count - position_);
    if (samples)
      for (size_t i = 0; i < run; ++i) out[done + i] += gain * samples[position_ + i];
    position_ += run;
    done += run;
  }
  if (position_ >= count) {
    if (loop) position_ = 0;
    else Stop();
  }
}

// ---- AudioSystem ------------------------------------------------------------------------------

namespace {
#ifndef __EMSCRIPTEN__
// Whether the kernel knows a sound card. Without one only a sound server could play, and the
// ALSA library would print its complaints on the terminal before SDL moved on. (A desktop's
// question: a browser plays through the page.)
bool HasSoundCard() {
  std::ifstream cards("/proc/asound/cards");
  std::string first;
  return cards && std::getline(cards, first) && first.find("no soundcards") == std::string::npos;
}
#endif
}  // namespace

AudioSystem::AudioSystem(bool useDevice) {
  if (!useDevice) return;
  std::string reason;
  sdl_ = LoadSdl(&reason);
  if (!sdl_) {
    Debug::Log("Audio: no sound driver, playing silently (" + reason + ")");
    return;
  }
#ifndef __EMSCRIPTEN__
  if (!sdl_->getenv("SDL_AUDIODRIVER") && !HasSoundCard()) sdl_->SetHint(SDL_HINT_AUDIODRIVER, "pipewire,pulseaudio");
#endif
  if (sdl_->InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Debug::Log(std::string("Audio: no sound driver, playing silently (") + sdl_->GetError() + ")");
    return;
  }
  sdlAudioStarted_ = true;
  SDL_AudioSpec want{};
  want.freq = kAudioSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 1024;
  SDL_AudioSpec have{};
  device_ = sdl_->OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    Debug::Log(std::string("Audio: no sound device, playing silently (") + sdl_->GetError() + ")");
    return;
  }
  sdl_->PauseAudioDevice(device_, 0);
#ifndef __EMSCRIPTEN__
  maker_ = std::thread([] { GameClips::Get().MakeAll(); });
#endif
}

AudioSystem::~AudioSystem() {
  if (maker_.joinable()) maker_.join();
  if (device_) sdl_->CloseAudioDevice(device_);
  if (sdlAudioStarted_) sdl_->QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioSystem::AfterUpdate(float deltaTime) {
  if (device_) {
    // The device sets the pace: top its queue up to the wanted depth.
    const uint32_t queued = sdl_->GetQueuedAudioSize(device_) / sizeof(float);
    if (queued < kQueuedFrames) Mix(kQueuedFrames - queued);
    return;
  }
  // Silent: sources advance with the frame's real time, in whole samples.
  const Engine* engine = Engine::TryCurrent();
  const float seconds = engine ? engine->UnscaledDeltaTime() : deltaTime;
  pendingFrames_ += std::max(0.0f, seconds) * kAudioSampleRate;
  const size_t frames = static_cast<size_t>(pendingFrames_);
  pendingFrames_ -= static_cast<double>(frames);
  if (frames == 0) return;
  const std::vector<AudioSource*> sources = AudioSource::All();
  for (AudioSource* source : sources) source->Render(nullptr, frames);
}

void AudioSystem::Mix(size_t frames) {
  buffer_.assign(frames, 0.0f);
  const std::vector<AudioSource*> sources = AudioSource::All();
  for (AudioSource* source : sources) source->Render(buffer_.data(), frames);
  for (float& s : buffer_) s = std::clamp(s, -1.0f, 1.0f);
  sdl_->QueueAudio(device_, buffer_.data(), static_cast<uint32_t>(frames * sizeof(float)));
}

}  // namespace engine
