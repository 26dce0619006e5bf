#pragma once
// Templates of everything a level spawns: own cars (one per catalogue entry), the ambulance-like
// object, computer cars, stickmen and coin cars, coins, gadget pieces and pedestrians, plus the
// low-poly look they are built from.

#include <memory>
#include <string>
#include <vector>

#include "content/loaders/car_catalogue.h"
#include "platform/engine.h"

namespace content {

using engine::Color;
using engine::GameObject;
using engine::Template;
using engine::Vec3;

// Shared look: the ground material every piece tints by theme, and the palette.
struct Look {
  std::shared_ptr<engine::Material> ground = std::make_shared<engine::Material>("Ground");
  std::vector<std::shared_ptr<engine::Material>> skies;
  std::vector<Color> groundColors;
};
Look MakeLook();

// A child object carrying one low-poly solid.
GameObject* AddShape(GameObject& parent, const std::string& name, engine::ShapeRenderer::Kind kind, Vec3 localPosition,
                     Vec3 size, Color color, bool emissive = false);
// A body, cabin, wheels and lights under `model`, proportioned by the body style.
void AddCarModel(GameObject& model, const CarShape& shape, Color color, std::vector<GameObject*>* wheels = nullptr,
                 GameObject** headLights = nullptr);

// A car's model alone, as a child of `parent`: no trigger, body or driving parts (the player's
// car parked on the world map).
GameObject* AddCarOnly(GameObject& parent, const std::string& name, const CarEntry& car);

// One own-car template carrying a model per catalogue car; it shows the chosen one.
std::shared_ptr<const Template> MakeOwnCar(const std::vector<CarEntry>& cars);
std::shared_ptr<const Template> MakeAmbulance();
// A coin that lies still; one that fades away (the coins coin cars drop) once it has lain a while.
std::shared_ptr<const Template> MakeCoin(bool fadesAway = false);
// kind: "car", "van", "bus", "stickman" or "coinCar".
std::shared_ptr<const Template> MakeEnemy(const std::string& kind, int variant, std::shared_ptr<const Template> coin);

// Level-piece parts built in place (not spawned).
GameObject* BuildGadgetPiece(GameObject& parent, Vec3 position);
GameObject* BuildPedestrian(GameObject& parent, Vec3 position, float walkHalfWidth, float speed, int seed);

}  // namespace content
