#pragma once
// What the game asks of the page it plays in, in the browser build (web/saves.js keeps the saves in
// the page's IndexedDB). On a desktop there is no page: saves are always kept and nothing is copied.

#include <string>

namespace engine::browser {

// Why the page cannot keep the player's saves (no IndexedDB, or it would not read them back);
// empty when it can.
std::string SavesRefused();

// Copies the data folder to the page's lasting storage; a copy asked for while one is on its way
// follows it.
void PersistSaves();

// Why a copy to lasting storage failed since the last call (a full quota, storage cleared), or empty.
std::string TakeSavesProblem();

// Asks the browser to keep the saves when it runs short of space (once a visit).
void KeepSavesLasting();

// Whether the page holds the game paused over a card of its own (a phone turned sideways, the game
// taken over by another tab); a page shown again stays paused while it does.
bool Held();

}  // namespace engine::browser
