/*
 * Makes a sprite whose model is a template that adds the car's model to a root, working from
 * captured copies of the shape and colour.
 */
#include "content/builders/car_picture.h"

#include "content/builders/templates.h"

namespace content {

std::shared_ptr<engine::Sprite> MakeCarPicture(const CarEntry& car, engine::Vec2 size) {
  auto sprite = std::make_shared<engine::Sprite>(car.name, size);
  const CarShape shape = ShapeOf(car.model);
  const Color color = car.color;
  sprite->model = std::make_shared<const Template>("Car picture", [shape, color](GameObject& root) {
    AddCarModel(root, shape, color);
  });
  return sprite;
}

}  // namespace content
