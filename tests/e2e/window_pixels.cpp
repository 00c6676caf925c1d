// window_pixels: what a window holds, read from its own pixels (ARGB of a
// 32-bit window, as the compositing manager gets them).
//
//   window_pixels first-frame TITLE SECONDS
//       waits for a shown window named TITLE and for its first pixel that is
//       not fully see-through; prints "first_frame_ms=N window=0xID", the
//       time counted from the probe's own start.
//   window_pixels grab WINDOW FILE
//       writes the window's pixels to FILE (PAM, RGB_ALPHA, premultiplied).
//   window_pixels compare SHOWN.pam... -- FRESH.pam...
//       compares frames of what a window showed with frames of a fresh
//       render of the same state and prints one JSON line (see Comparison).
//   window_pixels solid SIZE OPACITY PNG...
//       draws the pictures over each other, each scaled to SIZE x SIZE, at
//       OPACITY (0..1), and prints "solid_px=N": how many pixels are solid
//       (see kContentAlpha).
#include <cairo.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // premultiplied, row after row
  const uint8_t* at(int x, int y) const {
    return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  }
};

// --- X side ------------------------------------------------------------------

bool read_window(Display* display, Window window, Image& out) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
    return false;
  XImage* image =
      XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image)
    return false;
  out.width = attributes.width;
  out.height = attributes.height;
  out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  const bool has_alpha = attributes.depth == 32;
  uint8_t* p = out.rgba.data();
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x, p += 4) {
      unsigned long pixel = XGetPixel(image, x, y);
      p[0] = (pixel >> 16) & 0xff;
      p[1] = (pixel >> 8) & 0xff;
      p[2] = pixel & 0xff;
      p[3] = has_alpha ? (pixel >> 24) & 0xff : 0xff;
    }
  }
  XDestroyImage(image);
  return true;
}

Window find_named(Display* display, Window root, const std::string& title) {
  Window parent = 0, unused = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &unused, &parent, &children, &count))
    return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    XWindowAttributes attributes{};
    if (XFetchName(display, children[i], &name) && name && title == name &&
        XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable)
      found = children[i];
    if (name)
      XFree(name);
    if (!found)
      found = find_named(display, children[i], title);
  }
  if (children)
    XFree(children);
  return found;
}

bool any_visible(const Image& image) {
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) {
    if (image.rgba[i] != 0)
      return true;
  }
  return false;
}

int first_frame(const std::string& title, double seconds) {
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  Display* display = nullptr;
  while (!display && Clock::now() < end) {
    display = XOpenDisplay(nullptr);
    if (!display)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!display) {
    std::fprintf(stderr, "window_pixels: no display\n");
    return 2;
  }
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows come and go
  Window window = 0;
  Image image;
  while (Clock::now() < end) {
    if (!window)
      window = find_named(display, DefaultRootWindow(display), title);
    if (window && read_window(display, window, image) && any_visible(image)) {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
      std::printf("first_frame_ms=%lld window=0x%lx\n", static_cast<long long>(ms.count()), window);
      XCloseDisplay(display);
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(window ? 2 : 5));
  }
  std::fprintf(stderr, "window_pixels: no frame of \"%s\" within %.0f s\n", title.c_str(), seconds);
  XCloseDisplay(display);
  return 1;
}

// --- files -------------------------------------------------------------------

bool write_pam(const std::string& path, const Image& image) {
  std::ofstream out(path, std::ios::binary);
  out << "P7\nWIDTH " << image.width << "\nHEIGHT " << image.height
      << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  out.write(reinterpret_cast<const char*>(image.rgba.data()),
            static_cast<std::streamsize>(image.rgba.size()));
  return static_cast<bool>(out);
}

bool read_pam(const std::string& path, Image& image) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line) && line != "ENDHDR") {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    if (key == "WIDTH")
      fields >> image.width;
    else if (key == "HEIGHT")
      fields >> image.height;
  }
  image.rgba.assign(std::istreambuf_iterator<char>(in), {});
  return image.width > 0 && image.height > 0 &&
         image.rgba.size() == static_cast<std::size_t>(image.width) * image.height * 4;
}

int grab(const std::string& window_text, const std::string& path) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "window_pixels: no display\n");
    return 2;
  }
  Image image;
  const Window window = std::stoul(window_text, nullptr, 0);
  const bool ok = read_window(display, window, image) && write_pam(path, image);
  XCloseDisplay(display);
  if (!ok)
    std::fprintf(stderr, "window_pixels: cannot read window %s\n", window_text.c_str());
  return ok ? 0 : 1;
}

// --- Comparison ----------------------------------------------------------------
// Frames of what the window showed against frames of a fresh render. Idle
// loops keep the pet moving by up to a few pixels, so a pixel counts as
// matched when some frame of the other side has content within kReachPx.
//   stray:    pixels the window showed where no fresh frame has content
//             nearby (copies, smears, leftovers of a move), in the shown
//             frame with the fewest;
//   missing:  the reverse (content the window failed to show);
//   mass:     relative difference of the summed alpha (see-through parts
//             that piled up: a ghost turned opaque, thickened outlines);
//   dark:     relative difference of the dark opaque pixels (outlines, halos);
//   alpha_p99: the 99th percentile alpha of what the window showed;
//   solid:    the fewest and the most solid pixels in a shown frame;
//   box:      the bounding box of the window's content.
// For mass and dark the closest pair of frames counts.

constexpr int kReachPx = 3;
constexpr int kContentAlpha = 64;
constexpr int kNearAlpha = 16;

std::vector<uint8_t> content_mask(const std::vector<Image>& frames, int min_alpha) {
  const Image& first = frames.front();
  std::vector<uint8_t> mask(static_cast<std::size_t>(first.width) * first.height, 0);
  for (const Image& frame : frames) {
    for (std::size_t i = 0; i < mask.size(); ++i)
      mask[i] |= frame.rgba[i * 4 + 3] >= min_alpha;
  }
  return mask;
}

// Square dilation by `reach`, done as two one-dimensional passes.
std::vector<uint8_t> dilate(const std::vector<uint8_t>& mask, int width, int height, int reach) {
  std::vector<uint8_t> rows(mask.size(), 0), out(mask.size(), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!mask[static_cast<std::size_t>(y) * width + x])
        continue;
      for (int dx = std::max(0, x - reach); dx <= std::min(width - 1, x + reach); ++dx)
        rows[static_cast<std::size_t>(y) * width + dx] = 1;
    }
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!rows[static_cast<std::size_t>(y) * width + x])
        continue;
      for (int dy = std::max(0, y - reach); dy <= std::min(height - 1, y + reach); ++dy)
        out[static_cast<std::size_t>(dy) * width + x] = 1;
    }
  }
  return out;
}

// The fewest content pixels of any one frame that lie away from `near`.
long fewest_outside(const std::vector<Image>& frames, const std::vector<uint8_t>& near) {
  long fewest = -1;
  for (const Image& frame : frames) {
    long n = 0;
    for (std::size_t i = 0; i < near.size(); ++i)
      n += frame.rgba[i * 4 + 3] >= kContentAlpha && !near[i];
    fewest = fewest < 0 ? n : std::min(fewest, n);
  }
  return fewest;
}

struct Tally {
  double alpha_sum = 0;
  long dark = 0;
};

Tally tally(const Image& frame) {
  Tally t;
  for (std::size_t i = 0; i < frame.rgba.size(); i += 4) {
    const int a = frame.rgba[i + 3];
    t.alpha_sum += a;
    if (a >= 128) {
      const int brightest = std::max({frame.rgba[i], frame.rgba[i + 1], frame.rgba[i + 2]});
      t.dark += brightest * 255 < 80 * a;
    }
  }
  return t;
}

double closest_ratio(const std::vector<double>& shown, const std::vector<double>& fresh) {
  double best = 1e9;
  for (double s : shown) {
    for (double f : fresh) {
      double r = f > 0 ? s / f - 1 : (s > 0 ? 1e9 : 0);
      if (std::abs(r) < std::abs(best))
        best = r;
    }
  }
  return best;
}

int compare(const std::vector<std::string>& shown_paths,
            const std::vector<std::string>& fresh_paths) {
  std::vector<Image> shown(shown_paths.size()), fresh(fresh_paths.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (!read_pam(shown_paths[i], shown[i])) {
      std::fprintf(stderr, "window_pixels: cannot read %s\n", shown_paths[i].c_str());
      return 2;
    }
  }
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    if (!read_pam(fresh_paths[i], fresh[i])) {
      std::fprintf(stderr, "window_pixels: cannot read %s\n", fresh_paths[i].c_str());
      return 2;
    }
  }
  const int width = shown[0].width, height = shown[0].height;
  for (const auto* frames : {&shown, &fresh}) {
    for (const Image& f : *frames) {
      if (f.width != width || f.height != height) {
        std::printf("{\"error\": \"frames of different sizes\"}\n");
        return 1;
      }
    }
  }
  const auto near_fresh = dilate(content_mask(fresh, kNearAlpha), width, height, kReachPx);
  const auto near_shown = dilate(content_mask(shown, kNearAlpha), width, height, kReachPx);
  const long stray = fewest_outside(shown, near_fresh);
  const long missing = fewest_outside(fresh, near_shown);

  std::vector<double> shown_mass, fresh_mass, shown_dark, fresh_dark;
  for (const Image& f : shown) {
    Tally t = tally(f);
    shown_mass.push_back(t.alpha_sum);
    shown_dark.push_back(static_cast<double>(t.dark));
  }
  for (const Image& f : fresh) {
    Tally t = tally(f);
    fresh_mass.push_back(t.alpha_sum);
    fresh_dark.push_back(static_cast<double>(t.dark));
  }

  std::vector<int> alphas;
  int x0 = width, y0 = height, x1 = -1, y1 = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int a = shown[0].at(x, y)[3];
      if (a < kNearAlpha)
        continue;
      alphas.push_back(a);
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  }
  int p99 = 0;
  if (!alphas.empty()) {
    std::size_t k = alphas.size() * 99 / 100;
    std::nth_element(alphas.begin(), alphas.begin() + static_cast<long>(k), alphas.end());
    p99 = alphas[k];
  }
  long solid_min = -1, solid_max = 0;
  for (const Image& f : shown) {
    long n = 0;
    for (std::size_t i = 3; i < f.rgba.size(); i += 4)
      n += f.rgba[i] >= kContentAlpha;
    solid_min = solid_min < 0 ? n : std::min(solid_min, n);
    solid_max = std::max(solid_max, n);
  }
  std::printf(
      "{\"stray\": %ld, \"missing\": %ld, \"mass\": %.4f, \"dark\": %.4f, \"alpha_p99\": %d, "
      "\"solid\": [%ld, %ld], \"content_px\": %zu, \"box\": [%d, %d, %d, %d]}\n",
      stray, missing, closest_ratio(shown_mass, fresh_mass), closest_ratio(shown_dark, fresh_dark),
      p99, solid_min, solid_max, alphas.size(), x0, y0, x1 + 1, y1 + 1);
  return 0;
}

int solid(int size, double opacity, const std::vector<std::string>& pictures) {
  cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(canvas);
  for (const std::string& path : pictures) {
    cairo_surface_t* picture = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "window_pixels: cannot read %s\n", path.c_str());
      return 2;
    }
    cairo_save(cr);
    cairo_scale(cr, static_cast<double>(size) / cairo_image_surface_get_width(picture),
                static_cast<double>(size) / cairo_image_surface_get_height(picture));
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(picture);
  }
  cairo_destroy(cr);
  cairo_surface_flush(canvas);
  long n = 0;
  const int stride = cairo_image_surface_get_stride(canvas);
  const uint8_t* data = cairo_image_surface_get_data(canvas);
  for (int y = 0; y < size; ++y) {
    const auto* row =
        reinterpret_cast<const uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < size; ++x)
      n += static_cast<int>(row[x] >> 24) * opacity >= kContentAlpha;
  }
  cairo_surface_destroy(canvas);
  std::printf("solid_px=%ld\n", n);
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: window_pixels first-frame TITLE SECONDS\n"
               "       window_pixels grab WINDOW FILE\n"
               "       window_pixels compare SHOWN.pam... -- FRESH.pam...\n"
               "       window_pixels solid SIZE OPACITY PNG...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "first-frame")
    return first_frame(args[1], std::stod(args[2]));
  if (args.size() == 3 && args[0] == "grab")
    return grab(args[1], args[2]);
  if (args.size() >= 4 && args[0] == "solid")
    return solid(std::stoi(args[1]), std::stod(args[2]), {args.begin() + 3, args.end()});
  if (args.size() >= 4 && args[0] == "compare") {
    auto split = std::find(args.begin() + 1, args.end(), "--");
    std::vector<std::string> shown(args.begin() + 1, split);
    std::vector<std::string> fresh(split == args.end() ? split : split + 1, args.end());
    if (shown.empty() || fresh.empty())
      return usage();
    return compare(shown, fresh);
  }
  return usage();
}
