// The memory of a process tree as the kernel accounts it: the proportional
// set size (PSS) of a process and of all its descendants, from
// /proc/<pid>/smaps_rollup (what smem sums).
//
//   for (const ProcessMemory& p : process_tree_memory(getpid())) total += p.pss_kib;
//
// Any thread.
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

struct ProcessMemory {
  pid_t pid = 0;
  std::string name;
  uint64_t pss_kib = 0;
};

// `root` first, then its descendants in the order found.
std::vector<ProcessMemory> process_tree_memory(pid_t root);

}  // namespace vesk
