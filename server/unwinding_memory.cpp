// The game server's operator new and delete: the C++ runtime's, plus a
// small pool for the moments the system has no memory left. Out of memory,
// the server still needs a little to get rid of a request: a JSON value
// that is destroyed takes its tree apart through a list it allocates (when
// a request unwinds, and wherever the JSON library builds a value from a
// list in braces), and a destructor that gets no memory ends the process.
// json_release.h spares the server's own replies and bodies; the pool
// serves what is left: when malloc fails, an allocation of up to a block is
// served from the pool, while an exception unwinds from any free block,
// otherwise only while more than half of them are free, so requests that go
// on running cannot take what unwinding ones need. Part of the server
// program only, not of its library.
//
// Any thread; the pool's mutex is held for one block.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>

namespace {

constexpr size_t kBlockBytes = 1024;
constexpr size_t kBlocks = 256;

alignas(std::max_align_t) unsigned char g_pool[kBlocks][kBlockBytes];
std::mutex g_pool_mutex;
size_t g_untouched = 0;                    // blocks from here on were never handed out
std::array<uint16_t, kBlocks> g_returned;  // blocks handed out and given back
size_t g_returned_count = 0;

bool in_pool(const void* pointer) {
  const auto* byte = static_cast<const unsigned char*>(pointer);
  return byte >= &g_pool[0][0] && byte < &g_pool[0][0] + sizeof g_pool;
}

void* from_pool(size_t size) noexcept {
  if (size > kBlockBytes) {
    return nullptr;
  }
  const bool unwinding = std::uncaught_exceptions() > 0;
  std::lock_guard lock(g_pool_mutex);
  const size_t free_blocks = kBlocks - g_untouched + g_returned_count;
  if (free_blocks == 0 || (!unwinding && free_blocks <= kBlocks / 2)) {
    return nullptr;
  }
  if (g_returned_count > 0) {
    return g_pool[g_returned[--g_returned_count]];
  }
  return g_pool[g_untouched++];
}

void back_to_pool(const void* pointer) noexcept {
  const auto index =
      static_cast<size_t>(static_cast<const unsigned char*>(pointer) - &g_pool[0][0]) / kBlockBytes;
  std::lock_guard lock(g_pool_mutex);
  g_returned[g_returned_count++] = static_cast<uint16_t>(index);
}

}  // namespace

void* operator new(std::size_t size) {
  const size_t asked = size == 0 ? 1 : size;
  while (true) {
    if (void* pointer = std::malloc(asked)) {
      return pointer;
    }
    if (void* pointer = from_pool(asked)) {
      return pointer;
    }
    std::new_handler handler = std::get_new_handler();
    if (!handler) {
      throw std::bad_alloc();
    }
    handler();
  }
}

void operator delete(void* pointer) noexcept {
  if (in_pool(pointer)) {
    back_to_pool(pointer);
  } else {
    std::free(pointer);
  }
}

void operator delete(void* pointer, std::size_t) noexcept {
  operator delete(pointer);
}
