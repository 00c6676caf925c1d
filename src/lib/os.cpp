#include "os.h"

namespace vesk {

DiagLogFn diag_log_for(const Shell& app, const Os& os) {
  return [&app, &os](std::string_view line) {
    if (os.write_diag_log)
      os.write_diag_log(&app, line);
  };
}

}  // namespace vesk
