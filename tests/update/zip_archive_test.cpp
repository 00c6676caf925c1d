// The zip reader for zip-wrapped installers, on archives built byte by byte:
// the central directory is checked whole before anything is inflated, so
// one stream named many times, or an oversized entry behind a broken one,
// is refused without unpacking a byte.
#include "win32/zip_archive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {
namespace {

// Compression method codes as written into local and central headers: 0 keeps bytes as they are, 8
// is raw deflate.
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;

// Writes local headers with their data, then a central directory whose
// records may point anywhere.
class ZipBuilder {
 public:
  // Where a local header starts and what it declares; central records copy a Stream, so several
  // names, or a hand-made Stream, can point at any bytes.
  struct Stream {
    size_t local = 0;
    uint16_t method = kStored;
    uint32_t packed_size = 0;
    uint32_t plain_size = 0;
  };

  // Declares the plain text's length as the unpacked size whichever method is used.
  Stream add(std::string_view name, std::string_view plain, uint16_t method) {
    std::vector<uint8_t> packed = method == kDeflated ? deflated(plain) : bytes_of(plain);
    return add_packed(name, packed, method, static_cast<uint32_t>(plain.size()));
  }

  // A stream whose packed bytes and declared size are given as they are.
  Stream add_packed(std::string_view name, const std::vector<uint8_t>& packed, uint16_t method,
                    uint32_t plain_size) {
    // The local offset is the builder's size before the header is written, so it points at the
    // header's signature.
    Stream s{m_bytes.size(), method, static_cast<uint32_t>(packed.size()), plain_size};
    put32(0x04034b50);
    put16(20);  // version needed
    put16(0);   // flags
    put16(method);
    put32(0);  // time and date
    put32(0);  // crc (not checked)
    put32(s.packed_size);
    put32(s.plain_size);
    // Nothing follows the name but the packed bytes, so the data starts 30 bytes plus the name
    // length after local.
    put16(static_cast<uint16_t>(name.size()));
    put16(0);  // extra
    m_bytes.insert(m_bytes.end(), name.begin(), name.end());
    m_bytes.insert(m_bytes.end(), packed.begin(), packed.end());
    return s;
  }

  // Adds only a central record, nothing to the bytes; the directory lists names in call order.
  void name(std::string_view name, const Stream& s) { m_records.push_back({std::string(name), s}); }

  // Appends one central record per name, then the end record, and returns a copy of everything;
  // the directory's offset is the size of the local part.
  std::vector<uint8_t> finish() {
    size_t directory = m_bytes.size();
    for (const auto& [name, s] : m_records) {
      put32(0x02014b50);
      put16(20);  // made by
      put16(20);  // needed
      put16(0);   // flags
      put16(s.method);
      put32(0);  // time and date
      put32(0);  // crc
      put32(s.packed_size);
      put32(s.plain_size);
      put16(static_cast<uint16_t>(name.size()));
      put16(0);  // extra
      put16(0);  // comment
      put16(0);  // disk
      put16(0);  // internal attributes
      put32(0);  // external attributes
      // Offset of the local header this name points at, taken from the Stream as given.
      put32(static_cast<uint32_t>(s.local));
      m_bytes.insert(m_bytes.end(), name.begin(), name.end());
    }
    size_t directory_size = m_bytes.size() - directory;
    put32(0x06054b50);
    put16(0);
    put16(0);
    // The record count is written twice, for this disk and in total, since the archive spans one
    // disk.
    put16(static_cast<uint16_t>(m_records.size()));
    put16(static_cast<uint16_t>(m_records.size()));
    put32(static_cast<uint32_t>(directory_size));
    put32(static_cast<uint32_t>(directory));
    put16(0);  // comment
    return m_bytes;
  }

  // The local headers and data so far, without a directory; used to embed one builder's entry
  // inside another archive's data.
  const std::vector<uint8_t>& bytes() const { return m_bytes; }

  static std::vector<uint8_t> bytes_of(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
  }

 private:
  static std::vector<uint8_t> deflated(std::string_view plain) {
    z_stream z{};
    // Negative window bits give raw deflate with no zlib header or trailer, as zip data carries;
    // the deflateBound-sized buffer lets a single Z_FINISH call complete.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(plain.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
  }
  // Little-endian, as zip headers are: low byte first.
  void put16(uint16_t v) {
    m_bytes.push_back(static_cast<uint8_t>(v));
    m_bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  void put32(uint32_t v) {
    put16(static_cast<uint16_t>(v));
    put16(static_cast<uint16_t>(v >> 16));
  }

  std::vector<uint8_t> m_bytes;
  std::vector<std::pair<std::string, Stream>> m_records;
};

constexpr size_t kMiB = 1024 * 1024;

// The archive is built by a function, so each case's bytes are made only when its test runs.
struct RefusedCase {
  const char* what;
  std::function<std::vector<uint8_t>()> archive;
  size_t limit;
  std::string error;
};

// gtest prints this instead of the struct's raw bytes when a case fails.
void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.what;
}

class ZipArchiveRefusal : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ZipArchiveRefusal, is_found_in_the_directory_before_anything_is_inflated) {
  auto files = read_zip_archive(GetParam().archive(), GetParam().limit);
  // Both the refusal and its exact text must match; limit is the package limit the archive's
  // expanded size is held to.
  ASSERT_FALSE(files.ok()) << files->size() << " files read";
  EXPECT_EQ(files.error(), GetParam().error);
}

const std::string kShared = "the zip archive holds entries that share their bytes";

INSTANTIATE_TEST_SUITE_P(
    Table, ZipArchiveRefusal,
    ::testing::Values(
        RefusedCase{"one stream named twice",
                    [] {
                      ZipBuilder zip;
                      // Both names point at the same local offset, so one stream would be unpacked
                      // twice.
                      auto setup = zip.add("setup.exe", "MZ" + std::string(1000, 'x'), kDeflated);
                      zip.name("setup.exe", setup);
                      zip.name("readme.txt", setup);
                      return zip.finish();
                    },
                    8 * kMiB, kShared},
        RefusedCase{"six names for one large stream, within the limit together",
                    [] {
                      ZipBuilder zip;
                      // Six names for a 4 MiB stream add up to 24 MiB, under the 32 MiB limit, so
                      // the refusal comes from the sharing itself, not from size.
                      auto zeros = zip.add("zeros.bin", std::string(4 * kMiB, '\0'), kDeflated);
                      for (int i = 0; i < 6; ++i)
                        zip.name("zeros" + std::to_string(i) + ".bin", zeros);
                      return zip.finish();
                    },
                    32 * kMiB, kShared},
        RefusedCase{"a file whose local header lies inside another's data",
                    [] {
                      ZipBuilder inner;
                      inner.add("b.bin", "bbb", kStored);
                      const std::vector<uint8_t>& b = inner.bytes();
                      ZipBuilder zip;
                      auto a = zip.add("a.bin", std::string(b.begin(), b.end()), kStored);
                      zip.name("a.bin", a);
                      // a.bin's data starts 30 fixed header bytes plus 5 name bytes after its
                      // local header, so b.bin points at the complete entry embedded there and its
                      // bytes lie inside a.bin's.
                      zip.name("b.bin", {a.local + 30 + 5, kStored, 3, 3});
                      return zip.finish();
                    },
                    8 * kMiB, kShared},
        RefusedCase{
            "an oversized entry behind a broken stream",
            [] {
              ZipBuilder zip;
              // broken.bin comes first, yet the expected error is about huge.bin's declared 64
              // MiB, above the 8 MiB limit: sizes are judged from the directory before any stream
              // is inflated.
              zip.name("broken.bin",
                       zip.add_packed("broken.bin", ZipBuilder::bytes_of("\xff\xff\xff\xff"),
                                      kDeflated, 100));
              zip.name("huge.bin", zip.add_packed("huge.bin", ZipBuilder::bytes_of("\x03\x00"),
                                                  kDeflated, 64 * kMiB));
              return zip.finish();
            },
            8 * kMiB, "the zip archive expands to more than the package limit"},
        RefusedCase{"an entry outside its folder behind a broken stream",
                    [] {
                      ZipBuilder zip;
                      zip.name(
                          "broken.bin",
                          zip.add_packed("broken.bin", ZipBuilder::bytes_of("\xff\xff\xff\xff"),
                                         kDeflated, 100));
                      // The central name differs from the local one "x"; the expected error names
                      // the directory's path, reported ahead of anything about broken.bin.
                      zip.name("../setup.exe", zip.add("x", "MZ", kStored));
                      return zip.finish();
                    },
                    8 * kMiB, "the zip archive holds an entry outside its folder: ../setup.exe"},
        RefusedCase{"packed bytes that run into the directory",
                    [] {
                      ZipBuilder zip;
                      auto s = zip.add("a.bin", "abc", kStored);
                      // a.bin's data starts at offset 35 and the directory at 38; declaring 40
                      // bytes makes the stream run to 75, across the directory.
                      s.packed_size = s.plain_size = 40;
                      zip.name("a.bin", s);
                      return zip.finish();
                    },
                    8 * kMiB, "the zip archive is damaged"}));

TEST(ZipArchive, reads_stored_deflated_and_folder_entries_as_they_were_packed) {
  ZipBuilder zip;
  const std::string text = "Hallo " + std::string(5000, 'h');
  // The folder entry has no data and is left out of the result, so two files come back in
  // directory order.
  zip.name("bin/", zip.add("bin/", "", kStored));
  zip.name("bin/setup.exe", zip.add("bin/setup.exe", "MZ" + text, kDeflated));
  zip.name("LIESMICH.txt", zip.add("LIESMICH.txt", "lies mich", kStored));
  auto files = read_zip_archive(zip.finish(), 8 * kMiB);
  ASSERT_TRUE(files.ok()) << files.error();
  ASSERT_EQ(files->size(), 2u);
  EXPECT_EQ((*files)[0].name, "bin/setup.exe");
  EXPECT_EQ(std::string((*files)[0].bytes.begin(), (*files)[0].bytes.end()), "MZ" + text);
  EXPECT_EQ((*files)[1].name, "LIESMICH.txt");
  EXPECT_EQ(std::string((*files)[1].bytes.begin(), (*files)[1].bytes.end()), "lies mich");
}

}  // namespace
}  // namespace vesk
