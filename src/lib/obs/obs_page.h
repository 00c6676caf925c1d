// The browser-source page: one self-contained UTF-8 HTML text (markup, styles
// and script inline) that the pages' build makes from pages/obs.html and that
// is built into the program. The server answers it at "/" and "/obs".
//
//   res.set_content(std::string(obs_page_html()), "text/html; charset=utf-8");
//
// Thread rules: a constant; any thread.
#pragma once

#include <string_view>

namespace vesk {

std::string_view obs_page_html();

}  // namespace vesk
