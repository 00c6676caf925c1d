// libFuzzer entry for the JSON text reader; built and run by
// fuzz_json_text.sh with clang and the address and undefined-behaviour
// sanitizers. Any fault ends the run with the input saved.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "json_text_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault =
      vesk::testing::json_text_fault(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!fault.empty()) {
    std::fprintf(stderr, "json text fault: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
