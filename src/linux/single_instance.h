// One running program per user data folder. The first start locks the file
// `instance.lock` in that folder for its whole life and listens on a local
// socket whose (random) name it writes into that file; a later start for the
// same folder finds the lock taken and asks the running program through that
// socket to show its hub. Only requests from the same user are served, and a
// later start only talks to a program of the same user. Keyed to the data
// folder, so programs with separate data folders run side by side.
//
//   auto claim = claim_instance(data_dir, std::chrono::seconds(5));
//   if (claim.running_elsewhere) { print(*claim.running_elsewhere); return; }
//   if (claim.listener) claim.listener->serve([&] { open_hub_window(app, os.display); });
//
// Thread rules: `claim_instance` once, early in main; `serve` once, from any
// thread; `show_hub` runs on the listener's own thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

inline constexpr const char* kInstanceLockFileName = "instance.lock";

// Held by the running program: the lock and the listening socket.
class InstanceListener {
 public:
  InstanceListener(int lock_fd, int socket_fd) : m_lock_fd(lock_fd), m_socket_fd(socket_fd) {}
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;
  ~InstanceListener();

  // Answers requests on a thread of its own until the process ends.
  void serve(std::function<void()> show_hub);

 private:
  int m_lock_fd;
  int m_socket_fd;
};

enum class HandOver { HubShown = 1, NoAnswer };

struct InstanceClaim {
  // This start is the running program (null when the folder allows no lock:
  // the program then runs without the check).
  std::unique_ptr<InstanceListener> listener;
  // Another program holds the folder; whether it confirmed showing its hub.
  std::optional<HandOver> running_elsewhere;
};

// Creates `folder` when missing. Waits at most `answer_within` for the
// running program's answer.
InstanceClaim claim_instance(const std::filesystem::path& folder,
                             std::chrono::milliseconds answer_within);

}  // namespace vesk
