// Held-back memory: what the game server maps at start and leaves untouched
// for the moments the system has no memory left. It meets such a moment in
// two ways, both when malloc has failed:
//
// - Requests draw on it. A request's work cannot always take a failed
//   allocation as an exception: the JSON library's destructors ask for
//   memory (to take a tree apart), and a destructor that gets none ends the
//   process. So a thread that runs a request (inside a HeldBackDraw) is
//   served from here whatever malloc cannot serve, and the request runs to
//   its end and is answered. This part is sized for every request that may
//   run at once (kHeldBackPerRequestBytes each, more than
//   bench_server_request_memory measures one request to hold), and a
//   request is only started while its free part can still carry it beside
//   those running (held_back_carries), so requests that keep coming while
//   memory is short cannot use it up.
// - Spare blocks are given back to the system, one at a time, so that
//   malloc finds room again for everything else (reading connections, the
//   database's own memory); what a burst leaves in the C library's caches
//   would otherwise keep a server at its limit refusing every request after
//   the burst. They are mapped again once no allocation has failed for
//   kCalmBeforeTakingBackMs.
//
// Other threads than a request's (reading and writing connections,
// background work) meet std::bad_alloc once both are used up, and let go
// of what they were doing.
//
//   hold_back_memory(66 * kHeldBackPerRequestBytes);       // at start
//   { HeldBackDraw draw; answer(request); }                // a request's work
//   if (void* p = draw_held_back(size)) ...                // operator new, malloc failed
//
// Any thread; the free lists are guarded by one mutex, held for one block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk::game {

// What one request may draw on at most.
inline constexpr size_t kHeldBackPerRequestBytes = 1280 * 1024;
// Spare blocks of 4 MiB, beside what requests draw on.
inline constexpr size_t kSpareBlocks = 2;
inline constexpr int64_t kCalmBeforeTakingBackMs = 10000;

// Maps `bytes` for requests to draw on (rounded up to whole 4 MiB blocks)
// and the spare blocks, once; false when the system has not that much.
// Call before serving.
bool hold_back_memory(size_t bytes);

// While one lives, allocations of this thread that malloc cannot serve may
// be served from the held-back memory. Nests.
class HeldBackDraw {
 public:
  HeldBackDraw() noexcept;
  ~HeldBackDraw();
  HeldBackDraw(const HeldBackDraw&) = delete;
  HeldBackDraw& operator=(const HeldBackDraw&) = delete;
};

// Whether the calling thread is inside a HeldBackDraw.
bool may_draw_held_back() noexcept;

// A block of at least `bytes` from the held-back memory, aligned for any
// type; nullptr when none is left that large (or none is held back).
void* draw_held_back(size_t bytes) noexcept;

// Whether the pointer came from draw_held_back.
bool is_held_back(const void* pointer) noexcept;

// Gives a block from draw_held_back back.
void return_held_back(void* pointer) noexcept;

// What of the held-back memory requests draw on is not drawn on.
size_t held_back_free_bytes() noexcept;

// Whether the free part holds kHeldBackPerRequestBytes for each of
// `requests`; always true when nothing is held back.
bool held_back_carries(size_t requests) noexcept;

// Memory ran out: gives one spare block back to the system; false when
// none was left.
bool give_back_spare_block() noexcept;

// Maps the spare blocks given back again, once no memory has run out for
// kCalmBeforeTakingBackMs and the system has them.
void take_back_spare_blocks() noexcept;

// Whether memory ran out (give_back_spare_block) since the shortage a
// caller last acted on, `seen_ms` (0 at first), which then moves on to it.
// Each caller keeps its own; checking costs one atomic load.
bool memory_ran_out_since(int64_t& seen_ms) noexcept;

}  // namespace vesk::game
