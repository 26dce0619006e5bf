#pragma once
// The engine as the game sees it: scene objects and components with their lifecycle,
// transforms, templates, time, random numbers, scheduled calls and routines, input, the
// persistent store, resources, scenes, rendering settings, the trace and the global logger.
// Game and ad-layer code include this (and the other platform/ headers), never engine/ itself:
// their build sees only the engine headers these include, and the engine's lifecycle and
// scheduler entry points are its own (reached through GameObject, Component and routines).

#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/prefs.h"
#include "engine/core/render_settings.h"
#include "engine/core/resources.h"
#include "engine/core/routine.h"
#include "engine/core/trace.h"
#include "engine/core/scene_parts.h"
