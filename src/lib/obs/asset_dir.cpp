#include "lib/obs/asset_dir.h"

#include <system_error>

namespace vesk {

std::filesystem::path resolve_asset_dir(const Shell& app, std::string_view name,
                                        const std::filesystem::path& fallback) {
  std::optional<std::filesystem::path> resources = app.resource_dir();
  if (!resources)
    return fallback;
  std::filesystem::path joined = *resources / std::filesystem::path(std::string(name));
  std::error_code error;
  if (std::filesystem::exists(joined, error) && !error)
    return joined;
  return fallback;
}

}  // namespace vesk
