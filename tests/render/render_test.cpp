// The renderer through the built program: a screenshot of the game scene taken without a display;
// and in-process, offscreen, a car picture drawn from the car's model on a UI image, the canvas in
// a window of another shape, the UI painter's clipping, dimming and scaled panels, and a log box's text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "content/builders/templates.h"
#include "content/scenes/scenes.h"
#include "engine/app/engine_kit.h"
#include "engine/app/window.h"
#include "engine/render/renderer.h"
#include "platform/engine.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace fs = std::filesystem;

namespace {

struct Pixel {
  int r, g, b;
};

// The frame the renderer has just drawn, read back through its PNG writer, top row first.
struct Picture {
  int width = 0, height = 0;
  std::vector<Pixel> pixels;
  Pixel At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};
Picture ReadBack(const engine::Renderer& renderer) {
  const fs::path shot = fs::temp_directory_path() / ("junction-render-" + std::to_string(::getpid()) + ".png");
  Picture picture;
  EXPECT_TRUE(renderer.SavePng(shot));
  int channels = 0;
  unsigned char* data = stbi_load(shot.string().c_str(), &picture.width, &picture.height, &channels, 3);
  fs::remove(shot);
  if (!data) return picture;
  for (int i = 0; i < picture.width * picture.height; ++i) picture.pixels.push_back({data[i * 3], data[i * 3 + 1], data[i * 3 + 2]});
  stbi_image_free(data);
  return picture;
}

TEST(RenderScreenshot, GameSceneShowsSkyOverTheRoad) {
  const fs::path dir = fs::temp_directory_path() / ("junction-render-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path shot = dir / "shot.png";
  const std::string binary = JUNCTION_BINARY_DIR "/app/junction";
  // No display in the environment: the window must fall back to offscreen rendering by itself.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ASAN_OPTIONS=detect_leaks=0 '" +
                              binary + "' --screenshot '" + shot.string() + "' --screenshot-at 2 --scene 1 --seed 1 " +
                              "--data-dir '" + (dir / "data").string() + "' >/dev/null 2>'" + (dir / "err.txt").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);

  int width = 0, height = 0, channels = 0;
  unsigned char* data = stbi_load(shot.string().c_str(), &width, &height, &channels, 3);
  ASSERT_NE(data, nullptr) << stbi_failure_reason();
  auto at = [&](int x, int y) {
    const unsigned char* p = data + (static_cast<size_t>(y) * width + x) * 3;
    return Pixel{p[0], p[1], p[2]};
  };
  EXPECT_TRUE((width == 540 && height == 960) || (width == 1080 && height == 1920)) << width << "x" << height;

  std::set<int> colours;
  for (int y = 0; y < height; y += 2)
    for (int x = 0; x < width; x += 2) {
      const Pixel p = at(x, y);
      colours.insert((p.r << 16) | (p.g << 8) | p.b);
    }
  EXPECT_GT(colours.size(), 200u);

  // The top rows: mostly sky, bluer than red.
  int sky = 0, top = 0;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < width; ++x, ++top) {
      const Pixel p = at(x, y);
      if (p.b > p.r + 40 && p.b > 150) ++sky;
    }
  EXPECT_GT(sky, top / 2);

  // The middle-lower part: the asphalt of the own lane, a dark neutral grey.
  int road = 0, lower = 0;
  for (int y = height / 2; y < height * 9 / 10; ++y)
    for (int x = 0; x < width; ++x, ++lower) {
      const Pixel p = at(x, y);
      const int high = std::max({p.r, p.g, p.b}), low = std::min({p.r, p.g, p.b});
      if (high - low < 16 && low > 35 && high < 120) ++road;
    }
  EXPECT_GT(road, lower / 10);

  stbi_image_free(data);
  fs::remove_all(dir);
}

// A window of this size for the renderer's tests: offscreen where there is no display.
std::unique_ptr<engine::Window> OpenTestWindow(int width, int height, std::string* error) {
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  return engine::Window::Open(width, height, {}, error);
}

// ---- car pictures -------------------------------------------------------------------------------

// Counts the wake-ups of components built into a picture's model: none may run.
struct WakeCounter : engine::Component {
  static inline int wakes = 0;
  void Awake() override { ++wakes; }
  void OnEnable() override { ++wakes; }
};

// A 540 × 960 offscreen window whose canvas holds a green backdrop and, over it, `picture`:
// an image of a red sedan drawn from its model.
class CarPictureTest : public ::testing::Test {
 protected:
  static constexpr engine::Color kBody{0.9f, 0.1f, 0.1f, 1};
  // The picture's rect in canvas units (the window shows the canvas at half size).
  static constexpr float kX = 140, kY = 700, kWidth = 800, kHeight = 500;

  void SetUp() override {
    std::string error;
    window_ = OpenTestWindow(540, 960, &error);
    ASSERT_TRUE(window_) << error;
    engine::Debug::SetEcho(false);
    kit_ = std::make_unique<engine::EngineKit>(engine::EngineOptions{}, engine::KitParts{.physics = false, .tweens = false, .audio = false, .window = window_.get()});
    engine_ = &kit_->GetEngine();
    renderer_ = kit_->GetRenderer();
    engine::GameObject* canvas = engine_->CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    AddImage(*canvas, "Backdrop", 0, 0, 1080, 1920)->color = {0, 1, 0, 1};
    picture = AddImage(*canvas, "Picture", kX, kY, kWidth, kHeight);
    picture->preserveAspect = true;
    picture->sprite = std::make_shared<engine::Sprite>("Sedan", engine::Vec2(kWidth, kHeight));
    picture->sprite->model = std::make_shared<const engine::Template>("Car picture", [](engine::GameObject& root) {
      content::AddCarModel(root, content::ShapeOf("sedan"), kBody);
      root.AddComponent<WakeCounter>();
    });
    WakeCounter::wakes = 0;
  }
  void TearDown() override {
    kit_.reset();
    engine::Debug::SetEcho(true);
  }

  engine::Image* AddImage(engine::GameObject& canvas, const std::string& name, float x, float y, float w, float h) {
    engine::GameObject* go = engine_->CreateObject(name, &canvas.GetTransform());
    auto* rect = go->AddComponent<engine::RectTransform>();
    rect->anchorMin = rect->anchorMax = {0, 0};
    rect->pivot = {0, 0};
    rect->anchoredPosition = {x, y};
    rect->sizeDelta = {w, h};
    return go->AddComponent<engine::Image>();
  }

  // Renders a frame and reads it back, top row first.
  std::vector<Pixel> Frame() {
    engine_->Frame();
    return ReadBack(*renderer_).pixels;
  }
  // The pixel at a canvas point.
  static Pixel At(const std::vector<Pixel>& pixels, float canvasX, float canvasY) {
    const int x = static_cast<int>(canvasX * 0.5f), y = 959 - static_cast<int>(canvasY * 0.5f);
    return pixels[static_cast<size_t>(y) * 540 + static_cast<size_t>(x)];
  }
  // The share of the picture's rect in the body's red.
  static float BodyShare(const std::vector<Pixel>& pixels) {
    int body = 0, all = 0;
    for (float y = kY; y < kY + kHeight; y += 2)
      for (float x = kX; x < kX + kWidth; x += 2, ++all) {
        const Pixel p = At(pixels, x, y);
        if (p.r > 90 && p.g < p.r / 3 && p.b < p.r / 3) ++body;
      }
    return static_cast<float>(body) / static_cast<float>(all);
  }

  std::unique_ptr<engine::Window> window_;
  std::unique_ptr<engine::EngineKit> kit_;
  engine::Engine* engine_ = nullptr;
  engine::Renderer* renderer_ = nullptr;
  engine::Image* picture = nullptr;
};

TEST_F(CarPictureTest, TheCarShowsInItsRectOverTheBackdropAndIsDrawnOnce) {
  const size_t objects = engine_->ActiveScene().ObjectCount();
  const std::vector<Pixel> first = Frame();
  ASSERT_EQ(first.size(), 540u * 960u);
  EXPECT_EQ(renderer_->LastFrame().picturesRendered, 1);
  const float body = BodyShare(first);
  EXPECT_GT(body, 0.2f) << "the body's red fills a good part of the picture";
  // Off the car, at the rect's corners and below its middle, the green backdrop shows through.
  for (auto [x, y] : {std::pair{kX + 4, kY + 4}, {kX + kWidth - 4, kY + 4}, {kX + 4, kY + kHeight - 4},
                      {kX + kWidth - 4, kY + kHeight - 4}, {kX + kWidth * 0.5f, kY + 4}}) {
    const Pixel p = At(first, x, y);
    EXPECT_TRUE(p.r < 10 && p.g > 245 && p.b < 10) << x << "," << y << ": " << p.r << " " << p.g << " " << p.b;
  }

  const std::vector<Pixel> second = Frame();
  EXPECT_EQ(renderer_->LastFrame().picturesRendered, 0) << "the picture is drawn once, then shown from the atlas";
  EXPECT_EQ(BodyShare(second), body);
  EXPECT_EQ(engine_->ActiveScene().ObjectCount(), objects) << "the model's objects never join the scene";
  EXPECT_EQ(WakeCounter::wakes, 0) << "no component of the model runs";
}

// Several new pictures in one frame each land in a cell of their own, not only the first one.
TEST_F(CarPictureTest, PicturesFirstShownInTheSameFrameAllShow) {
  picture->GetGameObject().SetActive(false);
  engine::GameObject* canvas = engine_->Find("Canvas");
  std::vector<engine::Image*> cars;
  for (int i = 0; i < 3; ++i) {
    engine::Image* car = AddImage(*canvas, "Car" + std::to_string(i), 140, 200 + 560.0f * static_cast<float>(i), 800, 500);
    car->preserveAspect = true;
    car->sprite = std::make_shared<engine::Sprite>("Car" + std::to_string(i), engine::Vec2(800, 500));
    car->sprite->model = std::make_shared<const engine::Template>("Car picture", [](engine::GameObject& root) {
      content::AddCarModel(root, content::ShapeOf("sedan"), kBody);
    });
    cars.push_back(car);
  }
  const std::vector<Pixel> frame = Frame();
  EXPECT_EQ(renderer_->LastFrame().picturesRendered, 3);
  for (int i = 0; i < 3; ++i) {
    int body = 0;
    for (float y = 200 + 560.0f * i; y < 700 + 560.0f * i; y += 4)
      for (float x = 140; x < 940; x += 4) {
        const Pixel p = At(frame, x, y);
        body += p.r > 90 && p.g < p.r / 3 && p.b < p.r / 3;
      }
    EXPECT_GT(body, 1000) << "car " << i << " shows its red body";
  }
}

// The atlas starts small and grows as pictures are asked for: pictures first shown after it has
// grown past its first row show their own models, and the one drawn before it grew stays as it was.
TEST_F(CarPictureTest, PicturesAskedForAfterTheAtlasGrewShowAndTheEarlierOneStays) {
  const float before = BodyShare(Frame());
  ASSERT_GT(before, 0.2f);
  static constexpr engine::Color kBlue{0.1f, 0.2f, 0.9f, 1};
  engine::GameObject* canvas = engine_->Find("Canvas");
  constexpr int kMore = 9;  // ten pictures in all: more than a row of the atlas
  for (int i = 0; i < kMore; ++i) {
    const float x = 20 + 350.0f * static_cast<float>(i % 3), y = 20 + 220.0f * static_cast<float>(i / 3);
    engine::Image* car = AddImage(*canvas, "Blue" + std::to_string(i), x, y, 340, 200);
    car->preserveAspect = true;
    car->sprite = std::make_shared<engine::Sprite>("Blue" + std::to_string(i), engine::Vec2(340, 200));
    car->sprite->model = std::make_shared<const engine::Template>("Car picture", [](engine::GameObject& root) {
      content::AddCarModel(root, content::ShapeOf("sedan"), kBlue);
    });
  }
  for (int frame = 0; frame < 2; ++frame) {
    const std::vector<Pixel> pixels = Frame();
    EXPECT_EQ(renderer_->LastFrame().picturesRendered, frame == 0 ? kMore : 0);
    EXPECT_EQ(BodyShare(pixels), before) << "frame " << frame << ": the first picture is kept as the atlas grows";
    for (int i = 0; i < kMore; ++i) {
      const float x0 = 20 + 350.0f * static_cast<float>(i % 3), y0 = 20 + 220.0f * static_cast<float>(i / 3);
      int blue = 0, red = 0;
      for (float y = y0; y < y0 + 200; y += 2)
        for (float x = x0; x < x0 + 340; x += 2) {
          const Pixel p = At(pixels, x, y);
          blue += p.b > 90 && p.r < p.b / 3 && p.g < p.b / 2;
          red += p.r > 90 && p.g < p.r / 3 && p.b < p.r / 3;
        }
      EXPECT_GT(blue, 800) << "frame " << frame << ": car " << i << " shows its blue body";
      EXPECT_EQ(red, 0) << "frame " << frame << ": car " << i << " shows no other picture";
    }
  }
}

// A window wider than the phone shows the canvas pillarboxed; a dim that fills the canvas still
// covers the window from edge to edge, while a panel stays inside the canvas.
TEST(RenderLetterbox, AScreenFillingDimCoversTheWholeWindow) {
  std::string error;
  auto window = OpenTestWindow(900, 500, &error);
  ASSERT_TRUE(window) << error;
  engine::Debug::SetEcho(false);
  {
    engine::EngineKit kit({}, {.physics = false, .tweens = false, .audio = false, .window = window.get()});
    engine::Engine& engine = kit.GetEngine();
    engine::GameObject* canvas = engine.CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    auto stretched = [&](const std::string& name, engine::Vec2 min, engine::Vec2 max) {
      engine::GameObject* go = engine.CreateObject(name, &canvas->GetTransform());
      auto* rect = go->AddComponent<engine::RectTransform>();
      rect->anchorMin = min;
      rect->anchorMax = max;
      rect->sizeDelta = {0, 0};
      return go->AddComponent<engine::Image>();
    };
    stretched("Dim", {0, 0}, {1, 1})->color = {1, 0, 0, 1};
    stretched("Panel", {0.25f, 0.25f}, {0.75f, 0.75f})->color = {0, 0, 1, 1};
    engine.Frame();
    const Picture frame = ReadBack(*kit.GetRenderer());
    ASSERT_EQ(frame.pixels.size(), 900u * 500u);
    auto at = [&frame](int x, int y) { return frame.At(x, y); };
    // The canvas is 281 pixels wide in the middle; the window's sides are outside it.
    for (auto [x, y] : {std::pair{5, 250}, {894, 250}, {450, 5}, {450, 494}}) {
      const Pixel p = at(x, y);
      EXPECT_TRUE(p.r > 245 && p.g < 10 && p.b < 10) << x << "," << y << ": " << p.r << " " << p.g << " " << p.b;
    }
    const Pixel middle = at(450, 250), beside = at(250, 250);
    EXPECT_TRUE(middle.b > 245 && middle.r < 10) << "the panel is drawn";
    EXPECT_TRUE(beside.r > 245 && beside.b < 10) << "the panel keeps to the canvas";
  }
  engine::Debug::SetEcho(true);
}

// A phone-shaped offscreen window at half the canvas size, with the UI, tweens and the renderer:
// canvas point (x, y) is pixel (x / 2, (1920 - y) / 2).
class UiRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    window_ = OpenTestWindow(540, 960, &error);
    ASSERT_TRUE(window_) << error;
    engine::Debug::SetEcho(false);
    kit_ = std::make_unique<engine::EngineKit>(engine::EngineOptions{}, engine::KitParts{.physics = false, .audio = false, .window = window_.get()});
    engine_ = &kit_->GetEngine();
    renderer_ = kit_->GetRenderer();
    canvas_ = engine_->CreateObject("Canvas");
    canvas_->AddComponent<engine::Canvas>();
  }
  void TearDown() override {
    kit_.reset();
    engine::Debug::SetEcho(true);
  }
  // A centre-anchored image at a canvas point, under `parent` (the canvas when null).
  engine::Image* Box(const std::string& name, engine::Vec2 center, engine::Vec2 size, engine::Color color,
                     engine::GameObject* parent = nullptr) {
    engine::GameObject* go = engine_->CreateObject(name, &(parent ? parent : canvas_)->GetTransform());
    auto* rect = go->AddComponent<engine::RectTransform>();
    rect->anchoredPosition = parent ? center : center - engine::Vec2(540, 960);
    rect->sizeDelta = size;
    auto* image = go->AddComponent<engine::Image>();
    image->color = color;
    return image;
  }
  Pixel At(const Picture& frame, engine::Vec2 canvasPoint) const {
    return frame.At(static_cast<int>(canvasPoint.x / 2), static_cast<int>((1920 - canvasPoint.y) / 2));
  }
  // Canvas width of the run of green pixels across the row through a canvas point.
  float GreenWidth(const Picture& frame, float canvasY) const {
    int count = 0;
    for (int x = 0; x < frame.width; ++x) {
      const Pixel p = frame.At(x, static_cast<int>((1920 - canvasY) / 2));
      count += p.g > 200 && p.r < 60 && p.b < 60;
    }
    return static_cast<float>(count) * 2;
  }

  std::unique_ptr<engine::Window> window_;
  std::unique_ptr<engine::EngineKit> kit_;
  engine::Engine* engine_ = nullptr;
  engine::Renderer* renderer_ = nullptr;
  engine::GameObject* canvas_ = nullptr;
};

// The shop's list: items beyond the viewport are cut off at its edge, and scrolling brings them in.
TEST_F(UiRenderTest, AScrollViewShowsItsItemsOnlyInsideItsViewport) {
  const engine::Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
  // A 400-square viewport in the middle of the canvas over a list of five 200-tall cars.
  engine::Image* view = Box("Viewport", {540, 960}, {400, 400}, {0.2f, 0.2f, 0.2f, 1});
  engine::GameObject& viewport = view->GetGameObject();
  viewport.AddComponent<engine::RectMask2D>();
  auto* list = viewport.AddComponent<engine::ScrollRect>();
  engine::GameObject* content = engine_->CreateObject("Content", &viewport.GetTransform());
  auto* contentRect = content->AddComponent<engine::RectTransform>();
  contentRect->anchorMin = {0, 1};
  contentRect->anchorMax = {1, 1};
  contentRect->pivot = {0.5f, 1};
  contentRect->sizeDelta = {0, 0};
  auto* grid = content->AddComponent<engine::GridLayoutGroup>();
  grid->cellSize = {400, 200};
  for (int i = 0; i < 5; ++i) Box("UICars_" + std::to_string(i), {0, 0}, {0, 0}, i % 2 ? blue : red, content);
  list->content = contentRect;
  list->viewport = engine::RectTransform::Of(viewport);
  engine_->Frame();

  auto isRed = [](Pixel p) { return p.r > 200 && p.g < 40 && p.b < 40; };
  auto isBlue = [](Pixel p) { return p.b > 200 && p.r < 40 && p.g < 40; };
  Picture frame = ReadBack(*renderer_);
  EXPECT_TRUE(isRed(At(frame, {540, 1060}))) << "the first car at the top of the viewport";
  EXPECT_TRUE(isBlue(At(frame, {540, 860}))) << "the second below it";
  const Pixel below = At(frame, {540, 700}), above = At(frame, {540, 1220});
  EXPECT_FALSE(isRed(below) || isBlue(below)) << "the third car lies below the viewport and is cut off";
  EXPECT_FALSE(isRed(above) || isBlue(above));

  list->SetVerticalNormalizedPosition(0);
  engine_->Frame();
  frame = ReadBack(*renderer_);
  EXPECT_TRUE(isBlue(At(frame, {540, 1060}))) << "the fourth car";
  EXPECT_TRUE(isRed(At(frame, {540, 860}))) << "the last one at the bottom";
  const Pixel after = At(frame, {540, 1220});
  EXPECT_FALSE(isRed(after) || isBlue(after)) << "the cars scrolled above the viewport are cut off";
}

// The shop's cards behind their mask: drawn as they are while they change, from a cached picture
// once they have stood still a frame, and as they are again the very frame anything in them
// changes (a colour, a place, a card hidden or added, a text).
TEST_F(UiRenderTest, WhatAMaskShowsIsCachedAndEveryChangeInItShowsAtOnce) {
  const engine::Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
  engine::Image* view = Box("ShopViewport", {540, 960}, {600, 600}, {0.2f, 0.2f, 0.2f, 1});
  view->GetGameObject().AddComponent<engine::RectMask2D>();
  engine::GameObject& viewport = view->GetGameObject();
  // Canvas points relative to the viewport's centre.
  engine::Image* card = Box("UICars_0", {-150, 0}, {200, 200}, red, &viewport);
  engine::Image* other = Box("UICars_1", {150, 0}, {200, 200}, blue, &viewport);
  engine::GameObject* label = engine_->CreateObject("priceLabel", &card->GetTransform());
  label->AddComponent<engine::RectTransform>()->sizeDelta = {200, 80};
  auto* text = label->AddComponent<engine::Text>();
  text->text = "";
  text->fontSize = 60;
  text->color = {1, 1, 1, 1};
  auto isRed = [](Pixel p) { return p.r > 200 && p.g < 40 && p.b < 40; };
  auto isBlue = [](Pixel p) { return p.b > 200 && p.r < 40 && p.g < 40; };
  auto isGreen = [](Pixel p) { return p.g > 200 && p.r < 40 && p.b < 40; };
  auto white = [&](const Picture& frame) {
    int n = 0;
    for (float x = 300; x < 480; x += 2)
      for (float y = 930; y < 990; y += 2) n += At(frame, {x, y}).r > 200 && At(frame, {x, y}).b > 200;
    return n;
  };
  auto settle = [&] {
    for (int i = 0; i < 3; ++i) engine_->Frame();
    EXPECT_EQ(renderer_->LastFrame().uiPartsFromCache, 1) << "drawn from the cache once it stands still";
  };
  settle();
  const Picture cached = ReadBack(*renderer_);
  EXPECT_TRUE(isRed(At(cached, {390, 960})) && isBlue(At(cached, {690, 960}))) << "the cards as drawn";

  struct Change {
    const char* what;
    std::function<void()> make;
    std::function<bool(const Picture&)> shows;
  };
  engine::GameObject* added = nullptr;
  const Change changes[] = {
      {"a colour", [&] { card->color = {0, 1, 0, 1}; }, [&](const Picture& f) { return isGreen(At(f, {390, 1040})); }},
      {"a place", [&] { engine::RectTransform::Of(other->GetGameObject())->anchoredPosition = {150, 150}; },
       [&](const Picture& f) { return isBlue(At(f, {690, 1160})) && !isBlue(At(f, {690, 880})); }},
      {"a card hidden", [&] { other->GetGameObject().SetActive(false); },
       [&](const Picture& f) { return !isBlue(At(f, {690, 1160})); }},
      {"a card added", [&] { added = &Box("UICars_2", {150, -150}, {200, 200}, blue, &viewport)->GetGameObject(); },
       [&](const Picture& f) { return isBlue(At(f, {690, 810})); }},
      {"a text", [&] { text->text = "200"; }, [&](const Picture& f) { return white(f) > 20; }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    change.make();
    engine_->Frame();
    EXPECT_EQ(renderer_->LastFrame().uiPartsFromCache, 0) << "drawn as it is the frame it changes";
    EXPECT_TRUE(change.shows(ReadBack(*renderer_)));
    settle();
    EXPECT_TRUE(change.shows(ReadBack(*renderer_))) << "and so from the cache after";
  }
  EXPECT_NE(added, nullptr);
}

// The real shop over the level, told through taps: once its cards stand still they are drawn
// from their cached picture, and buying a car shows its card unlocked in the very next frame.
TEST(RenderShop, ACarJustBoughtShowsItsCardUnlockedInTheNextFrame) {
  std::string error;
  auto window = OpenTestWindow(540, 960, &error);
  ASSERT_TRUE(window) << error;
  engine::Debug::SetEcho(false);
  {
    engine::EngineKit kit({}, {.audio = false, .window = window.get()});
    engine::Engine& engine = kit.GetEngine();
    engine::UISystem& ui = kit.UI();
    const engine::Renderer& renderer = *kit.GetRenderer();
    engine.Store().SetInt("Coin", 1000);
    content::RegisterScenes(engine);
    engine.Boot(1);
    auto run = [&](int frames) {
      for (int i = 0; i < frames; ++i) engine.Frame();
    };
    auto tap = [&](const char* name) {
      engine::GameObject* object = engine.Find(name);
      ASSERT_NE(object, nullptr) << name;
      engine.GetInput().PushTap(*ui.CenterOf(*object));
    };
    run(30);
    tap("storeObject");
    int cached = 0;
    for (int i = 0; i < 300 && cached < 30; ++i) {
      engine.Frame();
      cached = renderer.LastFrame().uiPartsFromCache > 0 ? cached + 1 : 0;
    }
    ASSERT_EQ(cached, 30) << "the shop's cards are drawn from their cache once they stand still";
    // The padlock's gold body on Scout's card, a coin car of 200.
    engine::GameObject* card = engine.Find("UICars_6");
    ASSERT_NE(card, nullptr);
    engine::GameObject* padlock = nullptr;
    for (engine::Transform* t : card->GetTransform().Children())
      if (t->GetGameObject().Name() == "priceText")
        for (engine::Transform* p : t->Children())
          if (p->GetGameObject().Name() == "Padlock") padlock = &p->GetGameObject();
    ASSERT_NE(padlock, nullptr);
    const engine::Vec2 body = *ui.CenterOf(*padlock) + engine::Vec2(-27, -33);
    auto goldAtBody = [&] {
      const Picture frame = ReadBack(renderer);
      const Pixel p = frame.At(static_cast<int>(body.x / 2), static_cast<int>((1920 - body.y) / 2));
      return p.r > 220 && p.g > 160 && p.g < 230 && p.b < 110;
    };
    EXPECT_TRUE(goldAtBody()) << "locked: the padlock shows";

    engine.GetInput().PushTap(*ui.CenterOf(*card));
    engine.Frame();
    EXPECT_EQ(engine.Store().GetInt("Car_Scout"), 1) << "bought";
    EXPECT_FALSE(goldAtBody()) << "the padlock is gone in the very next frame";
    run(10);
    EXPECT_GT(renderer.LastFrame().uiPartsFromCache, 0) << "and the cards are cached again";
    EXPECT_FALSE(goldAtBody());
  }
  engine::Debug::SetEcho(true);
}

// A countdown ring (a disc emptying round its centre) draws only inside its disc, whatever is left of it.
TEST_F(UiRenderTest, ARadialFillOfADiscStaysInsideTheDisc) {
  engine::Image* ring = Box("countdownImage", {540, 960}, {360, 360}, {1, 0, 0, 1});
  ring->sprite = std::make_shared<engine::Sprite>(engine::Sprite{"Disc", {128, 128}});
  ring->type = engine::Image::Type::Filled;
  ring->fillMethod = engine::Image::FillMethod::Radial360;
  ring->fillOrigin = 2;
  auto isRed = [](Pixel p) { return p.r > 150 && p.g < 80 && p.b < 80; };
  for (float fill : {0.2f, 0.55f, 0.9f}) {
    ring->fillAmount = fill;
    engine_->Frame();
    const Picture frame = ReadBack(*renderer_);
    int inside = 0, outside = 0;
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < frame.width; ++x)
        if (isRed(frame.At(x, y))) {
          const float dx = static_cast<float>(x) * 2 + 1 - 540, dy = 960 - (static_cast<float>(y) * 2 + 1);
          (std::hypot(dx, dy) <= 184 ? inside : outside)++;
        }
    EXPECT_GT(inside, 0) << fill;
    EXPECT_EQ(outside, 0) << "at " << fill << " of the ring, red pixels lie beside the disc";
  }
}

// A button that cannot be used is dimmed with everything on it; one that can is drawn as it is.
TEST_F(UiRenderTest, ALockedButtonIsDimmedWithItsIcon) {
  for (auto [name, x, usable] : {std::tuple{"Open", 300.0f, true}, std::tuple{"Locked", 780.0f, false}}) {
    engine::Image* body = Box(name, {x, 400}, {300, 200}, {0.1f, 0.4f, 1, 1});
    auto* button = body->GetGameObject().AddComponent<engine::Button>();
    button->targetGraphic = body;
    button->interactable = usable;
    Box(std::string(name) + "Icon", {0, 0}, {80, 80}, {1, 1, 1, 1}, &body->GetGameObject());
  }
  engine_->Frame();
  const Picture frame = ReadBack(*renderer_);
  const Pixel openIcon = At(frame, {300, 400}), lockedIcon = At(frame, {780, 400});
  const Pixel openBody = At(frame, {180, 400}), lockedBody = At(frame, {660, 400});
  EXPECT_GT(openIcon.r, 245);
  EXPECT_GT(openBody.b, 245);
  EXPECT_LT(lockedIcon.r, openIcon.r - 60) << "the locked button's icon is dimmed too";
  EXPECT_LT(lockedBody.b, openBody.b - 25);
  EXPECT_GT(lockedBody.b, lockedBody.r) << "and keeps its colour";
}

// A panel opening with OutElastic overshoots and settles at its size; closing with InElastic it
// passes through a mirrored scale and ends hidden: at every step it is drawn at its scale's size.
TEST_F(UiRenderTest, ElasticScaleTweensDrawThePanelAtEveryStep) {
  engine::Image* panel = Box("ShopPanel", {540, 960}, {300, 300}, {0, 1, 0, 1});
  engine::Transform& t = panel->GetTransform();
  t.SetLocalScale({0, 0, 1});
  engine::DOScale(t, 1, 1.0f).SetEase(engine::Ease::OutElastic);
  float widest = 0;
  for (int i = 0; i < 70; ++i) {
    engine_->Frame();
    const float scale = t.LocalScale().x;
    if (scale > 1.3f && widest == 0) {
      widest = scale;
      EXPECT_NEAR(GreenWidth(ReadBack(*renderer_), 960), 300 * scale, 4) << "overshooting at " << scale;
    }
  }
  EXPECT_GT(widest, 1.3f) << "the panel bounces past its size";
  EXPECT_FLOAT_EQ(t.LocalScale().x, 1);
  EXPECT_NEAR(GreenWidth(ReadBack(*renderer_), 960), 300, 4);

  engine::DOScale(t, 0, 1.0f).SetEase(engine::Ease::InElastic);
  bool sawMirrored = false;
  for (int i = 0; i < 70; ++i) {
    engine_->Frame();
    const float scale = t.LocalScale().x;
    if (scale < -0.2f && !sawMirrored) {
      sawMirrored = true;
      EXPECT_NEAR(GreenWidth(ReadBack(*renderer_), 960), -300 * scale, 4) << "mirrored at " << scale;
      EXPECT_EQ(kit_->UI().HitTest({540, 960}), &panel->GetGameObject()) << "and still takes taps where it shows";
    }
  }
  EXPECT_TRUE(sawMirrored);
  EXPECT_FLOAT_EQ(t.LocalScale().x, 0);
  EXPECT_EQ(GreenWidth(ReadBack(*renderer_), 960), 0) << "closed, nothing is drawn";
  EXPECT_EQ(kit_->UI().HitTest({540, 960}), nullptr);
}

}  // namespace

// A log box: its text starts at the top, long lines wrap inside the box's width, and when the
// rows outgrow its height the first ones give way so the newest stay in view.
TEST(RenderText, ALogBoxWrapsFromTheTopAndKeepsItsNewestRowsInside) {
  std::string error;
  auto window = OpenTestWindow(540, 960, &error);
  ASSERT_TRUE(window) << error;
  engine::Debug::SetEcho(false);
  {
    engine::EngineKit kit({}, {.physics = false, .tweens = false, .audio = false, .window = window.get()});
    engine::Engine& engine = kit.GetEngine();
    engine::GameObject* canvas = engine.CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    engine::GameObject* backdrop = engine.CreateObject("Backdrop", &canvas->GetTransform());
    auto* whole = backdrop->AddComponent<engine::RectTransform>();
    whole->anchorMin = {0, 0};
    whole->anchorMax = {1, 1};
    whole->sizeDelta = {0, 0};
    backdrop->AddComponent<engine::Image>()->color = {0, 0, 0, 1};
    // Two boxes of 600 x 500 canvas units (300 x 250 pixels), one over the other.
    auto box = [&](const std::string& name, float y, const std::string& text) {
      engine::GameObject* go = engine.CreateObject(name, &canvas->GetTransform());
      auto* rect = go->AddComponent<engine::RectTransform>();
      rect->anchorMin = rect->anchorMax = {0.5f, 0.5f};
      rect->anchoredPosition = {0, y};
      rect->sizeDelta = {600, 500};
      go->AddComponent<engine::Image>()->color = {0, 0, 0.4f, 1};
      engine::GameObject* label = engine.CreateObject(name + "Text", &go->GetTransform());
      auto* full = label->AddComponent<engine::RectTransform>();
      full->anchorMin = {0, 0};
      full->anchorMax = {1, 1};
      full->sizeDelta = {0, 0};
      auto* t = label->AddComponent<engine::Text>();
      t->text = text;
      t->fontSize = 40;
      t->color = {1, 1, 1, 1};
      t->outlineColor = {0, 0, 0, 0};
      t->alignment = engine::Text::Alignment::Left;
      t->verticalAlignment = engine::Text::VerticalAlignment::Top;
      t->wrap = true;
      t->keepLastRows = true;
    };
    std::string full;
    for (int i = 0; i < 30; ++i) full += "line " + std::to_string(i) + " of the log\n";
    full += "and the newest line runs on well past the width of its box before it ends";
    box("Full", 300, full);
    box("Short", -300, "one\ntwo");
    engine.Frame();
    const Picture frame = ReadBack(*kit.GetRenderer());
    ASSERT_EQ(frame.pixels.size(), 540u * 960u);
    auto white = [&](int x, int y) {
      const Pixel p = frame.At(x, y);
      return p.r > 128 && p.g > 128;
    };
    auto whiteIn = [&](int x0, int y0, int x1, int y1) {
      int n = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += white(x, y) ? 1 : 0;
      return n;
    };
    // Boxes in pixels (top row first): x 120..420; the full one y 205..455, the short one y 505..755.
    EXPECT_EQ(whiteIn(0, 0, 540, 203), 0) << "no row above the full box";
    EXPECT_EQ(whiteIn(0, 457, 540, 503), 0) << "no row below the full box";
    EXPECT_EQ(whiteIn(0, 757, 540, 960), 0) << "none below the short one";
    EXPECT_EQ(whiteIn(0, 0, 118, 960) + whiteIn(422, 0, 540, 960), 0) << "no line beyond the boxes' sides";
    EXPECT_GT(whiteIn(120, 420, 420, 455), 50) << "the newest rows fill the full box to its bottom";
    EXPECT_GT(whiteIn(120, 505, 420, 545), 50) << "the short text starts at its box's top";
    EXPECT_EQ(whiteIn(120, 560, 420, 755), 0) << "and leaves the rest of its box empty";
  }
  engine::Debug::SetEcho(true);
}

namespace {

// A camera looking at a tall red box, and a panel over the middle of the canvas.
class HiddenWorldTest : public UiRenderTest {
 protected:
  void SetUp() override {
    UiRenderTest::SetUp();
    engine::GameObject* camera = engine_->CreateObject("Camera");
    camera->AddComponent<engine::Camera>()->backgroundColor = {0, 0, 0, 1};
    camera->GetTransform().SetPosition({0, 0, -10});
    box_ = engine_->CreateObject("Box");
    auto* shape = box_->AddComponent<engine::ShapeRenderer>();
    shape->color = {1, 0, 0, 1};
    shape->emissive = true;
    shape->size = {2, 8, 2};  // taller than the panel
    panel_ = Box("Panel", {540, 960}, {600, 600}, {0, 0, 1, 1});
  }
  // Whether the box shows at the canvas point: red there.
  bool RedAt(const Picture& frame, engine::Vec2 point) const {
    const Pixel p = At(frame, point);
    return p.r > 200 && p.g < 40 && p.b < 40;
  }
  Picture Frame() {
    engine_->Frame();
    return ReadBack(*renderer_);
  }
  engine::GameObject* box_ = nullptr;
  engine::Image* panel_ = nullptr;
};

// The shop over the level: once the panel is up, the level behind it is not drawn again but kept
// as it was when the panel came up, round the panel too; once the panel goes, the level moves on.
TEST_F(HiddenWorldTest, APanelThatHidesTheWorldKeepsItAsAStillUntilItGoes) {
  Frame();
  EXPECT_GT(renderer_->LastFrame().shapes, 0) << "no panel that hides the world yet";
  panel_->hidesWorld = true;
  Frame();  // the panel comes up: the world is drawn once more and kept
  EXPECT_GT(renderer_->LastFrame().shapes, 0);
  // The box moves to the canvas's lower left, outside the panel; the still shows it where it was.
  box_->GetTransform().SetPosition({-1.5f, -6, 0});
  const Picture kept = Frame();
  EXPECT_EQ(renderer_->LastFrame().shapes, 0);
  EXPECT_TRUE(RedAt(kept, {540, 960 + 350})) << "the box above the panel, as it was";
  EXPECT_FALSE(RedAt(kept, {220, 300}));
  const Pixel panel = At(kept, {540, 960});
  EXPECT_TRUE(panel.b > 200 && panel.r < 40) << "the panel over the still";

  panel_->GetGameObject().SetActive(false);
  Frame();
  const Picture after = Frame();
  EXPECT_GT(renderer_->LastFrame().shapes, 0);
  EXPECT_FALSE(RedAt(after, {540, 960 + 350}));
  EXPECT_TRUE(RedAt(after, {220, 300})) << "the box where it has gone";
}

// The shop over a level whose chimney smokes: the world goes on being drawn, round the panel,
// and the panel over it.
TEST_F(HiddenWorldTest, APanelOverAWorldWithAnEffectInFlightLetsItMoveOnRoundThePanel) {
  engine::GameObject* chimney = engine_->CreateObject("Chimney");
  chimney->GetTransform().SetPosition({3, 3, 0});
  auto* smoke = chimney->AddComponent<engine::ParticleSystem>();
  smoke->kind = engine::ParticleSystem::Kind::Smoke;
  smoke->loop = true;
  smoke->Play();
  panel_->hidesWorld = true;
  for (int i = 0; i < 3; ++i) {
    box_->GetTransform().SetPosition({-1.5f, 0.1f * static_cast<float>(i), 0});
    const Picture frame = Frame();
    EXPECT_GT(renderer_->LastFrame().shapes, 0) << "frame " << i;
    EXPECT_TRUE(RedAt(frame, {220, 960 + 350})) << "the box where it has moved, frame " << i;
    const Pixel panel = At(frame, {540, 960});
    EXPECT_TRUE(panel.b > 200 && panel.r < 40) << "the panel over it";
  }
}

// A panel that only dims, or one still scaling up, leaves the moving world drawn every frame.
TEST_F(HiddenWorldTest, APanelThatDoesNotHideTheWorldOrIsNotFullSizeLeavesItDrawn) {
  for (bool hides : {false, true}) {
    panel_->hidesWorld = hides;
    panel_->GetTransform().SetLocalScale(engine::Vec3(hides ? 0.5f : 1.0f));
    for (int i = 0; i < 3; ++i) {
      box_->GetTransform().SetPosition({-1.5f, 0.1f * static_cast<float>(i), 0});
      const Picture frame = Frame();
      EXPECT_GT(renderer_->LastFrame().shapes, 0) << "hides " << hides << ", frame " << i;
      EXPECT_TRUE(RedAt(frame, {220, 960 + 350})) << "the box where it has moved, frame " << i;
    }
  }
}

// The fail screen over a level that has stopped: the world and the dim over it are drawn until
// they stand still, then kept as one still; a world that moves, or a dim that fades, is drawn
// again that very frame.
TEST_F(HiddenWorldTest, AWorldThatStandsStillIsKeptWithItsDimAndDrawnAgainWhenItChanges) {
  panel_->GetGameObject().SetActive(false);
  engine::Image* dim = Box("UI_Fail", {540, 960}, {1080, 1920}, {0, 0, 0, 0.5f});
  // Red under the dim, and how much of it the dim lets through.
  auto redAt = [&](const Picture& frame, engine::Vec2 point) { return At(frame, point).r; };
  auto expectRed = [&](int red, float through, const char* what) {
    EXPECT_NEAR(red, 255 * through, 6) << what;
  };
  Frame();
  const Picture kept = Frame();
  EXPECT_FALSE(renderer_->LastFrame().worldFromStill) << "drawn until it has stood still a frame";
  const Picture still = Frame();
  EXPECT_TRUE(renderer_->LastFrame().worldFromStill);
  EXPECT_EQ(renderer_->LastFrame().shapes, 0);
  expectRed(redAt(still, {540, 960}), 0.5f, "the box under the dim, dimmed once");
  EXPECT_EQ(redAt(still, {540, 960}), redAt(kept, {540, 960}));

  box_->GetTransform().SetPosition({-1.5f, -6, 0});
  const Picture moved = Frame();
  EXPECT_FALSE(renderer_->LastFrame().worldFromStill);
  expectRed(redAt(moved, {220, 300}), 0.5f, "the box where it has gone");
  expectRed(redAt(moved, {540, 960 + 350}), 0, "and not where it was");

  Frame();
  Frame();
  EXPECT_TRUE(renderer_->LastFrame().worldFromStill) << "kept again once it stands still";
  dim->color = {0, 0, 0, 0.8f};
  const Picture darker = Frame();
  EXPECT_FALSE(renderer_->LastFrame().worldFromStill);
  expectRed(redAt(darker, {220, 300}), 0.2f, "the darker dim shows at once");
}

// The fail screen over a level that moves on: its dim is not blended over every pixel but folded
// into the colours of the world and of the UI under it, and the picture is the same: the box,
// the camera's background and a badge under the dim come out dimmed, the panel over it does not.
TEST_F(HiddenWorldTest, ADimOverAMovingWorldIsFoldedIntoWhatLiesUnderIt) {
  panel_->GetGameObject().SetActive(false);
  Box("Badge", {540, 1700}, {300, 200}, {0, 1, 0, 1});
  const engine::Color dim{0.2f, 0.4f, 0.6f, 0.5f};
  Box("UI_Fail", {540, 960}, {1080, 1920}, dim);
  Box("FailPanel", {540, 500}, {400, 300}, {0, 0, 1, 1});
  auto expectDimmed = [&](const Pixel& p, engine::Vec3 under, const char* what) {
    EXPECT_NEAR(p.r, 255 * (under.x * 0.5f + dim.r * 0.5f), 3) << what;
    EXPECT_NEAR(p.g, 255 * (under.y * 0.5f + dim.g * 0.5f), 3) << what;
    EXPECT_NEAR(p.b, 255 * (under.z * 0.5f + dim.b * 0.5f), 3) << what;
  };
  for (int i = 0; i < 3; ++i) {
    box_->GetTransform().SetPosition({0, 0.05f * static_cast<float>(i), 0});
    const Picture frame = Frame();
    EXPECT_TRUE(renderer_->LastFrame().dimFolded) << "frame " << i;
    EXPECT_FALSE(renderer_->LastFrame().worldFromStill) << "frame " << i;
    expectDimmed(At(frame, {540, 960}), {1, 0, 0}, "the box");
    expectDimmed(At(frame, {100, 960}), {0, 0, 0}, "the background");
    expectDimmed(At(frame, {540, 1700}), {0, 1, 0}, "the badge under the dim");
    const Pixel panel = At(frame, {540, 500});
    EXPECT_TRUE(panel.b > 250 && panel.r < 5 && panel.g < 5) << "the panel over the dim, frame " << i;
  }
}

// The new-car panel over the traffic: an opaque panel that covers part of the world leaves the
// world moving round it; kept as a still while it stands still, and once the panel goes the world
// under it shows whole, not the hole it was drawn with.
TEST_F(HiddenWorldTest, AnOpaquePanelOverPartOfTheWorldLeavesItMovingRoundItAndWholeOnceItGoes) {
  panel_->coversWorld = true;
  for (int i = 0; i < 3; ++i) {
    box_->GetTransform().SetPosition({0, 0.05f * static_cast<float>(i), 0});
    const Picture frame = Frame();
    EXPECT_TRUE(RedAt(frame, {540, 960 + 350})) << "the box above the panel, frame " << i;
    const Pixel panel = At(frame, {540, 960});
    EXPECT_TRUE(panel.b > 250 && panel.r < 5) << "the panel over the box, frame " << i;
  }
  Frame();
  Frame();
  EXPECT_TRUE(renderer_->LastFrame().worldFromStill) << "kept once it stands still";
  panel_->GetGameObject().SetActive(false);
  const Picture gone = Frame();
  EXPECT_TRUE(RedAt(gone, {540, 960})) << "the box where the panel was";
  EXPECT_TRUE(RedAt(gone, {540, 960 + 350}));
}

// Flat pieces laid on one another draw the later in scene order on top, wherever they stand in
// the drawing order (nearest first, wide pieces last).
TEST_F(HiddenWorldTest, OfFlatPiecesOnOneAnotherTheLaterShows) {
  panel_->GetGameObject().SetActive(false);
  box_->SetActive(false);
  auto flat = [&](const std::string& name, engine::Vec3 size, engine::Color color) {
    engine::GameObject* go = engine_->CreateObject(name);
    auto* shape = go->AddComponent<engine::ShapeRenderer>();
    shape->size = size;
    shape->color = color;
    shape->emissive = true;
    return go;
  };
  // A wide ground, a smaller green sheet and a small blue patch, all in one plane facing the camera.
  flat("Ground", {60, 60, 0.01f}, {1, 0, 0, 1});
  flat("Sheet", {6, 6, 0.01f}, {0, 1, 0, 1});
  flat("Patch", {1, 1, 0.01f}, {0, 0, 1, 1});
  const Picture frame = Frame();
  const Pixel centre = At(frame, {540, 960}), sheet = At(frame, {540 + 150, 960}), ground = At(frame, {60, 100});
  EXPECT_TRUE(centre.b > 200 && centre.r < 40 && centre.g < 40) << centre.r << "," << centre.g << "," << centre.b;
  EXPECT_TRUE(sheet.g > 200 && sheet.r < 40 && sheet.b < 40) << sheet.r << "," << sheet.g << "," << sheet.b;
  EXPECT_TRUE(ground.r > 200 && ground.g < 40 && ground.b < 40) << ground.r << "," << ground.g << "," << ground.b;
}

}  // namespace

namespace {

// Looking straight down on pieces laid on the ground (drawn last, highest first): whatever their
// scene order and kind, the higher piece covers the lower, of two in one plane the later shows,
// and a shape standing on them covers them.
TEST_F(HiddenWorldTest, PiecesOnTheGroundShowTheHighestAndInOnePlaneTheLater) {
  panel_->GetGameObject().SetActive(false);
  box_->SetActive(false);
  engine::Camera* camera = engine::Camera::Main();
  camera->GetTransform().SetPosition({0, 30, 0});
  camera->GetTransform().LookAt({0, 0, 0}, {0, 0, 1});
  using Kind = engine::ShapeRenderer::Kind;
  auto piece = [&](const std::string& name, Kind kind, engine::Vec3 at, engine::Vec3 size, engine::Color color) {
    engine::GameObject* go = engine_->CreateObject(name);
    go->GetTransform().SetPosition(at);
    auto* shape = go->AddComponent<engine::ShapeRenderer>();
    shape->kind = kind;
    shape->size = size;
    shape->color = color;
    shape->emissive = true;
    return go;
  };
  const engine::Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, white{1, 1, 1, 1};
  // Added top-down first, so the scene order is the reverse of the heights.
  piece("Marking", Kind::Box, {4, 0.11f, 0}, {1.5f, 0.02f, 1.5f}, white);
  piece("Road", Kind::Box, {0, 0.05f, 0}, {12, 0.1f, 4}, blue);
  piece("Joint", Kind::Cylinder, {-3, 0.05f, 0}, {3, 0.1f, 3}, green);  // in the road's plane, later
  piece("Ground", Kind::Box, {0, -0.5f, 0}, {260, 1, 260}, red);
  piece("Car", Kind::Box, {2, 1, 0}, {1.5f, 1.5f, 1.5f}, {1, 1, 0, 1});
  const Picture frame = Frame();
  // The camera looks down with +z up the screen; +x is to the left or right: find which.
  const engine::Vec3 left = camera->GetTransform().Rotation() * engine::Vec3(-1, 0, 0);
  const float toLeft = left.x > 0 ? 1.0f : -1.0f;
  auto at = [&](float x) {
    // Canvas units per world unit on the ground, 30 units below the camera.
    constexpr float kAspect = 1080.0f / 1920.0f;
    const float halfWidth = 30 * std::tan(glm::radians(camera->FieldOfViewAt(kAspect) * 0.5f)) * kAspect;
    const float perUnit = 540 / halfWidth;
    return At(frame, {540 - toLeft * x * perUnit, 960});
  };
  struct Case {
    float x;
    const char* what;
    int r, g, b;
  };
  const Case cases[] = {{4, "the marking over the road", 255, 255, 255},
                        {0, "the road over the ground", 0, 0, 255},
                        {-3, "the later joint in the road's plane", 0, 255, 0},
                        {2, "the car standing on the road", 255, 255, 0},
                        {-9, "the ground", 255, 0, 0}};
  for (const Case& c : cases) {
    const Pixel p = at(c.x);
    EXPECT_TRUE(std::abs(p.r - c.r) < 40 && std::abs(p.g - c.g) < 40 && std::abs(p.b - c.b) < 40)
        << c.what << ": " << p.r << "," << p.g << "," << p.b;
  }
}

}  // namespace

namespace {

// A beam on a black ground seen from above: its light is strongest at its narrow end and fades
// along it and to its sides, and the beams of several cars are drawn at once.
TEST_F(HiddenWorldTest, ABeamFadesAlongItAndToItsSidesAndBeamsAreDrawnTogether) {
  panel_->GetGameObject().SetActive(false);
  box_->SetActive(false);
  engine::Camera* camera = engine::Camera::Main();
  camera->GetTransform().SetPosition({0, 30, 0});
  camera->GetTransform().LookAt({0, 0, 0}, {0, 0, 1});
  auto beam = [&](engine::Vec3 at) {
    engine::GameObject* go = engine_->CreateObject("Beam");
    go->GetTransform().SetPosition(at);
    auto* shape = go->AddComponent<engine::ShapeRenderer>();
    shape->kind = engine::ShapeRenderer::Kind::Beam;
    shape->size = {6, 1, 16};  // from z = -8 (narrow) to z = +8 (wide)
    shape->color = {1, 1, 1, 0.8f};
    shape->emissive = true;
    return go;
  };
  beam({0, 0, 0});
  Frame();
  const int oneBeam = renderer_->LastFrame().drawCalls;
  beam({-8, 0, 0});
  beam({8, 0, 0});
  const Picture frame = Frame();
  EXPECT_EQ(renderer_->LastFrame().drawCalls, oneBeam) << "three beams in the draw of one";
  // Canvas units per world unit on the ground, 30 units below the camera; +z runs up the screen.
  constexpr float kAspect = 1080.0f / 1920.0f;
  const float perUnit = 540 / (30 * std::tan(glm::radians(camera->FieldOfViewAt(kAspect) * 0.5f)) * kAspect);
  auto light = [&](float x, float z) {
    const Pixel p = At(frame, {540 + x * perUnit, 960 + z * perUnit});
    return p.r + p.g + p.b;
  };
  EXPECT_GT(light(0, -6), light(0, 0) + 30) << "brighter near its narrow end";
  EXPECT_GT(light(0, 0), light(0, 6) + 30) << "fading along it";
  EXPECT_LT(light(0, 7.9f), 60) << "all but gone at its far end";
  EXPECT_GT(light(0, -4), light(1.3f, -4) + 30) << "softer towards its sides";
  EXPECT_LT(light(0, -9), 10) << "nothing behind its narrow end";
}

}  // namespace

namespace {

// A long run of overlapping pieces of two looks, one after the other, lies on the ground; a
// marking a hair higher lies on its far end. However many pieces the run has, the marking shows.
TEST_F(HiddenWorldTest, AMarkingShowsOverALongRunOfOverlappingPiecesBelowIt) {
  panel_->GetGameObject().SetActive(false);
  box_->SetActive(false);
  engine::Camera* camera = engine::Camera::Main();
  camera->GetTransform().SetPosition({0, 30, 0});
  camera->GetTransform().LookAt({0, 0, 0}, {0, 0, 1});
  auto piece = [&](float z, float y, engine::Vec3 size, engine::Color color) {
    engine::GameObject* go = engine_->CreateObject("Piece");
    go->GetTransform().SetPosition({0, y, z});
    auto* shape = go->AddComponent<engine::ShapeRenderer>();
    shape->size = size;
    shape->color = color;
    shape->emissive = true;
  };
  constexpr int kRun = 80;
  for (int i = 0; i < kRun; ++i)
    piece(-14 + 0.35f * static_cast<float>(i), 0.05f, {1, 0.1f, 1}, i % 2 ? engine::Color{1, 0, 0, 1} : engine::Color{0, 1, 0, 1});
  piece(13.5f, 0.11f, {0.6f, 0.02f, 0.6f}, {1, 1, 1, 1});
  const Picture frame = Frame();
  constexpr float kAspect = 1080.0f / 1920.0f;
  const float perUnit = 960 / (30 * std::tan(glm::radians(camera->FieldOfViewAt(kAspect) * 0.5f)));
  const Pixel marking = At(frame, {540, 960 + 13.5f * perUnit});
  EXPECT_TRUE(marking.r > 200 && marking.g > 200 && marking.b > 200) << marking.r << "," << marking.g << "," << marking.b;
}

}  // namespace
