// The update check, download, signature check and installer start on
// Windows, for real under Wine: WinHTTP against a local HTTPS release server
// whose certificate, made at test time, is put into the current user's Root
// store; packages signed by the minisign tool; installers started through
// ShellExecuteW. The server is addressed as localhost: Wine's WinHTTP
// matches a certificate's DNS names only.
#include <windows.h>
// After windows.h, which it builds on.
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

// The shared fake shell trips two of our warnings; they are its own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wshadow"
#include "fake_shell.h"
#pragma GCC diagnostic pop
#include "lib/update/errors.h"
#include "lib/update/update_service.h"
#include "test_signing.h"
#include "wait_until.h"
#include "win32/win32_error_text.h"
#include "win32/windows_installer.h"
#include "win32/winhttp_get.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::bytes_of;
using testing::read_bytes;

constexpr std::string_view kManifestPath = "api/updates/windows/x86_64/0.1.21";

// Creates missing parent folders and truncates, so writing over a published package replaces it
// entirely; an empty vector leaves an empty file, which the stalled case uses as a flag.
void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void trust_certificate(const fs::path& pem_file) {
  std::ifstream in(pem_file);
  std::string pem(std::istreambuf_iterator<char>(in), {});
  // CryptStringToBinaryA runs twice: with a null buffer it only reports the DER size in size, then
  // it fills der, and size ends as the count of bytes written.
  DWORD size = 0;
  ASSERT_TRUE(CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size,
                                   nullptr, nullptr));
  std::vector<BYTE> der(size);
  ASSERT_TRUE(CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size,
                                   nullptr, nullptr));
  // The current user's Root store is consulted for trusted roots, so adding the test-time
  // certificate here lets WinHTTP accept the local HTTPS server.
  HCERTSTORE root =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  ASSERT_NE(root, nullptr);
  // Replacing an existing copy keeps a second add of the same certificate from failing.
  EXPECT_TRUE(CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(), size,
                                               CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
  CertCloseStore(root, 0);
}

class WindowsUpdateTest : public ::testing::Test {
 protected:
  // Runs once before any test: the Python release server gets a fresh state folder, converted by
  // host_path, and writes its port there; wait_until polls for that file before it is read.
  static void SetUpTestSuite() {
    state = new fs::path(testing::make_temp_dir());
    testing::start_host_program(wide_from_utf8("\"/usr/bin/python3\" \"" +
                                               std::string(VESK_RELEASE_SERVER) + "\" \"" +
                                               testing::host_path(*state) + "\""));
    testing::wait_until([] { return fs::exists(*state / "port"); });
    std::ifstream in(*state / "port");
    in >> port;
    // One signer, with its own key folder, serves every test, so config() carries the key that
    // publish signs with.
    signer = new testing::TestSigner(testing::make_minisign_signer(testing::make_temp_dir()));
  }
  static void TearDownTestSuite() {
    std::ofstream(*state / "stop") << "stop";
    delete signer;
    delete state;
  }

  void SetUp() override {
    // A port of 0 means the port file gave no number, so each test stops here instead of calling a
    // server that is not listening.
    ASSERT_NE(port, 0) << "the release server did not start";
    // The certificate is added once per process, after the server has written cert.pem.
    static bool trusted = false;
    if (!trusted)
      trust_certificate(*state / "cert.pem");
    trusted = true;
    // Each test gets a fresh marker path, exported through the environment so an installer started
    // through ShellExecuteW inherits it.
    marker = testing::make_temp_dir() / "installer-ran.txt";
    SetEnvironmentVariableW(L"VESK_TEST_INSTALLER_MARKER", marker.wstring().c_str());
  }

  static std::string base(std::string_view name) {
    return "https://localhost:" + std::to_string(port) + "/" + std::string(name);
  }

  // Publishes `package` as release `version` under /<name>, signed with
  // `trusted_comment`; returns the game-server address to use.
  std::string publish(std::string_view name, std::string_view version,
                      const std::vector<uint8_t>& package, const std::string& trusted_comment) {
    // Files go under www/<name> in the server's state folder; the signature covers the package
    // bytes with the trusted comment, so changing the package afterwards breaks it.
    const fs::path folder = *state / "www" / std::string(name);
    nlohmann::json manifest = {{"version", version},
                               {"notes", "Neue Hüte"},
                               {"platforms",
                                {{"windows-x86_64",
                                  {{"url", base(name) + "/package"},
                                   {"signature", signer->sign(package, trusted_comment)}}}}}};
    write_bytes(folder / "package", package);
    std::string text = manifest.dump();
    write_bytes(folder / std::string(kManifestPath), bytes_of(text));
    return base(name);
  }

  // The installer runs apart from the updater, so this polls until the marker's first line is
  // non-empty rather than reading it once.
  std::string installer_line() const {
    std::string line;
    testing::wait_until([&] {
      std::ifstream in(marker);
      std::getline(in, line);
      return !line.empty();
    });
    return line;
  }

  // Product settings with the test signer's public key and the WinHTTP getter, so checks and
  // downloads go to the local server and verify against the suite's key.
  UpdaterConfig config() const {
    UpdaterSettings settings = product_updater_settings();
    settings.pubkey = signer->public_key_base64;
    return updater_config(settings, winhttp_get);
  }

  // Shared by all tests in the suite; state is heap-held so it lives from SetUpTestSuite to
  // TearDownTestSuite.
  static inline int port = 0;
  static inline fs::path* state = nullptr;
  static inline testing::TestSigner* signer = nullptr;
  fs::path marker;
  // The tests read its exit_code to see whether the updater told the app to exit.
  testing::FakeShell app;
};

TEST_F(WindowsUpdateTest, a_good_release_is_offered_downloaded_and_its_installer_started) {
  auto installer = read_bytes(VESK_FAKE_INSTALLER);
  // The trusted comment names 0.2.0, the same version the manifest offers.
  std::string address = publish("good", "0.2.0", installer, "timestamp:1\tversion:0.2.0");

  auto info = check_app_update(config(), address);
  ASSERT_TRUE(info.ok()) << info.error();
  ASSERT_TRUE(info->has_value());
  EXPECT_EQ(serialize_update_info(**info),
            R"({"current_version":"0.1.21","version":"0.2.0","notes":"Neue Hüte"})");

  WindowsInstallerLauncher launcher;
  auto installed = install_app_update(app, config(), launcher, address);
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_TRUE(*installed);
  // Once the installer is started the app is asked to exit with code 0; the marker shows the
  // installer got the /P argument.
  EXPECT_EQ(app.exit_code, 0);
  EXPECT_EQ(installer_line(), "/P");
}

TEST_F(WindowsUpdateTest, a_zip_wrapped_installer_is_unpacked_and_started) {
  const fs::path work = testing::make_temp_dir();
  write_bytes(work / "setup.exe", read_bytes(VESK_FAKE_INSTALLER));
  // Python's zipfile module builds a deflated archive with a readme first and the installer in a
  // subfolder, so the updater must pick the executable out of the archive.
  testing::run_host_tool({"/usr/bin/python3", "-c",
                          "import sys, zipfile\n"
                          "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                          "    z.writestr('LIESMICH.txt', 'Hallo')\n"
                          "    z.write(sys.argv[2], 'bin/setup.exe')\n",
                          testing::host_path(work / "release.zip"),
                          testing::host_path(work / "setup.exe")});
  std::string address =
      publish("zipped", "0.2.0", read_bytes(work / "release.zip"), "version:0.2.0");

  WindowsInstallerLauncher launcher;
  auto installed = install_app_update(app, config(), launcher, address);
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(app.exit_code, 0);
  EXPECT_EQ(installer_line(), "/P");
}

TEST_F(WindowsUpdateTest, refused_releases_start_nothing) {
  auto installer = read_bytes(VESK_FAKE_INSTALLER);
  const std::string good = publish("refused-good", "0.2.0", installer, "version:0.2.0");

  const std::string tampered = publish("tampered", "0.2.0", installer, "version:0.2.0");
  auto changed = installer;
  // One bit flipped in the middle after signing: manifest and signature stay unchanged, so only
  // the signature check can catch it.
  changed[changed.size() / 2] ^= 1;
  write_bytes(*state / "www" / "tampered" / "package", changed);

  const std::string other_version = publish("other-version", "0.2.0", installer, "version:0.2.0");
  auto manifest = read_bytes(*state / "www" / "other-version" / std::string(kManifestPath));
  std::string text(manifest.begin(), manifest.end());
  // Length 7 is that of "0.2.0" with its quotes; the quoted form appears only as the version
  // value, since the signature holds the version inside its own text, so the manifest now offers
  // 0.3.0 under a signature naming 0.2.0.
  text.replace(text.find("\"0.2.0\""), 7, "\"0.3.0\"");
  write_bytes(*state / "www" / "other-version" / std::string(kManifestPath), bytes_of(text));

  const std::string stalled = publish("stalled", "0.2.0", installer, "version:0.2.0");
  // An empty package.stall beside the package marks this release for the stalled case, whose
  // expected error is the too-slow transfer under the one-second window.
  write_bytes(*state / "www" / "stalled" / "package.stall", {});

  // 2 kB/s: above the slow-transfer limit, below the average rate.
  const std::string dripping = publish("dripping", "0.2.0", installer, "version:0.2.0");
  write_bytes(*state / "www" / "dripping" / "package.drip", bytes_of("2048"));

  UpdaterConfig wrong_key = config();
  wrong_key.public_key = testing::make_minisign_signer(testing::make_temp_dir()).public_key_base64;
  UpdaterConfig small = config();
  small.package_limits.max_body_bytes = 4096;
  UpdaterConfig quick = config();
  quick.package_limits.low_speed_window = 1s;
  UpdaterConfig patient = config();
  // 8 * 1024 = 8192 bytes per second is four times the 2048 the dripping release sends, so after
  // the one-second grace its average falls short.
  patient.package_limits.min_average_bytes_per_second = 8 * 1024;
  patient.package_limits.average_grace = 1s;
  // Same server and release as good, but over plain http, which must be refused for its scheme
  // alone.
  const std::string http_address = "http://localhost:" + std::to_string(port) + "/refused-good";

  struct Case {
    std::string name;
    UpdaterConfig config;
    std::string address;
    std::string error;
  };
  // Each case must fail with exactly its error text; every case gets a fresh launcher.
  for (const auto& [name, case_config, address, error] : {
           Case{"wrong key", wrong_key, good,
                "the signature was made with another key than the configured public key"},
           Case{"tampered", config(), tampered, "the package signature is not valid"},
           Case{"version mismatch", config(), other_version,
                "the signature names version 0.2.0, not 0.3.0"},
           Case{"http endpoint", config(), http_address,
                "The configured updater endpoint must use a secure protocol like `https`."},
           Case{"oversized", small, good, transfer_too_large_error(small.package_limits)},
           Case{"stalled", quick, stalled, transfer_too_slow_error(quick.package_limits)},
           Case{"dripping", patient, dripping,
                transfer_below_average_rate_error(patient.package_limits)},
       }) {
    WindowsInstallerLauncher launcher;
    auto installed = install_app_update(app, case_config, launcher, address);
    ASSERT_FALSE(installed.ok()) << name;
    EXPECT_EQ(installed.error(), error) << name;
  }
  // No refused case may ask the app to exit.
  EXPECT_FALSE(app.exit_code.has_value());
  // The good release installed after them starts its installer with a marker
  // of its own: once that one is written, no refused release wrote the first.
  const fs::path refused_marker = marker;
  marker = testing::make_temp_dir() / "installer-ran.txt";
  SetEnvironmentVariableW(L"VESK_TEST_INSTALLER_MARKER", marker.wstring().c_str());
  WindowsInstallerLauncher launcher;
  // The ASSERT stops the test before installer_line would wait on a marker that no installer
  // writes.
  ASSERT_TRUE(install_app_update(app, config(), launcher, good).ok());
  EXPECT_EQ(installer_line(), "/P");
  EXPECT_FALSE(fs::exists(refused_marker));
}

}  // namespace
}  // namespace vesk
