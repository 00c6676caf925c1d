#include "test_signing.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "lib/update/minisign_format.h"

namespace vesk::testing {
namespace {

constexpr const char* kMinisign = "/usr/bin/minisign";

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string base64_text(std::string_view text) {
  return encode_base64(bytes_of(text));
}

std::string text_of_base64(const std::string& base64) {
  auto bytes = decode_base64(base64);
  if (!bytes)
    throw std::runtime_error("not Base64");
  return std::string(bytes->begin(), bytes->end());
}

// The file's lines, each without its line break.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines)
    text += line + "\n";
  return text;
}

}  // namespace

std::vector<uint8_t> bytes_of(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

TestSigner make_minisign_signer(const std::filesystem::path& dir) {
  TestSigner signer;
  signer.dir = dir;
  signer.secret_key = dir / "release.key";
  const auto public_key = dir / "release.pub";
  run_host_tool({kMinisign, "-G", "-W", "-f", "-p", host_path(public_key), "-s",
                 host_path(signer.secret_key)});
  signer.public_key_base64 = base64_text(read_text(public_key));
  return signer;
}

std::string TestSigner::sign(const std::vector<uint8_t>& data, const std::string& trusted_comment,
                             SignatureForm form) const {
  const auto file = dir / "package.bin";
  const auto sig = dir / "package.bin.minisig";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
  }
  std::vector<std::string> argv = {kMinisign, "-S"};
  if (form == SignatureForm::Legacy)
    argv.push_back("-l");
  for (std::string arg :
       std::vector<std::string>{"-s", host_path(secret_key), "-m", host_path(file), "-x",
                                host_path(sig), "-t", trusted_comment})
    argv.push_back(arg);
  run_host_tool(argv);
  return base64_text(read_text(sig));
}

std::string with_trusted_comment_suffix(const std::string& signature, std::string_view suffix) {
  auto lines = lines_of(text_of_base64(signature));
  lines.at(2) += suffix;
  return base64_text(joined(lines));
}

std::string with_key_id_of(const std::string& signature, const TestSigner& owner) {
  auto lines = lines_of(text_of_base64(signature));
  auto key_line = lines_of(text_of_base64(owner.public_key_base64)).at(1);
  auto key = decode_base64(key_line).value();
  auto sig = decode_base64(lines.at(1)).value();
  std::copy(key.begin() + 2, key.begin() + 10, sig.begin() + 2);
  lines.at(1) = encode_base64(sig);
  return base64_text(joined(lines));
}

}  // namespace vesk::testing
