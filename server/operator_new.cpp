// The game server program's operator new and delete: malloc's memory; where
// malloc has none left, a spare block of the held-back memory given back to
// the system, then the held-back memory itself for a thread that runs a
// request (held_back_memory.h); when both are used up, std::bad_alloc.
// Part of the server program only, not of its library.
//
// Any thread.
#include <cstddef>
#include <cstdlib>
#include <new>

#include "held_back_memory.h"

void* operator new(std::size_t size) {
  using namespace vesk::game;
  const size_t asked = size == 0 ? 1 : size;
  while (true) {
    if (void* pointer = std::malloc(asked)) {
      return pointer;
    }
    if (give_back_spare_block()) {
      continue;
    }
    if (may_draw_held_back()) {
      if (void* pointer = draw_held_back(asked)) {
        return pointer;
      }
    }
    std::new_handler handler = std::get_new_handler();
    if (!handler) {
      throw std::bad_alloc();
    }
    handler();
  }
}

void operator delete(void* pointer) noexcept {
  if (vesk::game::is_held_back(pointer)) {
    vesk::game::return_held_back(pointer);
  } else {
    std::free(pointer);
  }
}

void operator delete(void* pointer, std::size_t) noexcept {
  operator delete(pointer);
}
