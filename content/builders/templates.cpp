/*
 * Assembles game objects in code from plain solids, colliders, bodies and effects. The spawned
 * kinds (own car, ambulance, coin, enemy) come back as a Template holding a lambda that fills in a
 * root object, so their parts are made when that lambda runs. Gadget pieces, pedestrians and the
 * bare car model are built at once under the given parent. Parts pass through Child and mostly
 * AddShape, with AddCarModel giving own and computer cars one set of proportions. Gameplay
 * components get Refs to the finished parts, so parts must be created before the wiring. Forward
 * is +z, and a root's origin lies at ground level.
 */
#include "content/builders/templates.h"

#include <cmath>
#include <functional>

#include "content/builders/road_feel.h"
#include "engine/physics/physics.h"
#include "game/screens/CarSkinManager.h"
#include "game/traffic/Car.h"
#include "game/traffic/CarEnemy.h"
#include "game/traffic/CharachterController.h"
#include "game/traffic/Coin.h"
#include "game/traffic/Gadget.h"
#include "platform/audio.h"
#include "platform/spline.h"

namespace content {

using engine::BoxCollider;
using engine::CapsuleCollider;
using engine::LayerMask;
using engine::ParticleSystem;
using engine::Ref;
using engine::Rigidbody;
using engine::ShapeRenderer;
using engine::SphereCollider;
using Kind = ShapeRenderer::Kind;

namespace {
const Color kGlass{0.62f, 0.78f, 0.88f, 1};
const Color kTyre{0.12f, 0.12f, 0.13f, 1};
const Color kHub{0.75f, 0.75f, 0.78f, 1};
const Color kLamp{1.0f, 0.95f, 0.7f, 1};
const int kProbeIgnore = 8;  // sensors and ragdoll parts: the forward probes look past them

// The layer is copied from the parent at the moment of the call, so builders set a root's layer
// before adding the parts that should share it.
GameObject* Child(GameObject& parent, const std::string& name, Vec3 localPosition = Vec3(0.0f)) {
  GameObject* go = engine::CreateObject(name, &parent.GetTransform());
  go->GetTransform().SetLocalPosition(localPosition);
  go->SetLayer(parent.Layer());
  return go;
}

BoxCollider* AddBox(GameObject& go, Vec3 size, Vec3 center, bool trigger) {
  auto* box = go.AddComponent<BoxCollider>();
  box->size = size;
  box->center = center;
  box->isTrigger = trigger;
  return box;
}

// The cars are moved along by their SplineFollower. Being kinematic and without gravity keeps
// physics forces from pulling them off that path.
Rigidbody* AddKinematicBody(GameObject& go) {
  auto* body = go.AddComponent<Rigidbody>();
  body->isKinematic = true;
  body->useGravity = false;
  return body;
}

// Each effect gets a child object of its own, so a caller can switch it off alone, as both car
// builders do with their smoke.
ParticleSystem* AddEffect(GameObject& parent, const std::string& name, ParticleSystem::Kind kind, Vec3 at, Color color,
                          float duration, bool loop) {
  GameObject* go = Child(parent, name, at);
  auto* fx = go->AddComponent<ParticleSystem>();
  fx->kind = kind;
  fx->color = color;
  fx->duration = duration;
  fx->loop = loop;
  return fx;
}

// Muted paint for computer traffic, so the player's own cars stand out.
Color MutedColor(int variant) {
  static const Color colors[] = {{0.55f, 0.58f, 0.62f, 1}, {0.42f, 0.47f, 0.55f, 1}, {0.62f, 0.55f, 0.48f, 1},
                                 {0.50f, 0.56f, 0.50f, 1}, {0.35f, 0.37f, 0.42f, 1}, {0.70f, 0.68f, 0.64f, 1}};
  // The variant wraps around the six colours, so 7 gives colour 1. The cast to an unsigned type
  // keeps the index inside the table for a negative variant too.
  return colors[static_cast<size_t>(variant) % std::size(colors)];
}

// A stickman from capsules and a sphere, about 1.9 tall, standing on the object's origin.
void AddStickFigure(GameObject& model, Color shirt, std::vector<GameObject*>* limbs = nullptr) {
  const Color skin{0.98f, 0.82f, 0.66f, 1};
  const Color trousers{0.2f, 0.25f, 0.4f, 1};
  AddShape(model, "Torso", Kind::Capsule, {0, 1.15f, 0}, {0.55f, 0.75f, 0.4f}, shirt);
  AddShape(model, "Head", Kind::Sphere, {0, 1.75f, 0}, {0.42f, 0.42f, 0.42f}, skin);
  // The legs are 0.8 tall and centred at 0.4, which puts their lower ends at 0, the height of the
  // origin.
  GameObject* legL = AddShape(model, "LegL", Kind::Capsule, {-0.14f, 0.4f, 0}, {0.2f, 0.8f, 0.2f}, trousers);
  GameObject* legR = AddShape(model, "LegR", Kind::Capsule, {0.14f, 0.4f, 0}, {0.2f, 0.8f, 0.2f}, trousers);
  AddShape(model, "ArmL", Kind::Capsule, {-0.38f, 1.15f, 0}, {0.16f, 0.7f, 0.16f}, shirt);
  AddShape(model, "ArmR", Kind::Capsule, {0.38f, 1.15f, 0}, {0.16f, 0.7f, 0.16f}, shirt);
  // Just the legs are handed out, since they are what MakeEnemy passes on in place of wheels.
  // Callers that animate nothing leave the list null.
  if (limbs) {
    limbs->push_back(legL);
    limbs->push_back(legR);
  }
}

// Turns a car's wheels by the ground its root covers, so a car rolls, and stands still in a queue.
class WheelSpin : public engine::Component {
 public:
  std::vector<Ref<engine::Transform>> wheels;
  // Must match the radius of the wheels drawn, or they seem to slip on the road. Zero or less
  // stops the turning and avoids a division by zero.
  float radius = 0.45f;
  // Starting from the current position keeps the first LateUpdate from counting the distance from
  // the world origin as ground covered.
  void Start() override { last_ = GetTransform().Position(); }
  void LateUpdate() override {
    const Vec3 now = GetTransform().Position();
    const Vec3 step = now - last_;
    // Stored before the early return below, so a step too small to show is dropped rather than
    // saved up.
    last_ = now;
    // Projecting on the car's own forward axis leaves out sideways and vertical movement, and
    // gives a negative distance in reverse, which turns the wheels back.
    const float forward = glm::dot(step, GetTransform().Rotation() * Vec3(0, 0, 1));
    if (std::abs(forward) < 1e-5f || radius <= 0) return;
    // Distance over radius is the angle in radians: 0.9 forward on a 0.45 wheel gives 2.
    // Multiplying on the right applies the turn about the wheel's own x axis, its axle.
    const engine::Quat spin = glm::angleAxis(forward / radius, Vec3(1, 0, 0));
    for (const Ref<engine::Transform>& wheel : wheels)
      if (engine::Transform* w = wheel.Get()) w->SetLocalRotation(w->LocalRotation() * spin);
  }

 private:
  Vec3 last_{0.0f};
};

// Builds its object's parts the first time the object shows, for parts most objects never show.
class BuildOnFirstShow : public engine::Component {
 public:
  std::function<void(GameObject&)> build;
  // An empty build is ignored, which covers later shows and also an enable that comes before the
  // builder has been assigned.
  void OnEnable() override {
    if (!build) return;
    // The function is moved out and the field cleared before the call, so an enable during the
    // build cannot start it again. The explicit nullptr is needed because a moved-from
    // std::function is not guaranteed to be empty.
    auto once = std::move(build);
    build = nullptr;
    once(GetGameObject());
  }
};

// The walk of a pedestrian: back and forth across the own lane. It is the pedestrian's
// animation, so switching the animator off (when a car hits it) stops it.
class PedestrianWalk : public engine::Animator {
 public:
  // The walk runs from startX to startX + 2 * halfWidth, so the object's starting place is the
  // low-x edge and not the middle: starting at -7 with 7 here, it covers -7 to 7.
  float halfWidth = 7;
  float speed = 2;
  float startX = 0;
  // Taken from where the object stands when it starts, so a value set earlier is overwritten.
  void Start() override { startX = GetTransform().LocalPosition().x; }
  void Update() override {
    engine::Animator::Update();
    Vec3 p = GetTransform().LocalPosition();
    p.x += direction_ * speed * engine::Time::DeltaTime();
    // The bounds set the direction outright instead of flipping it, so a long frame that
    // overshoots the edge cannot leave the walker turning back and forth outside it.
    if (p.x > startX + 2 * halfWidth) direction_ = -1;
    if (p.x < startX) direction_ = 1;
    GetTransform().SetLocalPosition(p);
    // A yaw of 90 degrees turns the figure's forward from +z to +x, so it faces the way it walks.
    GetTransform().SetLocalRotation(engine::math::Euler({0, direction_ > 0 ? 90.0f : -90.0f, 0}));
  }

 private:
  float direction_ = 1;
};
}  // namespace

Look MakeLook() {
  Look look;
  // Early themes 0–3 are daytime; later ones are moods.
  const struct {
    Color top, bottom, ground;
  } themes[] = {
      {{0.36f, 0.64f, 0.95f, 1}, {0.78f, 0.90f, 1.00f, 1}, {0.55f, 0.80f, 0.45f, 1}},  // clear blue
      {{0.45f, 0.62f, 0.90f, 1}, {1.00f, 0.86f, 0.68f, 1}, {0.72f, 0.80f, 0.42f, 1}},  // warm afternoon
      {{0.70f, 0.72f, 0.95f, 1}, {1.00f, 0.88f, 0.92f, 1}, {0.62f, 0.85f, 0.62f, 1}},  // pastel morning
      {{0.45f, 0.62f, 0.66f, 1}, {0.78f, 0.86f, 0.86f, 1}, {0.46f, 0.68f, 0.58f, 1}},  // cloudy teal
      {{0.55f, 0.30f, 0.45f, 1}, {1.00f, 0.62f, 0.30f, 1}, {0.80f, 0.55f, 0.35f, 1}},  // sunset
      {{0.04f, 0.06f, 0.16f, 1}, {0.14f, 0.20f, 0.38f, 1}, {0.16f, 0.22f, 0.30f, 1}},  // night
      {{0.55f, 0.70f, 0.90f, 1}, {0.98f, 0.88f, 0.65f, 1}, {0.90f, 0.78f, 0.52f, 1}},  // desert
      {{0.62f, 0.72f, 0.85f, 1}, {0.94f, 0.96f, 1.00f, 1}, {0.92f, 0.95f, 0.98f, 1}},  // snow
  };
  int i = 0;
  // Both lists grow together, so one theme number picks a sky and its matching ground colour. A
  // new theme only needs a new row.
  for (auto& t : themes) {
    auto sky = std::make_shared<engine::Material>("Sky" + std::to_string(i++));
    sky->SetColor("_SkyTint", t.top);
    sky->SetColor("_GroundColor", t.bottom);
    look.skies.push_back(sky);
    look.groundColors.push_back(t.ground);
  }
  // The ground starts out in the colour of theme 0, written here a second time, so a change to
  // that row has to be repeated on this line.
  look.ground->SetMainColor({0.55f, 0.80f, 0.45f, 1});
  look.ground->SetColor("_HeightFogColor", look.groundColors[0]);
  return look;
}

// The size goes to the renderer and the transform's scale stays as it was, so children added under
// a shape are not stretched by it. No collider is added; shapes are for show only.
GameObject* AddShape(GameObject& parent, const std::string& name, Kind kind, Vec3 localPosition, Vec3 size, Color color,
                     bool emissive) {
  GameObject* go = Child(parent, name, localPosition);
  auto* shape = go->AddComponent<ShapeRenderer>();
  shape->kind = kind;
  shape->size = size;
  shape->color = color;
  shape->emissive = emissive;
  return go;
}

void AddCarModel(GameObject& model, const CarShape& s, Color color, std::vector<GameObject*>* wheels,
                 GameObject** headLights) {
  // Heights stack up from the road: the wheel radius is the underside of the body. With radius 0.4
  // and body height 0.6 the body spans 0.4 to 1.0, so its centre is at 0.7.
  const float bodyY = s.wheelRadius + s.bodyHeight * 0.5f;
  // The body is the one part here set to cast a blob shadow, so a car gets a single shadow rather
  // than one for each solid.
  AddShape(model, "Body", Kind::Box, {0, bodyY, 0}, {s.width, s.bodyHeight, s.length}, color)
      ->GetComponent<ShapeRenderer>()
      ->castsBlobShadow = true;
  // The cabin rests on top of the body. The height is worked out for open cars too, since their
  // seats and the roof light are placed from it.
  const float cabinY = s.wheelRadius + s.bodyHeight + s.cabinHeight * 0.5f;
  if (!s.open) {
    AddShape(model, "Cabin", Kind::Box, {0, cabinY, s.cabinOffset}, {s.width * 0.86f, s.cabinHeight, s.cabinLength}, kGlass);
    AddShape(model, "Roof", Kind::Box, {0, cabinY + s.cabinHeight * 0.5f, s.cabinOffset},
             {s.width * 0.88f, 0.12f, s.cabinLength * 0.9f}, color);
  } else {
    AddShape(model, "Seats", Kind::Box, {0, cabinY - 0.1f, s.cabinOffset}, {s.width * 0.8f, 0.3f, s.cabinLength * 0.8f},
             {0.25f, 0.2f, 0.2f, 1});
  }
  // The bed covers the rear part and stops just short of the tail: on a car 5 long it is centred
  // at -1.4 and 2 long, so it spans -2.4 to -0.4.
  if (s.bed)
    AddShape(model, "Bed", Kind::Box, {0, s.wheelRadius + s.bodyHeight + 0.15f, -s.length * 0.28f},
             {s.width * 0.9f, 0.3f, s.length * 0.4f}, color);
  if (s.spoiler)
    AddShape(model, "Spoiler", Kind::Box, {0, s.wheelRadius + s.bodyHeight + 0.25f, -s.length * 0.46f},
             {s.width * 0.95f, 0.1f, 0.35f}, {0.1f, 0.1f, 0.1f, 1});
  if (s.roofLight)
    AddShape(model, "RoofLight", Kind::Box, {0, cabinY + s.cabinHeight * 0.5f + 0.15f, s.cabinOffset},
             {0.7f, 0.25f, 0.35f}, {1.0f, 0.85f, 0.2f, 1}, true);
  const float wx = s.width * 0.5f, wz = s.length * 0.34f;
  int n = 0;
  // The front pair comes first, and -x before +x within a pair. The names Wheel0 to Wheel3 and the
  // order of the list handed to the caller both follow from this.
  for (float z : {wz, -wz})
    for (float x : {-wx, wx}) {
      GameObject* wheel = Child(model, "Wheel" + std::to_string(n++), {x, s.wheelRadius, z});
      // A cylinder stands along y, so 90 degrees about z lays it along the axle. The tilt is on
      // the tyre and not on the wheel object, which keeps the wheel's own x axis as the axle that
      // WheelSpin turns it about.
      AddShape(*wheel, "Tyre", Kind::Cylinder, Vec3(0.0f), {s.wheelRadius * 2, 0.4f, s.wheelRadius * 2}, kTyre)
          ->GetTransform()
          .SetLocalRotation(engine::math::Euler({0, 0, 90}));
      // The tyre is 0.4 wide, so its outer face is at 0.2. The hub reaches 0.235 and the spoke
      // 0.255, so each shows in front of the one before.
      AddShape(*wheel, "Hub", Kind::Cylinder, {x > 0 ? 0.21f : -0.21f, 0, 0}, {s.wheelRadius, 0.05f, s.wheelRadius}, kHub)
          ->GetTransform()
          .SetLocalRotation(engine::math::Euler({0, 0, 90}));
      // A bar across the hub shows the wheel turning.
      AddShape(*wheel, "Spoke", Kind::Box, {x > 0 ? 0.24f : -0.24f, 0, 0}, {0.03f, s.wheelRadius * 1.5f, 0.14f}, kTyre);
      if (wheels) wheels->push_back(wheel);
    }
  GameObject* lights = Child(model, "HeadLight", {0, bodyY, s.length * 0.5f});
  AddShape(*lights, "LampL", Kind::Box, {-wx * 0.65f, 0, 0.02f}, {0.35f, 0.22f, 0.08f}, kLamp, true);
  AddShape(*lights, "LampR", Kind::Box, {wx * 0.65f, 0, 0.02f}, {0.35f, 0.22f, 0.08f}, kLamp, true);
  // The beam lies on the road just above its markings (the road surface is at 0.1): one soft
  // cone that widens ahead of the car and fades with distance and to its sides, so it reads as
  // light rather than a painted strip.
  constexpr float kBeamLength = 8;
  // The lamp group sits at bodyY, so subtracting it brings the beam to 0.15 above the model's
  // origin. Centred at 4.2 with a length of 8, it runs from 0.2 to 8.2 ahead of the car's front.
  AddShape(*lights, "Beam", Kind::Beam, {0, -bodyY + 0.15f, 0.2f + kBeamLength * 0.5f}, {s.width * 1.34f, 0.02f, kBeamLength},
           {1.0f, 0.95f, 0.7f, 0.42f}, true);
  // Lights start off, and a caller that wants them takes the group through headLights and switches
  // it on.
  lights->SetActive(false);
  if (headLights) *headLights = lights;
}

// Neither wheels nor lights are asked for, so this model's wheels get no spinning component and
// its lights stay off.
GameObject* AddCarOnly(GameObject& parent, const std::string& name, const CarEntry& car) {
  GameObject* model = Child(parent, name);
  AddCarModel(*model, ShapeOf(car.model), car.color);
  return model;
}

// ---- own cars -----------------------------------------------------------------------------------

namespace {
struct Skin {
  CarShape shape;
  Color color;
};

// An own car: the driving parts once, and one model per skin under "carBody". With more than one
// skin, two CarSkinManagers keep exactly the chosen car's model and its headlights shown.
void BuildOwnCar(GameObject& root, const std::vector<Skin>& skins, bool ambulance) {
  root.SetLayer(LayerMask::NameToLayer("MyCar"));
  AddKinematicBody(root);
  // The list must hold at least one skin. The first one sizes the trigger, the forward sensor and
  // the puff's place for the whole car, whichever model is shown later.
  const CarShape& standard = skins.front().shape;
  AddBox(root, {standard.width, 1.8f, standard.length}, {0, 0.9f, 0}, true);
  auto* follower = root.AddComponent<engine::SplineFollower>();
  follower->follow = true;
  follower->followSpeed = 13;

  GameObject* model = Child(root, "model");
  GameObject* body = Child(*model, "carBody");
  GameObject* headLight = Child(*body, "headLight");
  // Each model is built the first time it shows, so a car carries one model's parts, not one per
  // catalogue car; the same goes for each model's headlights, built the first night they show.
  std::vector<Ref<GameObject>> models, lights;
  for (size_t i = 0; i < skins.size(); ++i) {
    const Skin skin = skins[i];
    const bool single = skins.size() == 1;
    // A lone skin is built straight into carBody. Otherwise each gets a holder of its own that can
    // be switched separately.
    GameObject* look = single ? body : Child(*body, "Skin_" + std::to_string(i));
    GameObject* lamps = Child(*headLight, "HeadLights_" + std::to_string(i));
    Ref<GameObject> lampsRef(lamps);
    // The captures are a copy of the skin and a Ref to the lamp holder, because for later skins
    // this runs long after the function has returned and its locals are gone.
    auto buildLook = [skin, lampsRef](GameObject& holder) {
      GameObject* carLamps = nullptr;
      std::vector<GameObject*> wheels;
      AddCarModel(holder, skin.shape, skin.color, &wheels, &carLamps);
      // The model's headlights wait under the car's headlight switch.
      if (GameObject* into = lampsRef.Get()) {
        // The model's holder and the lamp holder both sit at zero offset under carBody, so the
        // lamps' local position fits here as well.
        carLamps->GetTransform().SetParent(&into->GetTransform(), false);
        // AddCarModel leaves the lamps off. From here on their parents decide: HeadLights_
        // followed by the skin's number for the chosen car, and headLight for the switch as a
        // whole.
        carLamps->SetActive(true);
      }
      // Each model turns its own wheels, by its own wheel size, only while it is shown.
      auto* spin = holder.AddComponent<WheelSpin>();
      spin->radius = skin.shape.wheelRadius;
      for (GameObject* w : wheels) spin->wheels.push_back(Ref<engine::Transform>(&w->GetTransform()));
    };
    if (single || i == 0) {
      buildLook(*look);
    } else {
      // The builder is set first and the holder switched off afterwards, so the next time it is
      // switched on the model gets built.
      look->AddComponent<BuildOnFirstShow>()->build = buildLook;
      look->SetActive(false);
    }
    // Lamp holders exist for all skins from the start, but one stays empty until its model has
    // been built.
    lamps->SetActive(i == 0);
    models.emplace_back(look);
    lights.emplace_back(lamps);
  }
  headLight->SetActive(false);
  // The two lists share their order, so the same index means the same car in both, and both begin
  // with the first entry, the one left active above.
  if (skins.size() > 1) {
    auto* modelSkins = root.AddComponent<game::CarSkinManager>();
    modelSkins->Skins = models;
    modelSkins->MyCar = models.front();
    auto* lightSkins = root.AddComponent<game::CarSkinManager>();
    lightSkins->Skins = lights;
    lightSkins->MyCar = lights.front();
  }
  if (ambulance) {
    AddShape(*body, "Cross", Kind::Box, {0, standard.wheelRadius + standard.bodyHeight + standard.cabinHeight + 0.02f, 0},
             {0.3f, 0.05f, 1.4f}, {0.9f, 0.1f, 0.1f, 1});
    GameObject* beacon = AddShape(*body, "Beacon", Kind::Box, {0, standard.wheelRadius + standard.bodyHeight + standard.cabinHeight + 0.2f, 0.8f},
                                  {0.9f, 0.25f, 0.3f}, {0.2f, 0.4f, 1.0f, 1}, true);
    auto* siren = Child(root, "Siren")->AddComponent<engine::AudioSource>();
    siren->clip = AmbulanceSiren::SirenClip();
    siren->loop = true;
    siren->volume = 0.5f;
    auto* moment = root.AddComponent<AmbulanceSiren>();
    moment->beacon = Ref<ShapeRenderer>(beacon->GetComponent<ShapeRenderer>());
    moment->siren = Ref<engine::AudioSource>(siren);
  }
  // The gadget legs: hidden until a gadget piece is picked up, then grown while the body rises.
  GameObject* legs = Child(*model, "carGadgetFoot");
  // The legs are 8 tall and centred at 4, so they start at the model's origin. Scaling their
  // holder in y then stretches them from that end instead of from the middle.
  for (float x : {-0.7f, 0.7f})
    for (float z : {-1.2f, 1.2f}) AddShape(*legs, "Leg", Kind::Cylinder, {x, 4.0f, z}, {0.35f, 8.0f, 0.35f}, {0.85f, 0.85f, 0.9f, 1});
  legs->GetTransform().SetLocalScale({1, 0, 1});
  legs->SetActive(false);

  // The box is 1 deep and scaled by 2.4, so it begins right at the front bumper: for a car 4 long
  // it covers z from 2 to 4.4.
  GameObject* sensor = Child(root, "colBox", {0, 0.9f, standard.length * 0.5f + 1.2f});
  sensor->SetLayer(kProbeIgnore);
  sensor->GetTransform().SetLocalScale({1, 1, 2.4f});
  auto* colBox = AddBox(*sensor, {1.2f, 1.0f, 1.0f}, Vec3(0.0f), true);

  GameObject* plusHolder = Child(root, "plusHolder", Vec3(0.0f));
  GameObject* label = Child(*plusHolder, "textPlusEffect", {0, 3.0f, 0});
  plusHolder->AddComponent<BelowHud>()->label = Ref<engine::Transform>(&label->GetTransform());
  auto* text = label->AddComponent<engine::WorldLabel>();
  text->text = "+1";
  text->color = {1.0f, 0.9f, 0.2f, 1};
  // At zero scale the label cannot be seen until something scales it up.
  label->GetTransform().SetLocalScale(Vec3(0.0f));

  ParticleSystem* smoke = AddEffect(root, "smokeParticle", ParticleSystem::Kind::Smoke, {0, 1.5f, 0}, {0.35f, 0.35f, 0.38f, 1}, 2, true);
  // With this set and the object switched off, activating the object is enough to start the smoke,
  // which is why the car is given the object and not the effect.
  smoke->playOnAwake = true;
  smoke->GetGameObject().SetActive(false);
  ParticleSystem* emoji = AddEffect(root, "emoji", ParticleSystem::Kind::Emoji, {0, 3.5f, 0}, Color::White(), 1.5f, false);

  ParticleSystem* puff = AddEffect(root, "crashPuff", ParticleSystem::Kind::Smoke, {0, 1.2f, standard.length * 0.4f}, {0.85f, 0.85f, 0.85f, 1}, 1.2f, false);
  auto* tumble = root.AddComponent<CrashTumble>();
  tumble->model = Ref<engine::Transform>(&model->GetTransform());
  tumble->body = Ref<engine::Transform>(&body->GetTransform());
  tumble->puff = Ref<ParticleSystem>(puff);

  auto* car = root.AddComponent<game::Car>();
  car->follow = Ref<engine::SplineFollower>(follower);
  car->Ambulance = ambulance;
  car->colBox = Ref<engine::Collider>(colBox);
  car->model = Ref<GameObject>(model);
  car->textPlusEffect = Ref<GameObject>(label);
  car->smokeParticle = Ref<GameObject>(&smoke->GetGameObject());
  car->headLight = Ref<GameObject>(headLight);
  car->carBody = Ref<GameObject>(body);
  car->carGadgetFoot = Ref<GameObject>(legs);
  car->emoji = Ref<ParticleSystem>(emoji);
}
}  // namespace

std::shared_ptr<const Template> MakeOwnCar(const std::vector<CarEntry>& cars) {
  std::vector<Skin> skins;
  // Shapes and colours are copied out, so the template does not depend on the catalogue list
  // staying alive. The list must not be empty, as the builder reads its first entry.
  for (const CarEntry& car : cars) skins.push_back({ShapeOf(car.model), car.color});
  return std::make_shared<Template>("Car", [skins](GameObject& root) { BuildOwnCar(root, skins, false); });
}

std::shared_ptr<const Template> MakeAmbulance() {
  const Skin skin{ShapeOf("van"), {0.97f, 0.97f, 0.97f, 1}};
  // With a single skin the model is built at once and no CarSkinManager is added.
  return std::make_shared<Template>("Ambulance", [skin](GameObject& root) { BuildOwnCar(root, {skin}, true); });
}

// ---- pickups --------------------------------------------------------------------------------------

std::shared_ptr<const Template> MakeCoin(bool fadesAway) {
  return std::make_shared<Template>("Coin", [fadesAway](GameObject& root) {
    root.SetLayer(LayerMask::NameToLayer("Coin"));
    auto* sphere = root.AddComponent<SphereCollider>();
    sphere->radius = 0.9f;
    sphere->center = {0, 1.0f, 0};
    sphere->isTrigger = true;
    GameObject* disc = AddShape(root, "Disc", Kind::Cylinder, {0, 1.0f, 0}, {1.1f, 0.18f, 1.1f}, {1.0f, 0.8f, 0.15f, 1}, true);
    // Tipping the cylinder about x turns its round face towards z, so it faces along the road
    // instead of lying flat.
    disc->GetTransform().SetLocalRotation(engine::math::Euler({90, 0, 0}));
    ParticleSystem* burst = AddEffect(root, "burstCoin", ParticleSystem::Kind::CoinBurst, {0, 1, 0}, {1, 0.85f, 0.2f, 1}, 0.8f, false);
    auto* coin = root.AddComponent<game::Coin>();
    coin->burstCoin = Ref<ParticleSystem>(burst);
    if (fadesAway) {
      auto* fade = root.AddComponent<FadingCoin>();
      fade->pickup = Ref<engine::Collider>(sphere);
      fade->disc = Ref<ShapeRenderer>(disc->GetComponent<ShapeRenderer>());
    }
  });
}

GameObject* BuildGadgetPiece(GameObject& parent, Vec3 position) {
  GameObject* root = Child(parent, "GadgetPiece", position);
  // Set before the shapes are added, so they copy this layer and not the parent's.
  root->SetLayer(LayerMask::NameToLayer("Gadget"));
  auto* sphere = root->AddComponent<SphereCollider>();
  sphere->radius = 1.0f;
  sphere->center = {0, 1.0f, 0};
  sphere->isTrigger = true;
  AddShape(*root, "Leg", Kind::Cylinder, {0, 1.0f, 0}, {0.35f, 1.6f, 0.35f}, {0.85f, 0.85f, 0.9f, 1}, true);
  AddShape(*root, "Foot", Kind::Box, {0, 0.25f, 0.2f}, {0.6f, 0.3f, 0.9f}, {0.2f, 0.6f, 1.0f, 1}, true);
  ParticleSystem* burst = AddEffect(*root, "burstGadget", ParticleSystem::Kind::GadgetBurst, {0, 1, 0}, {0.3f, 0.7f, 1, 1}, 0.8f, false);
  auto* gadget = root->AddComponent<game::Gadget>();
  gadget->burstGadget = Ref<ParticleSystem>(burst);
  // The piece begins both at zero scale and switched off, so showing it takes an activation as
  // well as a scale.
  root->GetTransform().SetLocalScale(Vec3(0.0f));
  root->SetActive(false);
  return root;
}

// ---- computer traffic -------------------------------------------------------------------------------

std::shared_ptr<const Template> MakeEnemy(const std::string& kind, int variant, std::shared_ptr<const Template> coin) {
  // Everything is captured by value. The shared pointer keeps the coin template alive for as long
  // as this one exists.
  return std::make_shared<Template>("Enemy " + kind, [kind, variant, coin](GameObject& root) {
    const int enemyLayer = LayerMask::NameToLayer("EnemyCar");
    root.SetLayer(enemyLayer);
    AddKinematicBody(root);
    auto* follower = root.AddComponent<engine::SplineFollower>();
    follower->follow = true;
    follower->followSpeed = kind == "stickman" ? 5 : 13;

    const bool stickman = kind == "stickman";
    const CarShape shape = ShapeOf(kind == "car" ? (variant % 2 ? "sedan" : "hatch") : kind == "coinCar" ? "sedan" : stickman ? "mini" : kind);
    // The touchable collider sits two levels below the component, on the model's body.
    GameObject* model = Child(root, "modelEnemy");
    GameObject* body = Child(*model, "body");
    body->SetLayer(enemyLayer);
    std::vector<GameObject*> wheels;
    GameObject* headLight = nullptr;
    float length = shape.length;
    if (stickman) {
      length = 0.8f;
      // The offset of 2 gives a walker a different colour from a car of the same variant: variant
      // 0 paints a car with colour 0 and a shirt with colour 2.
      AddStickFigure(*body, MutedColor(variant + 2), &wheels);
      AddBox(*body, {0.9f, 1.9f, 0.8f}, {0, 0.95f, 0}, true);
      while (wheels.size() < 4) wheels.push_back(wheels.front());  // the legs stand in for wheels
    } else {
      const Color paint = kind == "coinCar" ? Color{0.95f, 0.8f, 0.2f, 1} : MutedColor(variant);
      AddCarModel(*body, shape, paint, &wheels, &headLight);
      AddBox(*body, {shape.width, 1.8f, shape.length}, {0, 0.9f, 0}, true);
      if (kind == "coinCar")
        AddShape(*body, "CoinSign", Kind::Cylinder, {0, shape.wheelRadius + shape.bodyHeight + shape.cabinHeight + 0.5f, 0},
                 {0.8f, 0.12f, 0.8f}, {1, 0.85f, 0.15f, 1}, true)
            ->GetTransform()
            .SetLocalRotation(engine::math::Euler({90, 0, 0}));
    }
    // The box is 1.6 deep around a point 1 ahead of the front, so it covers 0.2 to 1.8 in front.
    // It goes by the local length, which for a stickman is 0.8.
    GameObject* sensor = Child(root, "colBox", {0, 0.9f, length * 0.5f + 1.0f});
    sensor->SetLayer(kProbeIgnore);
    auto* colBox = AddBox(*sensor, {1.0f, 1.0f, 1.6f}, Vec3(0.0f), true);
    // This point lies 1.2 behind the tail, so a coin placed there is clear of the car that drops
    // it.
    GameObject* coinPos = Child(root, "CoinSpawnPos", {0, 0, -length * 0.5f - 1.2f});
    ParticleSystem* smoke = AddEffect(root, "smokeParticle", ParticleSystem::Kind::Smoke, {0, 1.5f, 0}, {0.35f, 0.35f, 0.38f, 1}, 2, true);
    smoke->playOnAwake = true;
    smoke->GetGameObject().SetActive(false);

    auto* tumble = root.AddComponent<CrashTumble>();
    tumble->model = Ref<engine::Transform>(&model->GetTransform());
    tumble->body = Ref<engine::Transform>(&body->GetTransform());
    tumble->spinDegrees = -360;

    auto* enemy = root.AddComponent<game::CarEnemy>();
    enemy->follow = Ref<engine::SplineFollower>(follower);
    enemy->colBox = Ref<engine::Collider>(colBox);
    enemy->modelEnemy = Ref<GameObject>(model);
    enemy->smokeParticle = Ref<GameObject>(&smoke->GetGameObject());
    // For a stickman this pointer is still null, as it has no headlights.
    enemy->headLight = Ref<GameObject>(headLight);
    // A stickman's list holds the left leg, the right leg and then the left leg twice more, so
    // several entries can name the same transform.
    for (GameObject* w : wheels) enemy->whells.push_back(Ref<engine::Transform>(&w->GetTransform()));
    enemy->IsCoinCar = kind == "coinCar";
    enemy->IsStickman = stickman;
    enemy->Coin = coin;
    enemy->CoinSpawnPos = Ref<engine::Transform>(&coinPos->GetTransform());
  });
}

// ---- pedestrians ------------------------------------------------------------------------------------

GameObject* BuildPedestrian(GameObject& parent, Vec3 position, float walkHalfWidth, float speed, int seed) {
  GameObject* root = Child(parent, "Pedestrian", position);
  root->SetLayer(0);
  auto* trigger = root->AddComponent<CapsuleCollider>();
  trigger->radius = 0.5f;
  trigger->height = 1.9f;
  trigger->center = {0, 0.95f, 0};
  trigger->isTrigger = true;
  auto* walk = root->AddComponent<PedestrianWalk>();
  walk->halfWidth = walkHalfWidth;
  walk->speed = speed;

  // A small ragdoll: the spine is kinematic (carried by the walk) until a car hits it.
  GameObject* spine = Child(*root, "Spine", {0, 1.15f, 0});
  // Set before the skins are added below, so their shapes copy this layer too.
  spine->SetLayer(kProbeIgnore);
  auto* spineBody = spine->AddComponent<Rigidbody>();
  spineBody->isKinematic = true;
  spineBody->mass = 60;
  auto* spineShape = spine->AddComponent<CapsuleCollider>();
  spineShape->radius = 0.28f;
  spineShape->height = 0.9f;
  // The head is a child of the root and not of the spine, and its body is not kinematic, so the
  // joint is what ties it to the spine.
  GameObject* head = Child(*root, "HeadBone", {0, 1.8f, 0});
  head->SetLayer(kProbeIgnore);
  auto* headBody = head->AddComponent<Rigidbody>();
  headBody->mass = 5;
  auto* headShape = head->AddComponent<SphereCollider>();
  headShape->radius = 0.22f;
  auto* neck = head->AddComponent<engine::CharacterJoint>();
  neck->connectedBody = Ref<Rigidbody>(spineBody);
  // The anchor is 0.2 below the head's centre at 1.8, so at 1.6. That is also the top of the
  // spine's capsule, 1.15 plus half of 0.9.
  neck->anchor = {0, -0.2f, 0};

  std::vector<Ref<GameObject>> skins;
  const Color shirts[] = {{0.95f, 0.3f, 0.3f, 1}, {0.2f, 0.6f, 0.95f, 1}, {0.3f, 0.8f, 0.4f, 1}, {0.95f, 0.6f, 0.1f, 1}};
  for (int i = 0; i < 3; ++i) {
    // The offset cancels the spine's height, so the figure's feet meet the root's origin. Hanging
    // the skins on the spine makes the visible figure fall along with it.
    GameObject* skin = Child(*spine, "Skin" + std::to_string(i), {0, -1.15f, 0});
    // Three neighbouring shirts are taken, wrapping at four: seed 2 gives shirts 2, 3 and 0. The
    // seed must not be negative, since the remainder, and so the index, would be negative too.
    AddStickFigure(*skin, shirts[(seed + i) % 4]);
    // All three skins start hidden, so the pedestrian has no visible figure until one from
    // charSkins is switched on.
    skin->SetActive(false);
    skins.push_back(Ref<GameObject>(skin));
  }
  auto* controller = root->AddComponent<game::CharachterController>();
  controller->rbSpine = Ref<Rigidbody>(spineBody);
  controller->charSkins = skins;
  return root;
}

}  // namespace content
