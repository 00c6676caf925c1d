#include "lib/base/thread_role.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace vesk {
namespace {

std::atomic<std::thread::id>& holder_of(ThreadRole role) {
  static std::atomic<std::thread::id> main_thread;
  static std::atomic<std::thread::id> in_order_thread;
  return role == ThreadRole::Main ? main_thread : in_order_thread;
}

const char* name_of(ThreadRole role) {
  return role == ThreadRole::Main ? "the main thread" : "the in-order thread";
}

}  // namespace

ThreadRoleClaim::ThreadRoleClaim(ThreadRole role) : m_role(role) {
  holder_of(role).store(std::this_thread::get_id());
}

ThreadRoleClaim::~ThreadRoleClaim() {
  std::thread::id mine = std::this_thread::get_id();
  holder_of(m_role).compare_exchange_strong(mine, std::thread::id{});
}

bool off_thread(ThreadRole role) {
  std::thread::id holder = holder_of(role).load();
  return holder != std::thread::id{} && holder != std::this_thread::get_id();
}

void require_thread(ThreadRole role, std::string_view what) {
  if (!off_thread(role))
    return;
  std::fprintf(stderr, "%.*s must run on %s\n", static_cast<int>(what.size()), what.data(),
               name_of(role));
  std::abort();
}

}  // namespace vesk
