// CredentialStore on Linux: one Secret Service item (libsecret) whose
// attribute "target" is `VeskLumoLumo/RunAuth`, in the default collection.
// When no Secret Service is on the bus, writes fail with libsecret's text;
// when one is there but does not answer (a hung keyring daemon), a write or
// delete asks again until it does, so the calls can take as long as the
// service takes (QueuedCredentialStore keeps them off the main loop).
//
//   SecretServiceCredentialStore credentials;
//   auto written = credentials.write(R"({"runId":"r1"})");
//
// Thread rules: any thread (libsecret's synchronous calls run their own
// loop); never on the main loop.
#pragma once

#include "lib/runtime/credential_store.h"

namespace vesk {

class SecretServiceCredentialStore : public CredentialStore {
 public:
  std::optional<std::string> read() override;
  Result<void> write(std::string_view blob) override;
  void remove() override;
};

}  // namespace vesk
