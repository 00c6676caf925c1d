// The C library's malloc arena of each of the game server's threads. glibc
// gives a thread its arena when it first allocates (a new one, with 64 MiB
// of address space, up to eight per core; past that it shares one); when no
// address space is left for a new arena at that moment, the thread stays
// without one and each of its allocations from then on takes a whole
// mapping of its own, many times what it asks for, and whatever such a
// thread keeps (a database connection, malloc's caches) holds that address
// space long after the moment has passed. So each thread the server starts
// takes its arena first thing, while memory is plentiful.
//
//   take_malloc_arena();     // first thing in each thread the server starts
//
// Any thread; no state of its own.
#pragma once

namespace vesk::game {

void take_malloc_arena();

}  // namespace vesk::game
