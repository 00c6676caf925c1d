#include "process_memory.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace vesk {
namespace {

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The parent of `pid` from /proc/<pid>/stat (the field after the command
// name, which may itself hold blanks and parentheses).
pid_t parent_of(const std::string& stat) {
  auto close = stat.rfind(')');
  if (close == std::string::npos)
    return 0;
  std::istringstream rest(stat.substr(close + 1));
  std::string state;
  pid_t parent = 0;
  rest >> state >> parent;
  return parent;
}

uint64_t pss_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  uint64_t value = 0;
  std::string unit;
  while (in >> key) {
    if (key == "Pss:") {
      in >> value;
      return value;
    }
    std::getline(in, unit);
  }
  return 0;
}

}  // namespace

std::vector<ProcessMemory> process_tree_memory(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    pid_t pid = static_cast<pid_t>(std::stol(name));
    children.emplace(parent_of(read_text(entry.path() / "stat")), pid);
  }
  std::vector<ProcessMemory> out;
  std::vector<pid_t> pending = {root};
  while (!pending.empty()) {
    pid_t pid = pending.back();
    pending.pop_back();
    std::string comm = read_text("/proc/" + std::to_string(pid) + "/comm");
    if (!comm.empty() && comm.back() == '\n')
      comm.pop_back();
    out.push_back({pid, comm, pss_kib(pid)});
    auto [first, last] = children.equal_range(pid);
    for (auto it = first; it != last; ++it)
      pending.push_back(it->second);
  }
  return out;
}

}  // namespace vesk
