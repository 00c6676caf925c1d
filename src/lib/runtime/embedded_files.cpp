#include "lib/runtime/embedded_files.h"

#include <algorithm>

namespace vesk {

const EmbeddedFile* find_embedded_file(const EmbeddedFiles& files, std::string_view path) {
  auto it = std::lower_bound(files.files.begin(), files.files.end(), path,
                             [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  if (it == files.files.end() || it->path != path)
    return nullptr;
  return &*it;
}

}  // namespace vesk
