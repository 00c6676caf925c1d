#include "malloc_arenas.h"

#include <cstdlib>

namespace vesk::game {

void take_malloc_arena() {
  // The thread's first allocation attaches it to its arena; through the
  // volatile pointer the compiler may not leave the pair out.
  void* volatile block = std::malloc(64);
  std::free(block);
}

}  // namespace vesk::game
