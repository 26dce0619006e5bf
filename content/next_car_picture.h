#pragma once
// The picture on the new-car panel: the next car the player wins by playing on.

#include <memory>
#include <vector>

#include "content/car_catalogue.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace content {

// The first catalogue car unlocked by progress whose owned flag (its key in the store set to 1)
// is not set yet; -1 once every one of them is owned.
int NextProgressCar(const std::vector<CarEntry>& cars, const engine::KeyValueStore& store);

// A sprite the renderer draws from the car's model, in its colour, of the given proportions.
std::shared_ptr<engine::Sprite> MakeCarPicture(const CarEntry& car, engine::Vec2 size);

// Stands on the new-car panel: each time the panel is shown it puts the picture of the next
// progress car into `picture`, or hides the picture when there is none left to win.
class NextCarPicture : public engine::Component {
 public:
  std::vector<CarEntry> cars;
  // One per catalogue car, made once so each car's picture is drawn only once.
  std::vector<std::shared_ptr<engine::Sprite>> pictures;
  engine::Ref<engine::Image> picture;

  void OnEnable() override;
};

}  // namespace content
