// AutostartStore: where the system keeps the per-user "start at log-on" entry
// of a program: a named value whose data is the quoted program path (the
// current user's Run key on Windows, an XDG autostart file on Linux).
//
//   if (store.has_value("VeskLumoLumo")) ...
//
// Thread rules: main thread; no state of its own between calls.
#pragma once

#include <string>
#include <string_view>

#include "lib/base/result.h"

namespace vesk {

class AutostartStore {
 public:
  virtual ~AutostartStore() = default;

  // True when an entry of that name exists, whatever it holds; any error reads
  // as false.
  virtual bool has_value(std::string_view name) = 0;
  // Writes the entry, replacing one of the same name. Error: the system's text.
  virtual Result<void> set_value(std::string_view name, std::string_view data) = 0;
  // Deletes the entry. A missing entry or a failed delete is success; the
  // error is only for a place that cannot be opened at all.
  virtual Result<void> delete_value(std::string_view name) = 0;
  // Full path of the running program file (UTF-8), or the system's error text.
  virtual Result<std::string> program_path() = 0;
};

}  // namespace vesk
