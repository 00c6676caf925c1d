// The Content-Type the shell sends with an embedded file, chosen by the
// extension of its request path.
//
//   content_type_for_path("/assets/main-Ab12.js")  // "text/javascript"
//
// Any thread (pure).
#pragma once

#include <string_view>

namespace vesk {

// Unknown or missing extensions give "application/octet-stream".
std::string_view content_type_for_path(std::string_view path);

}  // namespace vesk
