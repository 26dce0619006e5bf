// The renderer through the built program: a screenshot of the game scene taken without a display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace fs = std::filesystem;

namespace {

struct Pixel {
  int r, g, b;
};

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

}  // namespace
