/*
 * Drives the app updater against a local HTTPS test server. Each test sets canned replies for the
 * manifest path and the package path, calls check_app_update or install_app_update, and then
 * inspects the result, the requests the server recorded, the launcher and the fake shell's exit
 * code. The fixture signs served packages with one signer shared by the whole suite. offer() puts
 * the latest signature into the manifest, so serve_package must come before offer whenever the
 * signature matters. RecordingLauncher stands in for an installer and keeps what it was handed.
 * One test runs a real script through the Linux launcher instead.
 */
#include "lib/update/update_service.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

// The shared fake shell trips two of our warnings; they are its own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wshadow"
#include "fake_shell.h"
#pragma GCC diagnostic pop
#include "lib/runtime/update_signing_key.h"
#include "linux/curl_http_get.h"
#include "linux/linux_installer.h"
#include "test_https_server.h"
#include "test_signing.h"
#include "wait_until.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::BodyDelivery;
using testing::bytes_of;
using testing::CannedReply;

// Returns the public key of a newly made signer that signs nothing in these tests, so no signature
// made here was made with it.
std::string signer_key_of_another_build() {
  return testing::make_minisign_signer(testing::make_temp_dir()).public_key_base64;
}

// The test client must request exactly this path; it matches the target in config(): linux,
// x86_64, current version 0.1.21.
constexpr std::string_view kManifestPath = "/api/updates/linux/x86_64/0.1.21";

// Starts nothing and always reports success, recording each package and version so tests can check
// what would have been installed, or that nothing was.
class RecordingLauncher : public InstallerLauncher {
 public:
  Result<void> start_installer(const std::vector<uint8_t>& package,
                               std::string_view version) override {
    packages.push_back(package);
    versions.emplace_back(version);
    return success();
  }
  std::vector<std::vector<uint8_t>> packages;
  std::vector<std::string> versions;
};

class UpdateServiceTest : public ::testing::Test {
 protected:
  // Made once for the suite, so every test's signatures verify against the public_key that
  // config() hands out.
  static void SetUpTestSuite() {
    signer = new testing::TestSigner(testing::make_minisign_signer(testing::make_temp_dir()));
  }
  static void TearDownTestSuite() { delete signer; }

  // Returns a new value on each call, so a test can change its copy (key, limits, CA file) without
  // affecting others. The extra CA file lets the client trust the test server;
  // an_untrusted_certificate_is_refused shows the connection fails without it.
  UpdaterConfig config() const {
    return UpdaterConfig{.public_key = signer->public_key_base64,
                         .target = UpdateTarget{"linux", "x86_64", "0.1.21", "run"},
                         .extra_ca_file = server.ca_file(),
                         .http_get = curl_http_get};
  }

  // Publishes a flat manifest pointing at the package path and carrying the current signature.
  // Keys in extra are merged in and replace same-named keys, as with notes and pub_date.
  void offer(std::string_view version, const nlohmann::json& extra = nlohmann::json::object()) {
    nlohmann::json manifest = {{"version", version},
                               {"url", server.base_url() + "/download/package"},
                               {"signature", signature}};
    manifest.update(extra);
    server.set_reply(std::string(kManifestPath), {200, manifest.dump()});
  }

  // Keeps the bytes for later comparison and signs them with the trusted comment, whose version
  // field the installer checks against the offered version. Call this before offer so the manifest
  // carries the new signature.
  void serve_package(const std::vector<uint8_t>& bytes, std::string_view trusted_comment) {
    package = bytes;
    signature = signer->sign(bytes, std::string(trusted_comment));
    server.set_reply("/download/package",
                     {200, std::string(bytes.begin(), bytes.end()), "application/octet-stream"});
  }

  // Counts only package downloads, ignoring manifest fetches; tests expect zero to show that a
  // refusal stopped before any download.
  size_t download_requests() const {
    size_t n = 0;
    for (const auto& r : server.requests())
      n += r.path == "/download/package";
    return n;
  }

  static testing::TestSigner* signer;
  testing::TestHttpsServer server;
  testing::FakeShell app;
  RecordingLauncher launcher;
  std::vector<uint8_t> package;
  std::string signature = "unset";
};
testing::TestSigner* UpdateServiceTest::signer = nullptr;

// A 204 reply means no release: the check yields an empty optional and install returns false.
// There are two requests, one per call. The trailing slash on the first base still yields
// kManifestPath.
TEST_F(UpdateServiceTest, status_204_means_no_release_and_nothing_is_downloaded) {
  server.set_reply(std::string(kManifestPath), {204, ""});
  auto info = check_app_update(config(), server.base_url() + "/");
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_FALSE(info->has_value());
  auto installed = install_app_update(app, config(), launcher, server.base_url());
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_FALSE(*installed);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, kManifestPath);
  EXPECT_EQ(requests[0].accept, "application/json");
  EXPECT_TRUE(launcher.packages.empty());
}

TEST_F(UpdateServiceTest, equal_and_lower_versions_are_no_update) {
  // Equal versions, lower versions, a pre-release of the current version (0.1.21-rc.1 ranks below
  // 0.1.21) and a lower version with build metadata all count as no update, and none of them may
  // start a download.
  for (std::string_view version : {"0.1.21", "0.1.3", "0.1.21-rc.1", "0.0.99+build"}) {
    offer(version);
    auto info = check_app_update(config(), server.base_url());
    ASSERT_TRUE(info.ok()) << info.error();
    EXPECT_FALSE(info->has_value()) << version;
    auto installed = install_app_update(app, config(), launcher, server.base_url());
    ASSERT_TRUE(installed.ok()) << installed.error();
    EXPECT_FALSE(*installed) << version;
  }
  EXPECT_EQ(download_requests(), 0u);
}

TEST_F(UpdateServiceTest, a_higher_version_reports_its_notes_unchanged) {
  // The quotes, non-ASCII letters, CR/LF, tab and backslash must survive both manifest parsing and
  // serialize_update_info unchanged.
  const std::string notes = "Neu: \"Hüte\"\nund Zeilen\r\n\tmit \\ Zeichen";
  offer("0.2.0", {{"notes", notes}, {"pub_date", "2026-12-01T10:00:00Z"}});
  // The base is padded with spaces, a doubled slash and a newline; it must still be trimmed and
  // resolve to the manifest path.
  auto info = check_app_update(config(), "  " + server.base_url() + "//\n");
  ASSERT_TRUE(info.ok()) << info.error();
  ASSERT_TRUE(info->has_value());
  EXPECT_EQ((*info)->current_version, "0.1.21");
  EXPECT_EQ((*info)->version, "0.2.0");
  EXPECT_EQ((*info)->notes, notes);
  auto round_trip = nlohmann::json::parse(serialize_update_info(**info));
  EXPECT_EQ(round_trip["notes"], notes);
}

TEST_F(UpdateServiceTest, a_release_without_notes_has_empty_notes) {
  offer("1.0.0");
  auto info = check_app_update(config(), server.base_url());
  ASSERT_TRUE(info.ok()) << info.error();
  ASSERT_TRUE(info->has_value());
  // Serialization uses a fixed field order (current_version, version, notes), and missing notes
  // become an empty string.
  EXPECT_EQ(serialize_update_info(**info),
            R"({"current_version":"0.1.21","version":"1.0.0","notes":""})");
}

TEST_F(UpdateServiceTest, failing_statuses_and_bad_manifests_are_errors) {
  struct Case {
    CannedReply reply;
    std::string error;
  };
  // Check and install must give the same message for each case, and install must stop before
  // downloading. Both 404 and 500 collapse into kReleaseFetchError. The last case has a platforms
  // object but no linux-x86_64 entry.
  for (
      const auto& [reply, error] : {
          Case{{404, "nope", "text/plain"}, std::string(kReleaseFetchError)},
          Case{{500, "{}"}, std::string(kReleaseFetchError)},
          Case{{200, "<html>"}, "the release manifest is not valid JSON"},
          Case{{200, R"({"url":"u","signature":"s"})"}, "missing field `version`"},
          Case{
              {200,
               R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})"},
              "the platform `linux-x86_64` was not found in the response `platforms` object"},
      }) {
    server.set_reply(std::string(kManifestPath), reply);
    auto info = check_app_update(config(), server.base_url());
    ASSERT_FALSE(info.ok()) << reply.body;
    EXPECT_EQ(info.error(), error);
    auto installed = install_app_update(app, config(), launcher, server.base_url());
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error(), error);
  }
  EXPECT_EQ(download_requests(), 0u);
}

TEST_F(UpdateServiceTest, bad_base_addresses_fail_before_any_request) {
  // Uses the test server's host and port with plain http, so only the scheme check can refuse it;
  // the port is the text after the last colon of the https base.
  const std::string http_base =
      "http://127.0.0.1:" + server.base_url().substr(server.base_url().rfind(':') + 1);
  auto insecure = check_app_update(config(), http_base);
  ASSERT_FALSE(insecure.ok());
  EXPECT_EQ(insecure.error(),
            "The configured updater endpoint must use a secure protocol like `https`.");
  auto insecure_install = install_app_update(app, config(), launcher, http_base);
  EXPECT_EQ(insecure_install.error(), insecure.error());
  // After trimming, a blank base has no scheme, so URL parsing fails. Neither refusal may reach
  // the server.
  auto invalid = install_app_update(app, config(), launcher, " \n ");
  EXPECT_EQ(invalid.error(), "Ungültige Update-URL: relative URL without a base");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdateServiceTest, an_untrusted_certificate_is_refused) {
  offer("0.2.0");
  UpdaterConfig untrusting = config();
  // Without the extra CA the TLS handshake fails, so the server records no request even though a
  // manifest was offered.
  untrusting.extra_ca_file.reset();
  auto info = check_app_update(untrusting, server.base_url());
  ASSERT_FALSE(info.ok());
  EXPECT_TRUE(info.error().starts_with("Keine sichere Verbindung zum Update-Server ("))
      << info.error();
  EXPECT_TRUE(server.requests().empty());
}

// A port nobody listens on: taken from the system, then given back.
int closed_local_port() {
  // Binding to port 0 lets the system choose a free loopback port, and getsockname reads it back.
  // Closing the socket without listen leaves no listener there, so connecting is refused.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  close(fd);
  return ntohs(address.sin_port);
}

TEST_F(UpdateServiceTest, a_server_that_cannot_be_reached_is_told_in_german) {
  const std::string base = "https://127.0.0.1:" + std::to_string(closed_local_port());
  auto info = check_app_update(config(), base);
  ASSERT_FALSE(info.ok());
  EXPECT_TRUE(info.error().starts_with("Keine Verbindung zum Update-Server (")) << info.error();
  EXPECT_TRUE(info.error().ends_with(").")) << info.error();

  // This half reaches the manifest on the live server, but the package URL points at the closed
  // port, so the failure comes at the download and nothing is launched.
  serve_package(bytes_of("package"), "version:0.2.0");
  nlohmann::json manifest = {
      {"version", "0.2.0"}, {"url", base + "/download/package"}, {"signature", signature}};
  server.set_reply(std::string(kManifestPath), {200, manifest.dump()});
  auto installed = install_app_update(app, config(), launcher, server.base_url());
  ASSERT_FALSE(installed.ok());
  EXPECT_TRUE(installed.error().starts_with("Keine Verbindung zum Update-Server ("))
      << installed.error();
  EXPECT_TRUE(launcher.packages.empty());
}

TEST_F(UpdateServiceTest, a_download_answering_404_installs_nothing) {
  serve_package(bytes_of("#!/bin/sh\n"), "version:0.2.0");
  offer("0.2.0");
  // The package reply is replaced after signing, so the manifest and signature stay valid and only
  // the download status fails; the error quotes the status line in backticks.
  server.set_reply("/download/package", {404, "gone", "text/plain"});
  auto installed = install_app_update(app, config(), launcher, server.base_url());
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), "`Download request failed with status: 404 Not Found`");
  EXPECT_TRUE(launcher.packages.empty());
  EXPECT_FALSE(app.exit_code.has_value());
}

TEST_F(UpdateServiceTest, a_package_of_another_key_or_version_is_not_started) {
  serve_package(bytes_of("#!/bin/sh\n"), "version:0.2.0");
  offer("0.2.0");
  UpdaterConfig other_key = config();
  // A key from a separately made signer, so the package's signature cannot match the configured
  // key.
  other_key.public_key = testing::make_minisign_signer(testing::make_temp_dir()).public_key_base64;
  auto foreign = install_app_update(app, other_key, launcher, server.base_url());
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error(),
            "the signature was made with another key than the configured public key");

  offer("0.3.0");  // the signature names 0.2.0
  auto version = install_app_update(app, config(), launcher, server.base_url());
  ASSERT_FALSE(version.ok());
  EXPECT_EQ(version.error(), "the signature names version 0.2.0, not 0.3.0");
  EXPECT_TRUE(launcher.packages.empty());
  EXPECT_FALSE(app.exit_code.has_value());
}

TEST_F(UpdateServiceTest, without_a_valid_public_key_nothing_is_downloaded) {
  serve_package(bytes_of("#!/bin/sh\n"), "version:0.2.0");
  offer("0.2.0");
  UpdaterConfig no_key = config();
  // The package must be refused on the configured key before any package request is made.
  no_key.public_key = "";
  auto installed = install_app_update(app, no_key, launcher, server.base_url());
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(download_requests(), 0u);
  EXPECT_TRUE(launcher.packages.empty());
}

TEST_F(UpdateServiceTest, a_good_package_is_started_and_the_program_exits_with_0) {
  const fs::path root = testing::make_temp_dir();
  const fs::path marker = root / "installer-ran";
  // The script writes a .tmp file and then renames it, so the marker only appears once it is
  // complete. The trusted comment carries timestamp and file fields besides version.
  serve_package(bytes_of("#!/bin/sh\necho ran > '" + marker.string() + ".tmp' && mv '" +
                         marker.string() + ".tmp' '" + marker.string() + "'\n"),
                "timestamp:1\tfile:vesk.run\tversion:0.2.0");
  // The build comes from "platforms", under the installer-kind key.
  {
    // The package URL and signature sit in platforms under linux-x86_64-run, which adds the
    // target's installer kind "run" to the platform key.
    nlohmann::json manifest = {
        {"version", "0.2.0"},
        {"platforms",
         {{"linux-x86_64-run",
           {{"url", server.base_url() + "/download/package"}, {"signature", signature}}}}}};
    server.set_reply(std::string(kManifestPath), {200, manifest.dump()});
  }
  // Runs the script for real. Install then has the app exit with 0, and the marker is awaited
  // because the installer runs apart from this call.
  LinuxInstallerLauncher real_launcher(root);
  auto installed = install_app_update(app, config(), real_launcher, server.base_url());
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_TRUE(*installed);
  EXPECT_EQ(app.exit_code, 0);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].path, "/download/package");
  // The package is requested as octet-stream, while the manifest is requested as JSON.
  EXPECT_EQ(requests[1].accept, "application/octet-stream");
  EXPECT_TRUE(testing::wait_until([&] { return fs::exists(marker); }))
      << "the installer did not run";
}

TEST_F(UpdateServiceTest, answers_are_asked_for_unencoded_and_taken_byte_for_byte) {
  // A server that compresses unasked (or only says so) gets its bytes taken
  // as they are: here they are the signed package itself.
  serve_package(bytes_of("#!/bin/sh\nexit 0\n"), "version:0.2.0");
  server.set_reply("/download/package", {200, "#!/bin/sh\nexit 0\n", "application/octet-stream",
                                         BodyDelivery::Whole, 0, "gzip"});
  offer("0.2.0");
  auto installed = install_app_update(app, config(), launcher, server.base_url());
  ASSERT_TRUE(installed.ok()) << installed.error();
  ASSERT_EQ(launcher.packages.size(), 1u);
  EXPECT_EQ(launcher.packages[0], package);
  // Both the manifest request and the package request must ask for identity encoding.
  for (const auto& request : server.requests())
    EXPECT_EQ(request.accept_encoding, "identity") << request.path;
}

TEST_F(UpdateServiceTest, a_manifest_past_one_mib_is_refused_while_it_arrives) {
  // 1 MiB of notes pushes the manifest past the limit. The body must be cut off whether it is sent
  // whole or chunked, and no download may follow.
  for (BodyDelivery delivery : {BodyDelivery::Whole, BodyDelivery::Chunked}) {
    nlohmann::json manifest = {{"version", "0.2.0"},
                               {"notes", std::string(1024 * 1024, 'a')},
                               {"url", server.base_url() + "/download/package"},
                               {"signature", signature}};
    server.set_reply(std::string(kManifestPath),
                     {200, manifest.dump(), "application/json", delivery});
    auto info = check_app_update(config(), server.base_url());
    ASSERT_FALSE(info.ok());
    EXPECT_EQ(info.error(),
              "Die Antwort des Update-Servers ist größer als 1 MiB; die Übertragung wurde "
              "abgebrochen.");
  }
  EXPECT_EQ(download_requests(), 0u);
}

TEST_F(UpdateServiceTest, a_package_past_its_limit_is_refused_before_it_is_verified) {
  UpdaterConfig small = config();
  // A 4096-byte limit against a 10000-byte package; the message prints the limit as 4 kB, that is
  // 4096 / 1024.
  small.package_limits.max_body_bytes = 4096;
  serve_package(std::vector<uint8_t>(10000, 'x'), "version:0.2.0");
  offer("0.2.0");
  for (BodyDelivery delivery : {BodyDelivery::Whole, BodyDelivery::Chunked}) {
    server.set_reply("/download/package",
                     {200, std::string(10000, 'x'), "application/octet-stream", delivery});
    auto installed = install_app_update(app, small, launcher, server.base_url());
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error(),
              "Die Antwort des Update-Servers ist größer als 4 kB; die Übertragung wurde "
              "abgebrochen.");
  }
  EXPECT_TRUE(launcher.packages.empty());
  EXPECT_FALSE(app.exit_code.has_value());
}

TEST_F(UpdateServiceTest, a_stalled_transfer_ends_with_an_error) {
  UpdaterConfig quick = config();
  // One-second low-speed windows let stalled bodies be detected quickly. The message states 1 kB/s
  // over that window, for both the manifest and the package.
  quick.manifest_limits.low_speed_window = 1s;
  quick.package_limits.low_speed_window = 1s;
  const std::string too_slow =
      "Der Update-Server sendet zu langsam (weniger als 1 kB/s über 1 s); die Übertragung wurde "
      "abgebrochen.";
  server.set_reply(std::string(kManifestPath),
                   {200, R"({"version":"0.2.0"})", "application/json", BodyDelivery::Stalling, 5});
  auto info = check_app_update(quick, server.base_url());
  ASSERT_FALSE(info.ok());
  EXPECT_EQ(info.error(), too_slow);

  serve_package(bytes_of(std::string(5000, 'p')), "version:0.2.0");
  offer("0.2.0");
  server.set_reply("/download/package", {200, std::string(5000, 'p'), "application/octet-stream",
                                         BodyDelivery::Stalling, 100});
  auto installed = install_app_update(app, quick, launcher, server.base_url());
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), too_slow);
  EXPECT_TRUE(launcher.packages.empty());
}

// A package that keeps trickling in faster than the slow-transfer limit
// (1 kB/s here over 30 s) would take hours: it is ended once it falls
// behind the least average rate, a grace of one second and then 8 kB/s here.
TEST_F(UpdateServiceTest, a_package_that_trickles_in_is_ended_by_its_average_rate) {
  // Dripping at 2 kB/s stays above the 1 kB/s stall threshold, so after the one-second grace only
  // the 8 kB/s average check can end the transfer. Delivering 200 KiB at 2 kB/s would take about
  // 100 s.
  UpdaterConfig patient = config();
  patient.package_limits.min_average_bytes_per_second = 8 * 1024;
  patient.package_limits.average_grace = 1s;
  const std::string bytes(200 * 1024, 'p');
  serve_package(bytes_of(bytes), "version:0.2.0");
  offer("0.2.0");
  CannedReply trickle{200, bytes, "application/octet-stream", BodyDelivery::Dripping};
  trickle.drip_bytes_per_second = 2 * 1024;
  server.set_reply("/download/package", trickle);
  auto installed = install_app_update(app, patient, launcher, server.base_url());
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(),
            "Der Update-Server sendet zu langsam (im Mittel weniger als 8 kB/s); die "
            "Übertragung wurde abgebrochen.");
  EXPECT_TRUE(launcher.packages.empty());
}

// updater_config copies the settings' pubkey, targets linux and sets no extra CA; product settings
// carry kUpdatePublicKey. Port 99999 is above 65535, so URL parsing refuses it before anything is
// launched.
TEST(UpdateCommands, the_configuration_comes_from_the_contexts_updater_settings) {
  UpdaterSettings settings;
  settings.pubkey = signer_key_of_another_build();
  UpdaterConfig config = updater_config(settings, curl_http_get);
  EXPECT_EQ(config.public_key, settings.pubkey);
  EXPECT_EQ(config.target.target, "linux");
  EXPECT_FALSE(config.extra_ca_file.has_value());
  EXPECT_EQ(updater_config(product_updater_settings(), curl_http_get).public_key, kUpdatePublicKey);
  testing::FakeShell app;
  RecordingLauncher launcher;
  auto insecure = check_app_update(config, "http://game.example");
  EXPECT_EQ(insecure.error(),
            "The configured updater endpoint must use a secure protocol like `https`.");
  auto invalid = install_app_update(app, config, launcher, "https://game.example:99999");
  EXPECT_EQ(invalid.error(), "Ungültige Update-URL: invalid port number");
  EXPECT_FALSE(app.exit_code.has_value());
}

}  // namespace
}  // namespace vesk
