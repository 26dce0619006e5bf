#pragma once
// Pictures of the catalogue's cars for the screens, drawn by the renderer from the car models.

#include <memory>

#include "content/loaders/car_catalogue.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace content {

// A sprite the renderer draws from the car's model, in its colour, of the given proportions.
std::shared_ptr<engine::Sprite> MakeCarPicture(const CarEntry& car, engine::Vec2 size);

}  // namespace content
