// What the page bridge must hold for any message a page sends, as one check
// that the fuzz target and the corpus replay share: routing it as the
// program's own page in the overlay window returns (no crash, no exception),
// a refusal begins with "invalid bridge message" (that window may send every
// kind), and what a routed message carries (an event's payload, a call's
// arguments) can be written back to the pages.
//
//   std::string fault = bridge_message_fault(text);  // empty: all held
#pragma once

#include <string>
#include <string_view>

namespace vesk::testing {

std::string bridge_message_fault(std::string_view text);

}  // namespace vesk::testing
