#include "held_back_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace vesk::game {

namespace {

// A buddy allocator over whole top blocks: a block of order n is
// kSmallestBlockBytes << n bytes, split in halves as needed and joined with
// its other half again when both are free.
constexpr size_t kSmallestBlockBytes = 64;
constexpr uint32_t kTopOrder = 16;  // 4 MiB
constexpr size_t kTopBlockBytes = kSmallestBlockBytes << kTopOrder;
// Every block starts with its header; what it serves follows, aligned.
constexpr size_t kHeaderBytes = alignof(std::max_align_t);

enum class Mark : uint32_t { Drawn = 0x44524157, Free = 0x46524545 };

struct Header {
  Mark mark;
  uint32_t order;
};

struct FreeBlock {
  Header header;
  FreeBlock* previous;
  FreeBlock* next;
};

static_assert(sizeof(Header) <= kHeaderBytes);
static_assert(sizeof(FreeBlock) <= kSmallestBlockBytes);

constexpr size_t block_bytes(uint32_t order) {
  return kSmallestBlockBytes << order;
}

// Everything here is constant-initialized: operator new may ask before
// any constructor of this program has run.
std::atomic<unsigned char*> g_start{nullptr};
std::atomic<size_t> g_bytes{0};
std::atomic<size_t> g_free_bytes{0};
std::mutex g_mutex;
std::array<FreeBlock*, kTopOrder + 1> g_free{};  // one list per order, under g_mutex
thread_local int t_draws = 0;

// The spare blocks: mapped, or null while given back to the system.
std::array<std::atomic<void*>, kSpareBlocks> g_spare{};
std::atomic<int64_t> g_last_shortage_ms{0};  // steady clock

int64_t steady_ms() noexcept {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void* map_block() noexcept {
  void* block =
      mmap(nullptr, kTopBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

void push(FreeBlock* block, uint32_t order) {
  block->header = {Mark::Free, order};
  block->previous = nullptr;
  block->next = g_free[order];
  if (block->next) {
    block->next->previous = block;
  }
  g_free[order] = block;
}

void unlink(FreeBlock* block) {
  if (block->previous) {
    block->previous->next = block->next;
  } else {
    g_free[block->header.order] = block->next;
  }
  if (block->next) {
    block->next->previous = block->previous;
  }
}

}  // namespace

bool hold_back_memory(size_t bytes) {
  for (auto& slot : g_spare) {
    slot = map_block();
    if (!slot) {
      return false;
    }
  }
  const size_t top_blocks = std::max<size_t>(1, (bytes + kTopBlockBytes - 1) / kTopBlockBytes);
  const size_t mapped = top_blocks * kTopBlockBytes;
  void* start = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) {
    return false;
  }
  auto* bytes_start = static_cast<unsigned char*>(start);
  {
    std::lock_guard lock(g_mutex);
    for (size_t i = 0; i < top_blocks; ++i) {
      push(reinterpret_cast<FreeBlock*>(bytes_start + i * kTopBlockBytes), kTopOrder);
    }
  }
  g_free_bytes = mapped;
  g_bytes = mapped;
  g_start = bytes_start;
  return true;
}

HeldBackDraw::HeldBackDraw() noexcept {
  ++t_draws;
}

HeldBackDraw::~HeldBackDraw() {
  --t_draws;
}

bool may_draw_held_back() noexcept {
  return t_draws > 0;
}

void* draw_held_back(size_t bytes) noexcept {
  if (bytes > kTopBlockBytes - kHeaderBytes) {
    return nullptr;
  }
  uint32_t order = 0;
  while (block_bytes(order) < bytes + kHeaderBytes) {
    ++order;
  }
  std::lock_guard lock(g_mutex);
  uint32_t found = order;
  while (found <= kTopOrder && !g_free[found]) {
    ++found;
  }
  if (found > kTopOrder) {
    return nullptr;
  }
  FreeBlock* block = g_free[found];
  unlink(block);
  // The upper halves go back as free blocks, down to the order asked for.
  auto* start = reinterpret_cast<unsigned char*>(block);
  while (found > order) {
    --found;
    push(reinterpret_cast<FreeBlock*>(start + block_bytes(found)), found);
  }
  auto* header = reinterpret_cast<Header*>(start);
  *header = {Mark::Drawn, order};
  g_free_bytes -= block_bytes(order);
  return start + kHeaderBytes;
}

bool is_held_back(const void* pointer) noexcept {
  const auto* byte = static_cast<const unsigned char*>(pointer);
  const unsigned char* start = g_start.load(std::memory_order_relaxed);
  return start && byte >= start && byte < start + g_bytes.load(std::memory_order_relaxed);
}

void return_held_back(void* pointer) noexcept {
  unsigned char* start = g_start.load(std::memory_order_relaxed);
  auto* block = static_cast<unsigned char*>(pointer) - kHeaderBytes;
  uint32_t order = reinterpret_cast<Header*>(block)->order;
  g_free_bytes += block_bytes(order);
  std::lock_guard lock(g_mutex);
  // Joined with its other half while that is free and whole.
  while (order < kTopOrder) {
    const size_t offset = static_cast<size_t>(block - start);
    auto* other = reinterpret_cast<FreeBlock*>(start + (offset ^ block_bytes(order)));
    if (other->header.mark != Mark::Free || other->header.order != order) {
      break;
    }
    unlink(other);
    block = std::min(block, reinterpret_cast<unsigned char*>(other));
    ++order;
  }
  push(reinterpret_cast<FreeBlock*>(block), order);
}

size_t held_back_free_bytes() noexcept {
  return g_free_bytes;
}

bool held_back_carries(size_t requests) noexcept {
  return g_bytes == 0 || g_free_bytes >= requests * kHeldBackPerRequestBytes;
}

bool give_back_spare_block() noexcept {
  g_last_shortage_ms = steady_ms();
  for (auto& slot : g_spare) {
    if (void* block = slot.exchange(nullptr)) {
      munmap(block, kTopBlockBytes);
      return true;
    }
  }
  return false;
}

bool memory_ran_out_since(int64_t& seen_ms) noexcept {
  const int64_t shortage_ms = g_last_shortage_ms.load(std::memory_order_relaxed);
  if (shortage_ms == seen_ms) {
    return false;
  }
  seen_ms = shortage_ms;
  return true;
}

void take_back_spare_blocks() noexcept {
  if (steady_ms() - g_last_shortage_ms.load(std::memory_order_relaxed) < kCalmBeforeTakingBackMs) {
    return;
  }
  for (auto& slot : g_spare) {
    if (slot.load(std::memory_order_relaxed)) {
      continue;
    }
    void* block = map_block();
    if (!block) {
      return;
    }
    void* empty = nullptr;
    if (!slot.compare_exchange_strong(empty, block)) {
      munmap(block, kTopBlockBytes);  // another thread took it back first
    }
  }
}

}  // namespace vesk::game
