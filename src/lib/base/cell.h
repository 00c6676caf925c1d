// Cell<T>: one value shared between commands and threads, guarded by its own
// mutex. A cell becomes unusable for good when an operation throws while it
// holds the lock; from then on writers skip and readers get nothing, so they
// fall back to their defaults.
//
//   auto dragging = make_cell(false);
//   dragging->set(true);                         // any thread
//   bool now = dragging->get().value_or(false);  // fallback when unusable
//
// Thread rules: any thread. Keep the work inside `with` to a copy, a store or
// a flip; never call out to other threads, wait, touch a file or take another
// cell's lock there. Debug builds count the locks each thread holds, and the
// places that wait end the process when one is held (held_cell_locks.h).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "lib/base/held_cell_locks.h"

namespace vesk {

template <class T>
class Cell {
 public:
  explicit Cell(T value) : m_value(std::move(value)) {}
  Cell(const Cell&) = delete;
  Cell& operator=(const Cell&) = delete;

  // Runs `fn(value&)` under the lock. Returns false (void functions) or
  // nothing (value-returning functions) when the cell is unusable. An
  // exception escaping `fn` makes the cell unusable and is passed on.
  template <class Fn>
  auto with(Fn&& fn) {
    using R = std::invoke_result_t<Fn, T&>;
    std::lock_guard lock(m_mutex);
    [[maybe_unused]] std::conditional_t<kCheckCellLocks, CellLockHeld, NotCounted> counted;
    if constexpr (std::is_void_v<R>) {
      if (!m_usable)
        return false;
      run_guarded([&] { fn(m_value); });
      return true;
    } else {
      if (!m_usable)
        return std::optional<R>{};
      std::optional<R> out;
      run_guarded([&] { out.emplace(fn(m_value)); });
      return out;
    }
  }

  std::optional<T> get() const {
    std::lock_guard lock(m_mutex);
    if (!m_usable)
      return std::nullopt;
    return m_value;
  }

  // Returns false when the write was skipped because the cell is unusable.
  bool set(T value) {
    return with([&](T& v) { v = std::move(value); });
  }

  bool usable() const {
    std::lock_guard lock(m_mutex);
    return m_usable;
  }

 private:
  struct NotCounted {};

  template <class Body>
  void run_guarded(Body&& body) {
    try {
      body();
    } catch (...) {
      m_usable = false;
      throw;
    }
  }

  mutable std::mutex m_mutex;
  T m_value;
  bool m_usable = true;
};

template <class T>
using SharedCell = std::shared_ptr<Cell<T>>;

template <class T>
SharedCell<T> make_cell(T value) {
  return std::make_shared<Cell<T>>(std::move(value));
}

}  // namespace vesk
