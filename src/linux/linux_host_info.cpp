#include "linux/linux_host_info.h"

#include <unistd.h>

#include <array>
#include <cstdlib>

#include "lib/base/utf8_text.h"

namespace vesk {

std::optional<std::string> LinuxHostInfo::computer_name() const {
  if (const char* name = std::getenv("COMPUTERNAME"); name != nullptr) {
    std::string text(name);
    if (!is_valid_utf8(text))
      return std::nullopt;
    return text;
  }
  std::array<char, 256> buffer{};
  if (::gethostname(buffer.data(), buffer.size() - 1) != 0)
    return std::nullopt;
  std::string host(buffer.data());
  if (!is_valid_utf8(host))
    return std::nullopt;
  return host;
}

std::optional<std::filesystem::path> LinuxHostInfo::log_share_root() const {
  const char* share = std::getenv("VESK_LOG_SHARE");
  if (share == nullptr || *share == '\0')
    return std::nullopt;
  return std::filesystem::path(share);
}

}  // namespace vesk
