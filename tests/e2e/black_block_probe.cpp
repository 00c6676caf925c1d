// black_block_probe: watches an area of the screen for a black block, which
// is what a see-through window shows where no compositing manager blends it
// and its shape does not cut it away. From "ready" on it reads the area as
// often as it can, until it is ended (SIGTERM or SIGINT); it prints one line
// per frame and then the summary:
//
//   black_block_probe 0 44 1920 1000
//   ready
//   frame 412 5320 1920
//   ...
//   summary {"frames":812,"block_frames":9,"first_block_ms":398,...}
//
// (frame: milliseconds since ready, black pixels, the widest run of black
// pixels in one row). A frame holds a block when one of its rows has a black
// run of kBlockRunPx or more. Thread rules: single-threaded.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

namespace {

// The overlay's least width; the darkest thing its page draws, a speech
// bubble, is at most 230 of the page's pixels wide.
constexpr int kBlockRunPx = 320;
// Red, green and blue together below this count as black.
constexpr int kBlackSum = 30;
constexpr std::chrono::milliseconds kFramePause{5};

volatile std::sig_atomic_t g_stop = 0;

void on_stop(int) {
  g_stop = 1;
}

struct FrameCount {
  long black_px = 0;
  int widest_run_px = 0;
};

// Red, green and blue of one pixel from 0 to 255 each, summed.
int channel_sum(const XImage* image, int x, int y) {
  const unsigned long p = XGetPixel(const_cast<XImage*>(image), x, y);
  int sum = 0;
  for (unsigned long mask : {image->red_mask, image->green_mask, image->blue_mask}) {
    if (mask == 0)
      continue;
    unsigned long value = p & mask;
    while ((mask & 1) == 0) {
      mask >>= 1;
      value >>= 1;
    }
    sum += static_cast<int>(value * 255 / mask);
  }
  return sum;
}

// The X server's usual 24-bit layout, read directly; any other through Xlib.
bool is_xrgb32(const XImage* image) {
  return image->bits_per_pixel == 32 && image->red_mask == 0xff0000 &&
         image->green_mask == 0xff00 && image->blue_mask == 0xff;
}

FrameCount count_black(const XImage* image) {
  FrameCount count;
  const bool direct = is_xrgb32(image);
  for (int y = 0; y < image->height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(
        image->data +
        static_cast<std::size_t>(y) * static_cast<std::size_t>(image->bytes_per_line));
    int run = 0;
    for (int x = 0; x < image->width; ++x) {
      const int sum =
          direct
              ? static_cast<int>(((row[x] >> 16) & 0xff) + ((row[x] >> 8) & 0xff) + (row[x] & 0xff))
              : channel_sum(image, x, y);
      if (sum < kBlackSum) {
        ++count.black_px;
        ++run;
        if (run > count.widest_run_px)
          count.widest_run_px = run;
      } else {
        run = 0;
      }
    }
  }
  return count;
}

// Reads the area through shared memory where the X server offers it (a copy
// of a whole monitor over the socket takes long on a busy machine), else
// through the socket.
class AreaReader {
 public:
  AreaReader(Display* display, int x, int y, unsigned width, unsigned height)
      : m_display(display), m_x(x), m_y(y), m_width(width), m_height(height) {
    if (!XShmQueryExtension(display))
      return;
    const int screen = DefaultScreen(display);
    m_image =
        XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                        ZPixmap, nullptr, &m_segment, width, height);
    if (!m_image)
      return;
    m_segment.shmid =
        shmget(IPC_PRIVATE, static_cast<std::size_t>(m_image->bytes_per_line) * m_image->height,
               IPC_CREAT | 0600);
    if (m_segment.shmid < 0) {
      XDestroyImage(m_image);
      m_image = nullptr;
      return;
    }
    m_segment.shmaddr = m_image->data = static_cast<char*>(shmat(m_segment.shmid, nullptr, 0));
    m_segment.readOnly = False;
    XShmAttach(display, &m_segment);
    XSync(display, False);
    // Gone once both sides have let go of it.
    shmctl(m_segment.shmid, IPC_RMID, nullptr);
  }
  ~AreaReader() {
    if (m_copy)
      XDestroyImage(m_copy);
    if (!m_image)
      return;
    XShmDetach(m_display, &m_segment);
    // The pixels are the shared segment's, not Xlib's to free.
    m_image->data = nullptr;
    XDestroyImage(m_image);
    shmdt(m_segment.shmaddr);
  }
  AreaReader(const AreaReader&) = delete;
  AreaReader& operator=(const AreaReader&) = delete;

  // The area now; null when it cannot be read. Valid until the next read.
  const XImage* read() {
    const Window root = DefaultRootWindow(m_display);
    if (m_image)
      return XShmGetImage(m_display, root, m_image, m_x, m_y, AllPlanes) ? m_image : nullptr;
    if (m_copy)
      XDestroyImage(m_copy);
    m_copy = XGetImage(m_display, root, m_x, m_y, m_width, m_height, AllPlanes, ZPixmap);
    return m_copy;
  }

 private:
  Display* m_display;
  int m_x, m_y;
  unsigned m_width, m_height;
  XShmSegmentInfo m_segment{};
  XImage* m_image = nullptr;
  XImage* m_copy = nullptr;
};

struct Summary {
  long frames = 0;
  long block_frames = 0;
  long long first_block_ms = -1;
  long long last_block_ms = -1;
  FrameCount most;
  long long most_black_at_ms = -1;

  void add(const FrameCount& count, long long at_ms) {
    ++frames;
    if (count.widest_run_px >= kBlockRunPx) {
      ++block_frames;
      if (first_block_ms < 0)
        first_block_ms = at_ms;
      last_block_ms = at_ms;
    }
    if (count.black_px > most.black_px) {
      most.black_px = count.black_px;
      most_black_at_ms = at_ms;
    }
    if (count.widest_run_px > most.widest_run_px)
      most.widest_run_px = count.widest_run_px;
  }
};

// Reads frames until the probe is ended; false when the area cannot be read.
bool watch(AreaReader& reader, Summary& summary) {
  std::printf("ready\n");
  std::fflush(stdout);
  const auto ready = std::chrono::steady_clock::now();
  while (!g_stop) {
    const XImage* image = reader.read();
    if (!image) {
      std::fprintf(stderr, "black_block_probe: cannot read the area\n");
      return false;
    }
    const long long at_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - ready)
                                .count();
    const FrameCount count = count_black(image);
    summary.add(count, at_ms);
    std::printf("frame %lld %ld %d\n", at_ms, count.black_px, count.widest_run_px);
    // Leaves the machine's cores to the program watched; a window that
    // shows at all stands for far longer than this.
    std::this_thread::sleep_for(kFramePause);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: black_block_probe X Y WIDTH HEIGHT\n");
    return 2;
  }
  const int x = std::stoi(argv[1]);
  const int y = std::stoi(argv[2]);
  const auto width = static_cast<unsigned>(std::stoi(argv[3]));
  const auto height = static_cast<unsigned>(std::stoi(argv[4]));
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "black_block_probe: no display\n");
    return 2;
  }
  std::signal(SIGTERM, on_stop);
  std::signal(SIGINT, on_stop);
  Summary summary;
  bool watched = false;
  {
    AreaReader reader(display, x, y, width, height);
    watched = watch(reader, summary);
  }
  XCloseDisplay(display);
  if (!watched)
    return 2;
  std::printf(
      "summary {\"frames\":%ld,\"block_frames\":%ld,\"first_block_ms\":%lld,"
      "\"last_block_ms\":%lld,\"most_black_px\":%ld,\"most_black_at_ms\":%lld,"
      "\"widest_run_px\":%d,\"area_px\":%ld}\n",
      summary.frames, summary.block_frames, summary.first_block_ms, summary.last_block_ms,
      summary.most.black_px, summary.most_black_at_ms, summary.most.widest_run_px,
      static_cast<long>(width) * static_cast<long>(height));
  std::fflush(stdout);
  return 0;
}
