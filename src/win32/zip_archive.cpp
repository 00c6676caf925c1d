#include "win32/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <string_view>

namespace vesk {
namespace {

constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr uint32_t kDirectoryEntry = 0x02014b50;
constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr size_t kEndOfDirectorySize = 22;
constexpr size_t kDirectoryEntrySize = 46;
constexpr size_t kLocalHeaderSize = 30;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;

class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
  bool has(size_t at, size_t count) const {
    return at <= m_bytes.size() && count <= m_bytes.size() - at;
  }
  uint16_t u16(size_t at) const {
    return static_cast<uint16_t>(m_bytes[at] | (m_bytes[at + 1] << 8));
  }
  uint32_t u32(size_t at) const {
    return static_cast<uint32_t>(u16(at)) | (uint32_t{u16(at + 2)} << 16);
  }
  const uint8_t* at(size_t offset) const { return m_bytes.data() + offset; }
  size_t size() const { return m_bytes.size(); }

 private:
  const std::vector<uint8_t>& m_bytes;
};

Error broken() {
  return make_error("the zip archive is damaged");
}

// A name that stays inside the folder the archive is unpacked into.
bool stays_inside(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\')
    return false;
  if (name.find(':') != std::string_view::npos || name.find('\0') != std::string_view::npos)
    return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos)
      end = name.size();
    std::string_view step = name.substr(start, end - start);
    if (step == "..")
      return false;
    start = end + 1;
  }
  return true;
}

Result<std::vector<uint8_t>> inflate_entry(const uint8_t* data, size_t size, size_t expected) {
  std::vector<uint8_t> out(expected);
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
    return make_error("the zip archive cannot be unpacked");
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  int status = inflate(&stream, Z_FINISH);
  // A stream that ends where its header says it does, and not later.
  bool whole = status == Z_STREAM_END && stream.total_out == expected;
  inflateEnd(&stream);
  if (!whole)
    return broken();
  return out;
}

}  // namespace

Result<std::vector<ZipFile>> read_zip_archive(const std::vector<uint8_t>& archive,
                                              size_t max_expanded_bytes) {
  Reader zip(archive);
  if (zip.size() < kEndOfDirectorySize)
    return broken();
  // The end record lies within the last 64 KiB and its own size.
  size_t end = zip.size() - kEndOfDirectorySize;
  size_t lowest = end > 0xFFFF ? end - 0xFFFF : 0;
  while (zip.u32(end) != kEndOfDirectory) {
    if (end == lowest)
      return broken();
    --end;
  }
  size_t count = zip.u16(end + 10);
  size_t offset = zip.u32(end + 16);

  std::vector<ZipFile> files;
  size_t expanded = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!zip.has(offset, kDirectoryEntrySize) || zip.u32(offset) != kDirectoryEntry)
      return broken();
    uint16_t method = zip.u16(offset + 10);
    size_t packed_size = zip.u32(offset + 20);
    size_t plain_size = zip.u32(offset + 24);
    size_t name_size = zip.u16(offset + 28);
    size_t extra_size = zip.u16(offset + 30);
    size_t comment_size = zip.u16(offset + 32);
    size_t local = zip.u32(offset + 42);
    if (!zip.has(offset + kDirectoryEntrySize, name_size))
      return broken();
    std::string name(reinterpret_cast<const char*>(zip.at(offset + kDirectoryEntrySize)),
                     name_size);
    offset += kDirectoryEntrySize + name_size + extra_size + comment_size;

    if (!stays_inside(name))
      return make_error("the zip archive holds an entry outside its folder: " + name);
    if (plain_size > max_expanded_bytes - std::min(expanded, max_expanded_bytes))
      return make_error("the zip archive expands to more than the package limit");
    expanded += plain_size;
    if (name.back() == '/' || name.back() == '\\')
      continue;  // a folder: made with the files inside it

    if (!zip.has(local, kLocalHeaderSize) || zip.u32(local) != kLocalHeader)
      return broken();
    size_t data = local + kLocalHeaderSize + zip.u16(local + 26) + zip.u16(local + 28);
    if (!zip.has(data, packed_size))
      return broken();
    ZipFile file{name, {}};
    if (method == kStored) {
      if (packed_size != plain_size)
        return broken();
      file.bytes.assign(zip.at(data), zip.at(data) + packed_size);
    } else if (method == kDeflated) {
      auto bytes = inflate_entry(zip.at(data), packed_size, plain_size);
      if (!bytes)
        return make_error(bytes.error());
      file.bytes = std::move(*bytes);
    } else {
      return make_error("the zip archive uses an unsupported compression method");
    }
    files.push_back(std::move(file));
  }
  return files;
}

}  // namespace vesk
