#include "lib/obs/static_files.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "lib/obs/static_file_path.h"

namespace vesk {
namespace {

// The file with every link resolved, when that still lies below the folder
// (itself resolved); a link that leads out of the folder is refused.
std::optional<std::filesystem::path> resolved_inside(const std::filesystem::path& folder,
                                                     const std::filesystem::path& file) {
  std::error_code error;
  auto root = std::filesystem::canonical(folder, error);
  if (error)
    return std::nullopt;
  auto real = std::filesystem::canonical(file, error);
  if (error)
    return std::nullopt;
  auto [root_end, real_rest] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  if (root_end != root.end() || real_rest == real.end())
    return std::nullopt;
  return real;
}

// The regular file opened for reading, with its length; read whole when it
// fits in one piece.
std::optional<ObsAnswer> open_regular_file(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error) || error)
    return std::nullopt;
  auto in = std::make_unique<std::ifstream>(path, std::ios::binary);
  if (!*in || !in->seekg(0, std::ios::end))
    return std::nullopt;
  std::streamoff length = in->tellg();
  if (length < 0 || !in->seekg(0, std::ios::beg))
    return std::nullopt;
  ObsAnswer answer;
  if (static_cast<uint64_t>(length) > kObsPieceBytes) {
    answer.file = {std::move(in), static_cast<uint64_t>(length)};
    return answer;
  }
  answer.body.resize(static_cast<size_t>(length));
  in->read(answer.body.data(), length);
  if (in->gcount() != length)
    return std::nullopt;
  return answer;
}

}  // namespace

ObsAnswer static_file_answer(const std::filesystem::path& folder, std::string_view rest) {
  std::optional<std::filesystem::path> file = static_file_path(folder, rest);
  if (!file)
    return not_found_answer();
  std::optional<std::filesystem::path> real = resolved_inside(folder, *file);
  if (!real)
    return not_found_answer();
  std::optional<ObsAnswer> answer = open_regular_file(*real);
  if (!answer)
    return not_found_answer();
  answer->content_type = static_content_type(file->filename().string());
  return std::move(*answer);
}

}  // namespace vesk
