/*
 * Finds the first progress car not yet owned and swaps its ready-made picture into the panel's
 * image. The catalogue index is used directly on the picture list, so `cars` and `pictures` must
 * keep the same order.
 */
#include "content/next_car_picture.h"

#include "content/templates.h"

namespace content {

int NextProgressCar(const std::vector<CarEntry>& cars, const engine::KeyValueStore& store) {
  for (size_t i = 0; i < cars.size(); ++i)
    if (cars[i].unlock == "progress" && store.GetInt(cars[i].key) != 1) return static_cast<int>(i);
  return -1;
}

std::shared_ptr<engine::Sprite> MakeCarPicture(const CarEntry& car, engine::Vec2 size) {
  auto sprite = std::make_shared<engine::Sprite>(car.name, size);
  const CarShape shape = ShapeOf(car.model);
  const Color color = car.color;
  // Shape and colour are captured by value, so the builder doesn't depend on `car` outliving this
  // call.
  sprite->model = std::make_shared<const Template>("Car picture", [shape, color](GameObject& root) {
    AddCarModel(root, shape, color);
  });
  return sprite;
}

void NextCarPicture::OnEnable() {
  engine::Image* image = picture.Get();
  if (!image) return;
  const int next = NextProgressCar(cars, engine::Engine::Current().Store());
  // The -1 test must come before the cast, which would turn it into a huge index.
  const bool shown = next >= 0 && static_cast<size_t>(next) < pictures.size() && pictures[static_cast<size_t>(next)];
  if (shown) image->sprite = pictures[static_cast<size_t>(next)];
  image->GetGameObject().SetActive(shown);
}

}  // namespace content
