#pragma once
// Sound as the game sees it: clips, audio sources on scene objects and the mixing subsystem.

#include "engine/audio/audio.h"
