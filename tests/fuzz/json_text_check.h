// What the JSON text reader must hold for any input, as one check that the
// fuzz target and the corpus replay share: the reader returns (no crash, no
// exception), an error is in the program's form, and an accepted value reads
// back from both written forms as the same value.
//
//   std::string fault = json_text_fault(text);  // empty: all held
#pragma once

#include <string>
#include <string_view>

namespace vesk::testing {

std::string json_text_fault(std::string_view text);

}  // namespace vesk::testing
