// A database that stops answering, under load: its processes stopped (a
// hung host), or a path to it that drops everything. Requests that need the
// database get 503 with the German text within a few seconds, a request that
// needs none is answered as usual meanwhile, and once the database answers
// again the same server process serves on. Clients that send their actions
// again with their ids, as the pages do, through a stopped database and
// commits whose answers are lost: every action counts once, none that was
// acknowledged is lost. A database that answers but holds one run's row for
// long (another session's transaction) is no outage: that run's writes fail
// one by one, the other runs are served.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "game_server_process.h"
#include "postgres_cluster.h"
#include "raw_http.h"
#include "silent_proxy.h"
#include "wait_until.h"

namespace vesk::testing {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr const char* kUnreachableText =
    "Datenbank nicht erreichbar – bitte später erneut versuchen.";
constexpr const char* kBusyText =
    "Der Server ist gerade überlastet – bitte später erneut versuchen.";
// More clients than the server has workers (64), each sending again soon
// after its answer.
constexpr int kClients = 80;
constexpr auto kClientPause = std::chrono::milliseconds(100);
// Generous for a busy two-core machine: the server gives up after 3 s.
constexpr double kFewSeconds = 10;
// The pages give up on a request after 4 s.
constexpr double kPagesTimeoutSeconds = 4;

enum class Outage { Stopped = 1, Silent };

struct OutageCase {
  const char* what;
  Outage outage;
};

void PrintTo(const OutageCase& c, std::ostream* out) {
  *out << c.what;
}

struct Answer {
  int status = 0;
  std::string error;
  double seconds = 0;
};

Answer timed_call(const GameServerProcess& server, const std::string& method,
                  const std::string& path, const std::string& body = {},
                  const std::string& token = {}) {
  const auto start = Clock::now();
  const JsonReply reply = server.call(method, path, body, token);
  Answer answer;
  answer.status = reply.status;
  if (reply.body.is_object() && reply.body.contains("error")) {
    answer.error = reply.body["error"];
  }
  answer.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return answer;
}

// A PostgreSQL cluster of the suite's own, which its tests may stop.
class OwnCluster : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/vesk-outage-test.XXXXXX";
    s_folder = new std::filesystem::path(mkdtemp(pattern));
    s_cluster = new PostgresCluster(*s_folder, ClusterDisk::Unflushed);
  }
  static void TearDownTestSuite() {
    delete s_cluster;
    std::filesystem::remove_all(*s_folder);
    delete s_folder;
  }

  static std::filesystem::path* s_folder;
  static PostgresCluster* s_cluster;
};

std::filesystem::path* OwnCluster::s_folder = nullptr;
PostgresCluster* OwnCluster::s_cluster = nullptr;

class DatabaseOutage : public OwnCluster, public ::testing::WithParamInterface<OutageCase> {};

// Starts the outage of the case; ends it when it goes, whatever happened.
class OutageScope {
 public:
  OutageScope(Outage outage, const PostgresCluster& cluster, SilentProxy& proxy)
      : m_outage(outage), m_cluster(cluster), m_proxy(proxy) {
    if (m_outage == Outage::Stopped) {
      m_cluster.signal_processes(SIGSTOP);
    } else {
      m_proxy.fall_silent();
    }
  }
  ~OutageScope() { end(); }
  void end() {
    if (m_ended) {
      return;
    }
    m_ended = true;
    if (m_outage == Outage::Stopped) {
      m_cluster.signal_processes(SIGCONT);
    } else {
      m_proxy.pass_again();
    }
  }

 private:
  Outage m_outage;
  const PostgresCluster& m_cluster;
  SilentProxy& m_proxy;
  bool m_ended = false;
};

TEST_P(DatabaseOutage, needs_of_the_database_get_503_soon_others_are_served_and_service_resumes) {
  TestDatabase db(*s_folder, s_cluster->folder());
  SilentProxy proxy(s_cluster->socket_path());
  const std::string address =
      GetParam().outage == Outage::Silent
          ? "postgresql://postgres@127.0.0.1:" + std::to_string(proxy.port()) + "/" +
                db.postgres_name()
          : db.address();
  GameServerProcess server({}, RLIM_INFINITY, VESK_GAME_SERVER_BIN, address);
  const std::string token = create_run(server)["run_token"];
  const std::string pat = json{{"type", "pat"}}.dump();
  ASSERT_EQ(server.call("POST", "/api/runs/action", pat, token).status, 200);

  OutageScope outage(GetParam().outage, *s_cluster, proxy);
  std::mutex answers_mutex;
  std::vector<Answer> answers;
  std::atomic<bool> done{false};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&] {
      while (!done) {
        Answer answer = timed_call(server, "POST", "/api/runs/action", pat, token);
        {
          std::lock_guard lock(answers_mutex);
          answers.push_back(std::move(answer));
        }
        std::this_thread::sleep_for(kClientPause);
      }
    });
  }
  const bool refused = wait_until([&] {
    std::lock_guard lock(answers_mutex);
    return !answers.empty();
  });
  // Meanwhile the clients keep every worker of a server that waits on the
  // database busy.
  std::vector<Answer> texts;
  for (int i = 0; i < 3 && refused; ++i) {
    texts.push_back(timed_call(server, "GET", "/api/texts/visit"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  done = true;
  for (auto& client : clients) {
    client.join();
  }
  outage.end();

  ASSERT_TRUE(refused) << "no answer while the database was out of reach";
  for (const auto& answer : texts) {
    EXPECT_EQ(answer.status, 200);
    EXPECT_LT(answer.seconds, kPagesTimeoutSeconds);
  }
  int late = 0;
  for (const auto& answer : answers) {
    EXPECT_EQ(answer.status, 503);
    EXPECT_EQ(answer.error, kUnreachableText);
    late += answer.seconds >= kFewSeconds ? 1 : 0;
  }
  EXPECT_EQ(late, 0) << "of " << answers.size() << " pats";

  // The same process, never restarted.
  EXPECT_TRUE(wait_until([&] {
    return server.call("POST", "/api/runs/action", pat, token).status == 200;
  })) << server.error_log();
  const std::string log = server.error_log();
  EXPECT_NE(log.find("POST /api/runs/action: Datenbank nicht erreichbar"), std::string::npos)
      << log;
}

// One overlay as the pages send its actions: each gets its id when it is
// made and waits in a queue (at most 25) until the server acknowledges it;
// the head is sent again after any failure but a refusal for good (400,
// 409, 410), and a send that gets no answer within the pages' 4 s counts
// as a failure, whether or not the server goes on with it.
class ResendingOverlay {
 public:
  ResendingOverlay(int port, std::string token, int number)
      : m_port(port), m_token(std::move(token)), m_number(number) {}

  // Makes an action when there is room, then sends the head once.
  void step() {
    if (m_queue.size() < kQueueRoom) {
      m_queue.push_back(next_id());
      ++m_made;
    }
    send_head();
  }
  // Sends the head until the queue is empty or the time is up.
  bool drain(std::chrono::steady_clock::time_point deadline) {
    while (!m_queue.empty() && std::chrono::steady_clock::now() < deadline) {
      send_head();
    }
    return m_queue.empty();
  }

  const std::string& token() const { return m_token; }
  int made() const { return m_made; }
  int acknowledged() const { return m_acknowledged; }
  int dropped() const { return m_dropped; }
  int failures() const { return m_failures; }

 private:
  static constexpr size_t kQueueRoom = 25;

  std::string next_id() {
    char id[32];
    std::snprintf(id, sizeof id, "%d-%05d", 1767225600 + m_number, m_made);
    return id;
  }

  void send_head() {
    httplib::Client client("127.0.0.1", m_port);
    client.set_connection_timeout(std::chrono::seconds(4));
    client.set_read_timeout(std::chrono::seconds(4));
    client.set_write_timeout(std::chrono::seconds(4));
    const std::string body = json{{"type", "pat"}, {"id", m_queue.front()}}.dump();
    const auto result = client.Post("/api/runs/action", {{"Authorization", "Bearer " + m_token}},
                                    body, "application/json");
    const int status = result ? result->status : 0;
    if (status == 200) {
      m_queue.pop_front();
      ++m_acknowledged;
      return;
    }
    if (status == 400 || status == 409 || status == 410) {
      m_queue.pop_front();
      ++m_dropped;
      return;
    }
    ++m_failures;
    std::this_thread::sleep_for(kClientPause);
  }

  int m_port;
  std::string m_token;
  int m_number;
  std::deque<std::string> m_queue;
  int m_made = 0;
  int m_acknowledged = 0;
  int m_dropped = 0;
  int m_failures = 0;
};

class ResendingThroughOutages : public OwnCluster {};

TEST_F(ResendingThroughOutages, every_action_counts_once_and_none_acknowledged_is_lost) {
  constexpr int kOverlays = 32;
  constexpr auto kOverlayPause = std::chrono::milliseconds(250);
  // Commits that went through without an answer, in each round of them.
  constexpr int kLostPerRound = 8;
  TestDatabase db(*s_folder, s_cluster->folder());
  SilentProxy proxy(s_cluster->socket_path());
  GameServerProcess server(
      {}, RLIM_INFINITY, VESK_GAME_SERVER_BIN,
      "postgresql://postgres@127.0.0.1:" + std::to_string(proxy.port()) + "/" + db.postgres_name());
  std::vector<std::unique_ptr<ResendingOverlay>> overlays;
  for (int i = 0; i < kOverlays; ++i) {
    // Each from an address of its own: new runs are limited per address.
    const RawReply made = raw_exchange(server.port(), http_request("POST", "/api/runs"),
                                       "127.0.1." + std::to_string(i + 1));
    ASSERT_EQ(made.status, 200) << made.body;
    overlays.push_back(
        std::make_unique<ResendingOverlay>(server.port(), made.json()["run_token"], i));
  }

  std::atomic<bool> done{false};
  std::atomic<int> acknowledged{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> clients;
  for (auto& overlay : overlays) {
    clients.emplace_back([&, raw = overlay.get()] {
      while (!done) {
        const int before_acknowledged = raw->acknowledged();
        const int before_failures = raw->failures();
        raw->step();
        acknowledged += raw->acknowledged() - before_acknowledged;
        failures += raw->failures() - before_failures;
        // A person's pace, within the actions' allowance (one per 200 ms).
        std::this_thread::sleep_for(kOverlayPause);
      }
    });
  }
  // Served, failed for a while, served again: each step waits for what
  // the clients report.
  auto served_again = [&] {
    const int from = acknowledged;
    return wait_until([&] { return acknowledged >= from + kOverlays; });
  };
  auto failing = [&] {
    const int from = failures;
    return wait_until([&] { return failures >= from + kOverlays; });
  };
  EXPECT_TRUE(served_again());
  for (int round = 0; round < 2; ++round) {
    s_cluster->signal_processes(SIGSTOP);
    const bool failed_while_stopped = failing();
    s_cluster->signal_processes(SIGCONT);
    EXPECT_TRUE(failed_while_stopped) << "round " << round;
    EXPECT_TRUE(served_again()) << "round " << round << server.error_log();

    proxy.lose_commit_answers();
    const int lost_before = proxy.lost_commit_answers();
    const bool answers_lost =
        wait_until([&] { return proxy.lost_commit_answers() >= lost_before + kLostPerRound; });
    proxy.pass_again();
    EXPECT_TRUE(answers_lost) << "round " << round;
    EXPECT_TRUE(served_again()) << "round " << round << server.error_log();
  }
  done = true;
  for (auto& client : clients) {
    client.join();
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  int made = 0;
  for (const auto& overlay : overlays) {
    EXPECT_TRUE(overlay->drain(deadline)) << "a queue left unsent";
    EXPECT_EQ(overlay->dropped(), 0);
    const json run = server.call("GET", "/api/runs/me", "", overlay->token()).body;
    // Every action made was acknowledged in the end, and counted once.
    EXPECT_EQ(overlay->acknowledged(), overlay->made());
    EXPECT_EQ(run["pats_given"], overlay->made()) << run;
    EXPECT_EQ(run["xp"], 10 * overlay->made()) << run;
    made += overlay->made();
  }

  std::printf("%d actions, %d failed sends, %d commits whose answer was lost\n", made,
              failures.load(), proxy.lost_commit_answers());
}

INSTANTIATE_TEST_SUITE_P(Cases, DatabaseOutage,
                         ::testing::Values(OutageCase{"stopped_cluster", Outage::Stopped},
                                           OutageCase{"silent_path", Outage::Silent}),
                         [](const auto& tested) { return std::string(tested.param.what); });

// A session of its own that holds one run's row (SELECT … FOR UPDATE in an
// open transaction) until released, as a long transaction or maintenance.
class HeldRow {
 public:
  HeldRow(const std::string& address, const std::string& run_id)
      : m_connection(PQconnectdb(address.c_str())) {
    exec("BEGIN", {});
    exec("SELECT 1 FROM runs WHERE run_id = $1 FOR UPDATE", {run_id});
  }
  ~HeldRow() { PQfinish(m_connection); }
  HeldRow(const HeldRow&) = delete;
  HeldRow& operator=(const HeldRow&) = delete;
  void release() { exec("ROLLBACK", {}); }

 private:
  void exec(const char* sql, const std::vector<std::string>& texts) {
    std::vector<const char*> values;
    for (const auto& text : texts) {
      values.push_back(text.c_str());
    }
    PGresult* result = PQexecParams(m_connection, sql, static_cast<int>(values.size()), nullptr,
                                    values.data(), nullptr, nullptr, 0);
    const auto status = PQresultStatus(result);
    const std::string failure = PQresultErrorMessage(result);
    PQclear(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      throw std::runtime_error(std::string(sql) + ": " + failure);
    }
  }
  PGconn* m_connection;
};

// How the runs that are not held send: pats at about the pages' pace, or
// as fast as answers come, reads of the run between pats (far more clients
// at once than the server has sessions).
enum class Pace { Paced = 1, BackToBack };

struct HeldRowCase {
  const char* what;
  int other_runs;
  Pace pace;
};

void PrintTo(const HeldRowCase& c, std::ostream* out) {
  *out << c.what;
}

class OneRowHeld : public OwnCluster, public ::testing::WithParamInterface<HeldRowCase> {};

// While one run's row is held, that run's pats fail, each in about the time
// the server gives a request, and say the server is busy, not that the
// database is unreachable; every other run is served throughout. The row
// is held until the held run was refused three times, about as long as
// the statement time-outs of three requests in a row (the 10 s of a long
// transaction).
TEST_P(OneRowHeld, fails_that_runs_writes_one_by_one_and_serves_every_other_run) {
  constexpr int kHeldRefusals = 3;
  constexpr int kLeastAnswersEach = 3;
  TestDatabase db(*s_folder, s_cluster->folder());
  GameServerProcess server({"--trusted-proxy", "127.0.0.1"}, RLIM_INFINITY, VESK_GAME_SERVER_BIN,
                           db.address());
  // Each run from an address of its own, as the pages of many streamers.
  struct Run {
    std::string id;
    std::string token;
  };
  std::vector<Run> runs;
  for (int i = 0; i <= GetParam().other_runs; ++i) {
    const auto made = server.call("POST", "/api/runs", "", "",
                                  {{"X-Forwarded-For", "10.0." + std::to_string(i / 200) + "." +
                                                           std::to_string(i % 200 + 1)}});
    ASSERT_EQ(made.status, 200) << server.error_log();
    runs.push_back({made.body["run_id"], made.body["run_token"]});
  }
  const std::string pat = json{{"type", "pat"}}.dump();
  const Run& held_run = runs.front();

  HeldRow held(db.address(), held_run.id);
  std::mutex answers_mutex;
  std::map<size_t, std::vector<Answer>> answers;  // by run
  std::atomic<bool> done{false};
  std::vector<std::thread> clients;
  for (size_t run = 0; run < runs.size(); ++run) {
    clients.emplace_back([&, run] {
      const std::string& token = runs[run].token;
      auto keep = [&](Answer answer) {
        std::lock_guard lock(answers_mutex);
        answers[run].push_back(std::move(answer));
      };
      while (!done) {
        const auto sent = Clock::now();
        keep(timed_call(server, "POST", "/api/runs/action", pat, token));
        // The run's allowance refills one action every 200 ms.
        const auto next_pat = sent + std::chrono::milliseconds(250);
        while (!done && Clock::now() < next_pat) {
          if (run == 0 || GetParam().pace == Pace::Paced) {
            std::this_thread::sleep_until(next_pat);
          } else {
            keep(timed_call(server, "GET", "/api/runs/me", "", token));
          }
        }
      }
    });
  }
  auto held_refusals = [&] {
    std::lock_guard lock(answers_mutex);
    return std::count_if(answers[0].begin(), answers[0].end(),
                         [](const Answer& answer) { return answer.status != 200; });
  };
  auto fewest_answers = [&] {
    std::lock_guard lock(answers_mutex);
    size_t fewest = SIZE_MAX;
    for (size_t run = 1; run < runs.size(); ++run) {
      fewest = std::min(fewest, answers[run].size());
    }
    return fewest;
  };
  const bool refused = wait_until([&] { return held_refusals() >= kHeldRefusals; });
  const bool others_answered = wait_until([&] { return fewest_answers() >= kLeastAnswersEach; });
  held.release();
  // Once released, the held run is served again.
  const bool served_again = wait_until([&] {
    std::lock_guard lock(answers_mutex);
    return !answers[0].empty() && answers[0].back().status == 200;
  });
  done = true;
  for (auto& client : clients) {
    client.join();
  }

  ASSERT_TRUE(refused) << server.error_log();
  EXPECT_TRUE(others_answered) << server.error_log();
  EXPECT_TRUE(served_again) << server.error_log();
  std::map<int, int> held_statuses;
  int held_late = 0;
  for (const auto& answer : answers[0]) {
    ++held_statuses[answer.status];
    if (answer.status != 200) {
      EXPECT_EQ(answer.status, 503);
      EXPECT_EQ(answer.error, kBusyText);
    }
    held_late += answer.seconds >= kFewSeconds ? 1 : 0;
  }
  EXPECT_EQ(held_late, 0) << ::testing::PrintToString(held_statuses);
  std::map<int, int> other_statuses;
  for (size_t run = 1; run < runs.size(); ++run) {
    for (const auto& answer : answers[run]) {
      ++other_statuses[answer.status];
    }
  }
  EXPECT_EQ(other_statuses.size(), 1u) << ::testing::PrintToString(other_statuses);
  EXPECT_GT(other_statuses[200], 0) << ::testing::PrintToString(other_statuses);
  const std::string log = server.error_log();
  EXPECT_EQ(log.find("nicht erreichbar"), std::string::npos) << log;
  EXPECT_NE(log.find("POST /api/runs/action: Datenbank ausgelastet"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Cases, OneRowHeld,
                         ::testing::Values(HeldRowCase{"paced_40_runs", 39, Pace::Paced},
                                           HeldRowCase{"back_to_back_80_runs", 79,
                                                       Pace::BackToBack}),
                         [](const auto& tested) { return std::string(tested.param.what); });

}  // namespace
}  // namespace vesk::testing
