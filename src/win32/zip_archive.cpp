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

// One file of the central directory, checked against the archive but not
// yet unpacked.
struct DirectoryEntry {
  std::string name;
  uint16_t method = kStored;
  size_t packed_size = 0;
  size_t plain_size = 0;
  size_t local = 0;  // where its local header begins
  size_t data = 0;   // where its packed bytes begin
};

// Every entry of the central directory, before any is unpacked: names that
// stay inside, known methods, local headers and packed bytes within the
// archive and before the directory, no two entries sharing bytes, and the
// declared sizes together within the limit.
Result<std::vector<DirectoryEntry>> read_directory(const Reader& zip, size_t max_expanded_bytes) {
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
  size_t directory = zip.u32(end + 16);
  if (directory > end)
    return broken();

  std::vector<DirectoryEntry> entries;
  size_t expanded = 0;
  size_t offset = directory;
  for (size_t i = 0; i < count; ++i) {
    if (offset > end || end - offset < kDirectoryEntrySize || zip.u32(offset) != kDirectoryEntry)
      return broken();
    DirectoryEntry entry;
    entry.method = zip.u16(offset + 10);
    entry.packed_size = zip.u32(offset + 20);
    entry.plain_size = zip.u32(offset + 24);
    size_t name_size = zip.u16(offset + 28);
    size_t extra_size = zip.u16(offset + 30);
    size_t comment_size = zip.u16(offset + 32);
    entry.local = zip.u32(offset + 42);
    if (!zip.has(offset + kDirectoryEntrySize, name_size))
      return broken();
    entry.name.assign(reinterpret_cast<const char*>(zip.at(offset + kDirectoryEntrySize)),
                      name_size);
    offset += kDirectoryEntrySize + name_size + extra_size + comment_size;

    if (!stays_inside(entry.name))
      return make_error("the zip archive holds an entry outside its folder: " + entry.name);
    if (entry.plain_size > max_expanded_bytes - std::min(expanded, max_expanded_bytes))
      return make_error("the zip archive expands to more than the package limit");
    expanded += entry.plain_size;
    if (entry.name.back() == '/' || entry.name.back() == '\\')
      continue;  // a folder: made with the files inside it
    if (entry.method != kStored && entry.method != kDeflated)
      return make_error("the zip archive uses an unsupported compression method");
    if (entry.method == kStored && entry.packed_size != entry.plain_size)
      return broken();
    if (!zip.has(entry.local, kLocalHeaderSize) || zip.u32(entry.local) != kLocalHeader)
      return broken();
    entry.data =
        entry.local + kLocalHeaderSize + zip.u16(entry.local + 26) + zip.u16(entry.local + 28);
    if (entry.data > directory || directory - entry.data < entry.packed_size)
      return broken();
    entries.push_back(std::move(entry));
  }

  // Each file's bytes, from its local header to the end of its packed data,
  // belong to that file alone.
  std::vector<const DirectoryEntry*> by_place;
  for (const DirectoryEntry& entry : entries)
    by_place.push_back(&entry);
  std::sort(by_place.begin(), by_place.end(),
            [](const DirectoryEntry* a, const DirectoryEntry* b) { return a->local < b->local; });
  for (size_t i = 1; i < by_place.size(); ++i) {
    const DirectoryEntry& before = *by_place[i - 1];
    if (by_place[i]->local < before.data + before.packed_size)
      return make_error("the zip archive holds entries that share their bytes");
  }
  return entries;
}

}  // namespace

Result<std::vector<ZipFile>> read_zip_archive(const std::vector<uint8_t>& archive,
                                              size_t max_expanded_bytes) {
  Reader zip(archive);
  auto entries = read_directory(zip, max_expanded_bytes);
  if (!entries)
    return make_error(entries.error());
  std::vector<ZipFile> files;
  for (const DirectoryEntry& entry : *entries) {
    ZipFile file{entry.name, {}};
    if (entry.method == kStored) {
      file.bytes.assign(zip.at(entry.data), zip.at(entry.data) + entry.packed_size);
    } else {
      auto bytes = inflate_entry(zip.at(entry.data), entry.packed_size, entry.plain_size);
      if (!bytes)
        return make_error(bytes.error());
      file.bytes = std::move(*bytes);
    }
    files.push_back(std::move(file));
  }
  return files;
}

}  // namespace vesk
