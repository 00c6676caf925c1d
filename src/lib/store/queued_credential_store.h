// QueuedCredentialStore: the credential store as the command bodies use it,
// never waiting on the system's store longer than a set time. A thread of
// its own hands the changes to the system's store in the order they came;
// a newer change replaces one that has not started yet, so the last wish
// wins. A change the store has not answered in time stays queued and is made
// when the store answers; a read not answered in time gives what this
// process last wrote or read, and none before that. The first time the store
// keeps a caller waiting, one line goes to the log; it is written again only
// after the store has answered in between.
//
//   SecretServiceCredentialStore keyring;
//   QueuedCredentialStore credentials(keyring, std::chrono::milliseconds(1000), log_line);
//   auto written = credentials.write(auth_json);   // at most a second
//
// Thread rules: any thread. Destroy it only once the system's store has
// answered the change in progress: the destructor waits for that.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "lib/runtime/credential_store.h"

namespace vesk {

// The cause in the error of a change the store has not answered in time.
inline constexpr std::string_view kCredentialStoreNoAnswer =
    "Der Schlüsselbund antwortet nicht; die Anmeldung bleibt erhalten und wird gespeichert, "
    "sobald er antwortet";
inline constexpr std::string_view kCredentialStoreLogPrefix = "credential_store: ";

class QueuedCredentialStore : public CredentialStore {
 public:
  using LogFn = std::function<void(std::string_view line)>;

  QueuedCredentialStore(CredentialStore& store, std::chrono::milliseconds answer_within, LogFn log);
  QueuedCredentialStore(const QueuedCredentialStore&) = delete;
  QueuedCredentialStore& operator=(const QueuedCredentialStore&) = delete;
  ~QueuedCredentialStore() override;

  // A queued change answers at once with the text it will leave.
  std::optional<std::string> read() override;
  // Error kCredentialStoreNoAnswer when the store has not answered in time;
  // the change is still made when it does.
  Result<void> write(std::string_view blob) override;
  void remove() override;

 private:
  // A wished state of the entry: its blob, or none to delete it.
  struct Change {
    std::optional<std::string> blob;
    uint64_t ticket = 0;
  };

  Result<void> change(std::optional<std::string> blob);
  void run();
  void note_late();

  CredentialStore& m_store;
  std::chrono::milliseconds m_answer_within;
  LogFn m_log;

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::optional<Change> m_waiting;
  std::optional<Change> m_running;
  uint64_t m_last_ticket = 0;
  uint64_t m_finished_ticket = 0;
  Result<void> m_last_outcome = success();
  uint64_t m_reads_asked = 0;
  uint64_t m_reads_started = 0;
  uint64_t m_reads_done = 0;
  std::optional<std::string> m_read_blob;
  // What the entry holds as far as this process knows; none: not known.
  std::optional<std::optional<std::string>> m_known;
  bool m_late_reported = false;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace vesk
