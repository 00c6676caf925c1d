// CredentialStore on Linux: one Secret Service item (libsecret) whose
// attribute "target" is `VeskLumoLumo/RunAuth`, in the default collection.
// When no Secret Service answers, writes fail with libsecret's text.
//
//   SecretServiceCredentialStore credentials;
//   auto written = credentials.write(R"({"runId":"r1"})");
//
// Thread rules: any thread (libsecret's synchronous calls run their own loop).
#pragma once

#include "credential_store.h"

namespace vesk {

class SecretServiceCredentialStore : public CredentialStore {
 public:
  std::optional<std::string> read() override;
  Result<void> write(std::string_view blob) override;
  void remove() override;
};

}  // namespace vesk
