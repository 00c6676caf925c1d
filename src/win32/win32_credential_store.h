// CredentialStore on Windows: the generic credential `VeskLumoLumo/RunAuth`
// of the current user (CredReadW/CredWriteW/CredDeleteW), persisted for the
// local machine, its blob the sign-in text's bytes without terminator.
//
//   Win32CredentialStore credentials;
//   auto written = credentials.write(R"({"runId":"r1"})");
//
// Thread rules: any thread.
#pragma once

#include <cstdint>
#include <string>

#include "lib/runtime/credential_store.h"

namespace vesk {

// The cause text of a failed CredWriteW for the error code GetLastError gave.
std::string credential_write_error_text(uint32_t last_error);

class Win32CredentialStore : public CredentialStore {
 public:
  std::optional<std::string> read() override;
  Result<void> write(std::string_view blob) override;
  void remove() override;
};

}  // namespace vesk
