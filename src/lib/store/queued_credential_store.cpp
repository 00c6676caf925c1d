#include "lib/store/queued_credential_store.h"

#include <utility>

#include "lib/base/held_cell_locks.h"

namespace vesk {

QueuedCredentialStore::QueuedCredentialStore(CredentialStore& store,
                                             std::chrono::milliseconds answer_within, LogFn log)
    : m_store(store), m_answer_within(answer_within), m_log(std::move(log)) {
  m_thread = std::thread([this] { run(); });
}

QueuedCredentialStore::~QueuedCredentialStore() {
  debug_require_no_cell_lock("QueuedCredentialStore's end");
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

std::optional<std::string> QueuedCredentialStore::read() {
  debug_require_no_cell_lock("QueuedCredentialStore::read");
  std::unique_lock lock(m_mutex);
  if (m_waiting)
    return m_waiting->blob;
  if (m_running)
    return m_running->blob;
  uint64_t asked = ++m_reads_asked;
  m_changed.notify_all();
  if (m_changed.wait_for(lock, m_answer_within, [&] { return m_reads_done >= asked; }))
    return m_read_blob;
  lock.unlock();
  note_late();
  lock.lock();
  return m_known.value_or(std::nullopt);
}

Result<void> QueuedCredentialStore::write(std::string_view blob) {
  return change(std::string(blob));
}

void QueuedCredentialStore::remove() {
  (void)change(std::nullopt);
}

Result<void> QueuedCredentialStore::change(std::optional<std::string> blob) {
  debug_require_no_cell_lock("QueuedCredentialStore::write");
  std::unique_lock lock(m_mutex);
  uint64_t ticket = ++m_last_ticket;
  m_waiting = Change{std::move(blob), ticket};
  m_changed.notify_all();
  // A later change that replaced this one before it started answers for it.
  if (m_changed.wait_for(lock, m_answer_within, [&] { return m_finished_ticket >= ticket; }))
    return m_last_outcome;
  lock.unlock();
  note_late();
  return make_error(std::string(kCredentialStoreNoAnswer));
}

void QueuedCredentialStore::note_late() {
  {
    std::lock_guard lock(m_mutex);
    if (m_late_reported)
      return;
    m_late_reported = true;
  }
  if (m_log)
    m_log(std::string(kCredentialStoreLogPrefix) + std::string(kCredentialStoreNoAnswer));
}

void QueuedCredentialStore::run() {
  std::unique_lock lock(m_mutex);
  while (true) {
    m_changed.wait(lock,
                   [&] { return m_stopping || m_waiting || m_reads_asked > m_reads_started; });
    if (m_stopping)
      return;
    if (m_waiting) {
      // Changes go first: a read asked meanwhile is answered from them.
      m_running = std::move(m_waiting);
      m_waiting.reset();
      std::optional<std::string> blob = m_running->blob;
      lock.unlock();
      Result<void> outcome = success();
      if (blob)
        outcome = m_store.write(*blob);
      else
        m_store.remove();
      lock.lock();
      if (outcome)
        m_known = blob;
      else
        m_known.reset();
      m_last_outcome = outcome;
      m_finished_ticket = m_running->ticket;
      m_running.reset();
    } else {
      uint64_t serving = m_reads_asked;
      m_reads_started = serving;
      lock.unlock();
      std::optional<std::string> blob = m_store.read();
      lock.lock();
      m_read_blob = blob;
      m_known = std::move(blob);
      m_reads_done = serving;
    }
    m_late_reported = false;
    m_changed.notify_all();
  }
}

}  // namespace vesk
