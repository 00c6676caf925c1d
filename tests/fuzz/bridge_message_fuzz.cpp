// libFuzzer entry for the page bridge's messages; built and run by
// fuzz_bridge_message.sh with clang and the address and undefined-behaviour
// sanitizers. Any fault ends the run with the input saved.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "bridge_message_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault = vesk::testing::bridge_message_fault(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (!fault.empty()) {
    std::fprintf(stderr, "bridge message fault: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
