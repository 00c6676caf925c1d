// One connection's exchange of the browser-source server without a socket:
// a large file leaves in pieces of bounded size and arrives whole, a client
// that keeps sending after its answer is cut off, and which connection gives
// way when a new one needs the place.
#include "lib/obs/obs_connection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "lib/runtime/app_state.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using Clock = ObsExchange::Clock;
using namespace std::chrono_literals;

// Each test gets a fresh folder under the temp directory, named by the process id, with packs/big
// inside; args_ serve packs and items from it with a fresh state cell.
class ObsConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vesk_obs_connection_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "packs/big");
    args_ = {root_ / "packs", root_ / "items", make_start_cells().obs_state, 0};
  }
  void TearDown() override { fs::remove_all(root_); }

  // A file of `bytes` bytes whose content differs from piece to piece.
  std::string write_file(const std::string& name, size_t bytes) {
    std::string content(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i)
      content[i] = static_cast<char>('a' + (i * 7 + i / 1000) % 26);
    std::ofstream(root_ / "packs/big" / name, std::ios::binary) << content;
    return content;
  }

  // The exchange after the request for `target` arrived.
  ObsExchange requested(const std::string& method, const std::string& target) {
    // The whole request head arrives in one call; after it, the exchange must stay open and
    // already be sending its answer.
    ObsExchange x = start_obs_exchange(Clock::now());
    std::string head = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    EXPECT_EQ(take_received_bytes(args_, x, head, Clock::now()), ObsKeep::Open);
    EXPECT_EQ(x.phase, ObsPhase::Sending);
    return x;
  }

  fs::path root_;
  ObsServerArgs args_;
};

TEST_F(ObsConnection, a_large_file_leaves_in_pieces_that_add_up_to_the_file) {
  const std::string content = write_file("big.bin", 5 * kObsPieceBytes + 123);
  ObsExchange x = requested("GET", "/packs/big/big.bin");
  ASSERT_TRUE(x.outgoing.ends_with("\r\n\r\n")) << "only the head is in memory at first";
  EXPECT_NE(x.outgoing.find("Content-Length: " + std::to_string(content.size()) + "\r\n"),
            std::string::npos);
  EXPECT_NE(x.outgoing.find("Content-Type: application/octet-stream\r\n"), std::string::npos);

  std::string body;
  size_t pieces = 0;
  while (true) {
    // Marks the whole buffer as sent so that refill_outgoing may replace it.
    x.sent = x.outgoing.size();
    // Each call replaces outgoing with the next piece of the file and resets sent to 0, until
    // everything is sent.
    ObsRefill refill = refill_outgoing(x);
    if (refill == ObsRefill::AllSent)
      break;
    ASSERT_EQ(refill, ObsRefill::Piece);
    ASSERT_LE(x.outgoing.size(), kObsPieceBytes);
    EXPECT_EQ(x.sent, 0u);
    body += x.outgoing;
    ++pieces;
  }
  EXPECT_EQ(body, content);
  // Five full pieces plus a 123-byte remainder make 6 pieces.
  EXPECT_EQ(pieces, 6u);
}

TEST_F(ObsConnection, small_files_and_heads_are_answered_from_memory) {
  const std::string content = write_file("small.json", 1000);
  ObsExchange small = requested("GET", "/packs/big/small.json");
  // A small file's body follows the head in the first buffer, so nothing is left to refill.
  EXPECT_TRUE(small.outgoing.ends_with("\r\n\r\n" + content));
  EXPECT_EQ(refill_outgoing(small), ObsRefill::AllSent);

  write_file("big.bin", 3 * kObsPieceBytes);
  ObsExchange head = requested("HEAD", "/packs/big/big.bin");
  // HEAD announces the file's real length but sends only the head.
  EXPECT_TRUE(head.outgoing.ends_with("Content-Length: " + std::to_string(3 * kObsPieceBytes) +
                                      "\r\nConnection: close\r\n\r\n"));
  EXPECT_EQ(refill_outgoing(head), ObsRefill::AllSent) << "HEAD sends no body";
}

TEST_F(ObsConnection, a_file_that_ends_before_its_announced_length_breaks_the_answer) {
  write_file("big.bin", 3 * kObsPieceBytes);
  ObsExchange x = requested("GET", "/packs/big/big.bin");
  // The first piece is read while the file is whole; the file is then cut to one piece plus 10
  // bytes, which is less than the length already announced.
  ASSERT_EQ(refill_outgoing(x), ObsRefill::Piece);
  fs::resize_file(root_ / "packs/big/big.bin", kObsPieceBytes + 10);
  EXPECT_EQ(refill_outgoing(x), ObsRefill::Broken);
}

TEST_F(ObsConnection, a_client_that_keeps_sending_after_its_answer_is_cut_off) {
  ObsExchange x = requested("POST", "/obs-state.json");
  // Once the answer is finished, further bytes from the client are taken and dropped, up to
  // kObsMaxDroppedBytes in total.
  finish_sending(x, Clock::now());
  const std::string chunk(4096, 'b');
  size_t taken = 0;
  // Feeds 4096-byte chunks until the exchange stops staying open.
  while (take_received_bytes(args_, x, chunk, Clock::now()) == ObsKeep::Open) {
    taken += chunk.size();
    ASSERT_LE(taken, kObsMaxDroppedBytes) << "still taking bytes past the limit";
  }
  // The close must come no later than the chunk that crosses the limit.
  EXPECT_GT(taken + chunk.size(), kObsMaxDroppedBytes);
}

TEST(ObsGiveWay, a_finished_answer_goes_first_then_the_longest_stalled) {
  auto t0 = Clock::now();
  auto exchange = [](ObsPhase phase, Clock::time_point last_progress) {
    ObsExchange x;
    x.phase = phase;
    x.last_progress = last_progress;
    return x;
  };
  ObsExchange closing_recent = exchange(ObsPhase::Closing, t0 + 5s);
  ObsExchange silent_old = exchange(ObsPhase::ReadingHead, t0);
  ObsExchange not_reading = exchange(ObsPhase::Sending, t0 + 1s);
  ObsExchange new_request = exchange(ObsPhase::ReadingHead, t0 + 4s);

  // A Closing exchange gives way first, even though its last progress is the most recent.
  EXPECT_TRUE(gives_way_before(closing_recent, silent_old));
  EXPECT_FALSE(gives_way_before(silent_old, closing_recent));
  // In both of these pairs the phases differ, and the exchange with the older last progress gives
  // way: t0 before t0+1s, and t0+1s before t0+4s.
  EXPECT_TRUE(gives_way_before(silent_old, not_reading));
  EXPECT_TRUE(gives_way_before(not_reading, new_request));
  EXPECT_FALSE(gives_way_before(new_request, not_reading));
}

}  // namespace
}  // namespace vesk
