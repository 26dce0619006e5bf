#pragma once
// The screens are built from the engine's UI builder kit (engine/ui/kit.h): UI objects placed by
// anchors, images, texts and buttons. The game's builders call it by these names.

#include "platform/engine.h"
#include "platform/ui.h"

namespace content {

using engine::ui::AddButton;
using engine::ui::AddImage;
using engine::ui::AddText;
using engine::ui::Centered;
using engine::ui::FullScreen;
using engine::ui::PinnedAt;
using engine::ui::UIObject;

}  // namespace content
