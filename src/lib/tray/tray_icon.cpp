#include "lib/tray/tray_icon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace vesk {
namespace {

constexpr uint32_t kIconPixels = 32;
constexpr int kSamplesPerAxis = 4;  // 16 samples per pixel for smooth edges

struct Rgb {
  double r, g, b;
};

constexpr Rgb kViolet{139, 92, 246};
constexpr Rgb kCyan{34, 211, 238};
constexpr Rgb kHair{109, 40, 217};
constexpr Rgb kInnerEar{244, 170, 210};
constexpr Rgb kSkin{255, 228, 206};
constexpr Rgb kInk{43, 34, 56};
constexpr Rgb kBlush{255, 150, 190};
constexpr Rgb kShine{255, 255, 255};

bool in_rounded_square(double x, double y) {
  constexpr double size = kIconPixels;
  constexpr double radius = 7.0;
  double cx = std::clamp(x, radius, size - radius);
  double cy = std::clamp(y, radius, size - radius);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

bool in_ellipse(double x, double y, double cx, double cy, double rx, double ry) {
  double dx = (x - cx) / rx;
  double dy = (y - cy) / ry;
  return dx * dx + dy * dy <= 1.0;
}

bool in_triangle(double x, double y, std::array<double, 6> p) {
  auto side = [&](int a, int b) {
    return (p[b] - p[a]) * (y - p[a + 1]) - (p[b + 1] - p[a + 1]) * (x - p[a]);
  };
  double s1 = side(0, 2), s2 = side(2, 4), s3 = side(4, 0);
  return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
}

// The colour at one sample point, or nothing outside the picture.
std::optional<Rgb> sample(double x, double y) {
  if (!in_rounded_square(x, y))
    return std::nullopt;
  double t = std::clamp((x + y) / (2.0 * kIconPixels), 0.0, 1.0);
  Rgb colour{kViolet.r + (kCyan.r - kViolet.r) * t, kViolet.g + (kCyan.g - kViolet.g) * t,
             kViolet.b + (kCyan.b - kViolet.b) * t};

  // Ears, then the hair as a cap over the head, then the face below the fringe.
  if (in_triangle(x, y, {6.5, 15, 8.5, 4, 15, 10}) ||
      in_triangle(x, y, {25.5, 15, 23.5, 4, 17, 10}))
    colour = kHair;
  if (in_triangle(x, y, {8.5, 12.5, 9.3, 7, 12.5, 10}) ||
      in_triangle(x, y, {23.5, 12.5, 22.7, 7, 19.5, 10}))
    colour = kInnerEar;
  if (in_ellipse(x, y, 16, 18, 10, 9.5))
    colour = kHair;
  bool fringe = y < 14.5 + 1.2 * std::cos((x - 16) * 0.9);
  if (in_ellipse(x, y, 16, 19.5, 8, 7.5) && !fringe)
    colour = kSkin;

  if (in_ellipse(x, y, 12.6, 19.6, 1.5, 2.0) || in_ellipse(x, y, 19.4, 19.6, 1.5, 2.0))
    colour = kInk;
  if (in_ellipse(x, y, 13.0, 18.9, 0.55, 0.55) || in_ellipse(x, y, 19.8, 18.9, 0.55, 0.55))
    colour = kShine;
  if (in_ellipse(x, y, 10.6, 22.6, 1.5, 0.9) || in_ellipse(x, y, 21.4, 22.6, 1.5, 0.9))
    colour = kBlush;
  // A small smile: a thin arc under the eyes.
  double smile = std::hypot(x - 16, y - 21.6);
  if (y > 22.3 && smile > 1.6 && smile < 2.5)
    colour = kInk;
  return colour;
}

uint8_t to_byte(double value) {
  return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

}  // namespace

TrayIcon draw_tray_icon() {
  TrayIcon icon;
  icon.width = kIconPixels;
  icon.height = kIconPixels;
  icon.rgba.reserve(kIconPixels * kIconPixels * 4);
  constexpr double step = 1.0 / kSamplesPerAxis;
  constexpr double samples = kSamplesPerAxis * kSamplesPerAxis;
  for (uint32_t row = 0; row < kIconPixels; ++row) {
    for (uint32_t col = 0; col < kIconPixels; ++col) {
      double r = 0, g = 0, b = 0, covered = 0;
      for (int sy = 0; sy < kSamplesPerAxis; ++sy) {
        for (int sx = 0; sx < kSamplesPerAxis; ++sx) {
          auto colour = sample(col + (sx + 0.5) * step, row + (sy + 0.5) * step);
          if (!colour)
            continue;
          r += colour->r;
          g += colour->g;
          b += colour->b;
          covered += 1;
        }
      }
      if (covered == 0) {
        icon.rgba.insert(icon.rgba.end(), {0, 0, 0, 0});
        continue;
      }
      icon.rgba.insert(icon.rgba.end(), {to_byte(r / covered), to_byte(g / covered),
                                         to_byte(b / covered), to_byte(255.0 * covered / samples)});
    }
  }
  return icon;
}

}  // namespace vesk
