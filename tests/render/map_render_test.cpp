// The world map as the built program draws it without a display: the island's grass, the
// road, the sea, and the play button resting at the bottom once the car has parked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace fs = std::filesystem;

namespace {

TEST(RenderMapScreenshot, ShowsTheIslandTheRoadAndThePlayButton) {
  const fs::path dir = fs::temp_directory_path() / ("junction-map-render-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path shot = dir / "map.png";
  const std::string binary = JUNCTION_BINARY_DIR "/app/junction";
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ASAN_OPTIONS=detect_leaks=0 '" +
                              binary + "' --screenshot '" + shot.string() + "' --screenshot-at 2 --scene 2 --seed 1 " +
                              "--data-dir '" + (dir / "data").string() + "' >/dev/null 2>'" + (dir / "err.txt").string() + "'";
  // The rating prompt asks a second after the map opens, and once in its quota: a first opening
  // takes it, so the second picture shows the map alone.
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_EQ(std::system(command.c_str()), 0);

  int width = 0, height = 0, channels = 0;
  unsigned char* data = stbi_load(shot.string().c_str(), &width, &height, &channels, 3);
  ASSERT_NE(data, nullptr) << stbi_failure_reason();
  struct Pixel {
    int r, g, b;
  };
  auto at = [&](int x, int y) {
    const unsigned char* p = data + (static_cast<size_t>(y) * width + x) * 3;
    return Pixel{p[0], p[1], p[2]};
  };
  // Shares of the picture: grass (green over red and blue), asphalt (a dark neutral grey).
  int grass = 0, road = 0, all = 0;
  for (int y = 0; y < height; y += 2)
    for (int x = 0; x < width; x += 2, ++all) {
      const Pixel p = at(x, y);
      if (p.g > p.r + 30 && p.g > p.b + 60) ++grass;
      const int high = std::max({p.r, p.g, p.b}), low = std::min({p.r, p.g, p.b});
      if (high - low < 20 && low > 40 && high < 130) ++road;
    }
  EXPECT_GT(grass, all / 4) << "the island fills much of the view";
  EXPECT_GT(road, all / 30) << "the road winds through it";

  // The play button rests centred 300 canvas units above the bottom edge: a green body.
  const float scale = static_cast<float>(height) / 1920.0f;
  const Pixel button = at(static_cast<int>(width * 0.3f), height - static_cast<int>(300 * scale));
  EXPECT_TRUE(button.g > 150 && button.r < 120 && button.b < 120) << button.r << "," << button.g << "," << button.b;

  stbi_image_free(data);
  fs::remove_all(dir);
}

}  // namespace
