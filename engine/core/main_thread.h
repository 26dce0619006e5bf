#pragma once
// The main thread: the one that runs the frame loop. Work posted from any thread runs there, at the
// start of the next frame, in the order it was posted; SDK callbacks reach the game this way.

#include <functional>

namespace engine::MainThread {

// True on the frame loop's thread, and on any thread while no engine runs.
bool IsCurrent();
// Safe from any thread. Work still waiting when the engine goes is dropped.
void Post(std::function<void()> work);
// Runs what was posted so far; the engine calls it once a frame.
void RunPosted();

// The engine's own calls: the constructing thread becomes the main thread, until the engine goes.
void Attach();
void Detach();

}  // namespace engine::MainThread
