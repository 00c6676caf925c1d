// window_pixels: what a window holds, read from its own pixels (ARGB of a
// 32-bit window, as the compositing manager gets them).
//
//   window_pixels first-frame TITLE SECONDS
//       waits for a shown window named TITLE and for its first pixel that is
//       not fully see-through; prints "first_frame_ms=N window=0xID", the
//       time counted from the probe's own start.
//   window_pixels start-frames TITLE SECONDS
//       waits for a shown window named TITLE and reads every frame it can for
//       SECONDS from then on; prints one JSON line with the most visible
//       pixels (alpha above 0) any frame held, when, and the window's size.
//   window_pixels grab WINDOW FILE
//       writes the window's pixels to FILE (PAM, RGB_ALPHA, premultiplied).
//   window_pixels content FILE MIN_ALPHA PET_BOX [BOX...]
//       reads a grabbed frame against the boxes of what the page shows
//       (x0,y0,x1,y1 in window pixels, the pet's first) and prints one JSON
//       line (see Content against the page's boxes).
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

// Every frame from a window's first showing on, as fast as it can read it: no
// frame is to show more than its page's content (a white or grey block while
// the program starts, say).
int start_frames(const std::string& title, double seconds) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "window_pixels: no display\n");
    return 2;
  }
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows come and go
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  Window window = 0;
  while (!window && Clock::now() < deadline) {
    window = find_named(display, DefaultRootWindow(display), title);
    if (!window)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!window) {
    std::fprintf(stderr, "window_pixels: no window \"%s\" within %.0f s\n", title.c_str(), seconds);
    XCloseDisplay(display);
    return 1;
  }
  const auto shown = Clock::now();
  const auto end = shown + std::chrono::duration<double>(seconds);
  long frames = 0, most = 0, most_at_ms = 0;
  int most_width = 0, most_height = 0;
  Image image;
  while (Clock::now() < end) {
    if (!read_window(display, window, image))
      continue;
    ++frames;
    long visible = 0;
    for (std::size_t i = 3; i < image.rgba.size(); i += 4)
      visible += image.rgba[i] != 0;
    if (visible > most) {
      most = visible;
      most_width = image.width;
      most_height = image.height;
      most_at_ms = static_cast<long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - shown).count());
    }
  }
  std::printf("{\"frames\": %ld, \"most_visible_px\": %ld, \"at_ms\": %ld, \"window\": [%d, %d]}\n",
              frames, most, most_at_ms, most_width, most_height);
  XCloseDisplay(display);
  return 0;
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

// --- Content against the page's boxes -------------------------------------------
// What a frame holds against the boxes of the elements the page shows at that
// moment (window pixels, x0,y0,x1,y1 with x1 and y1 past the edge; the first
// box is the pet's):
//   stray:         pixels of at least MIN_ALPHA outside every box: whatever the
//                  window still shows of content that has gone or moved;
//   stray_box:     their bounding box, or null;
//   pet_solid:     solid pixels inside the pet's box (see kContentAlpha);
//   pet_alpha_p99: the 99th percentile alpha of the visible pixels there.

constexpr int kContentAlpha = 64;
constexpr int kVisibleAlpha = 16;

struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

bool parse_box(const std::string& text, Box& box) {
  return std::sscanf(text.c_str(), "%d,%d,%d,%d", &box.x0, &box.y0, &box.x1, &box.y1) == 4;
}

int content(const std::string& path, int min_alpha, const std::vector<std::string>& box_texts) {
  Image frame;
  if (!read_pam(path, frame)) {
    std::fprintf(stderr, "window_pixels: cannot read %s\n", path.c_str());
    return 2;
  }
  std::vector<Box> boxes(box_texts.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (!parse_box(box_texts[i], boxes[i])) {
      std::fprintf(stderr, "window_pixels: not a box: %s\n", box_texts[i].c_str());
      return 2;
    }
  }
  const Box& pet = boxes.front();
  long stray = 0, pet_solid = 0;
  int x0 = frame.width, y0 = frame.height, x1 = -1, y1 = -1;
  std::vector<int> pet_alphas;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const int a = frame.at(x, y)[3];
      if (a < std::min(min_alpha, kVisibleAlpha))
        continue;
      if (pet.holds(x, y)) {
        pet_solid += a >= kContentAlpha;
        if (a >= kVisibleAlpha)
          pet_alphas.push_back(a);
      }
      if (a < min_alpha ||
          std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) { return b.holds(x, y); }))
        continue;
      ++stray;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  }
  int p99 = 0;
  if (!pet_alphas.empty()) {
    const std::size_t k = pet_alphas.size() * 99 / 100;
    std::nth_element(pet_alphas.begin(), pet_alphas.begin() + static_cast<long>(k),
                     pet_alphas.end());
    p99 = pet_alphas[k];
  }
  std::string stray_box = "null";
  if (stray > 0)
    stray_box = "[" + std::to_string(x0) + ", " + std::to_string(y0) + ", " +
                std::to_string(x1 + 1) + ", " + std::to_string(y1 + 1) + "]";
  std::printf("{\"stray\": %ld, \"stray_box\": %s, \"pet_solid\": %ld, \"pet_alpha_p99\": %d}\n",
              stray, stray_box.c_str(), pet_solid, p99);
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
               "       window_pixels start-frames TITLE SECONDS\n"
               "       window_pixels grab WINDOW FILE\n"
               "       window_pixels content FILE MIN_ALPHA PET_BOX [BOX...]\n"
               "       window_pixels solid SIZE OPACITY PNG...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "first-frame")
    return first_frame(args[1], std::stod(args[2]));
  if (args.size() == 3 && args[0] == "start-frames")
    return start_frames(args[1], std::stod(args[2]));
  if (args.size() == 3 && args[0] == "grab")
    return grab(args[1], args[2]);
  if (args.size() >= 4 && args[0] == "solid")
    return solid(std::stoi(args[1]), std::stod(args[2]), {args.begin() + 3, args.end()});
  if (args.size() >= 4 && args[0] == "content")
    return content(args[1], std::stoi(args[2]), {args.begin() + 3, args.end()});
  return usage();
}
