// A database that stops answering, under load: its processes stopped (a
// hung host), or a path to it that drops everything. Requests that need the
// database get 503 with the German text within a few seconds, a request that
// needs none is answered as usual meanwhile, and once the database answers
// again the same server process serves on.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "game_server_process.h"
#include "postgres_cluster.h"
#include "silent_proxy.h"
#include "wait_until.h"

namespace vesk::testing {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr const char* kUnreachableText =
    "Datenbank nicht erreichbar – bitte später erneut versuchen.";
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

class DatabaseOutage : public ::testing::TestWithParam<OutageCase> {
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

std::filesystem::path* DatabaseOutage::s_folder = nullptr;
PostgresCluster* DatabaseOutage::s_cluster = nullptr;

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

INSTANTIATE_TEST_SUITE_P(Cases, DatabaseOutage,
                         ::testing::Values(OutageCase{"stopped_cluster", Outage::Stopped},
                                           OutageCase{"silent_path", Outage::Silent}),
                         [](const auto& tested) { return std::string(tested.param.what); });

}  // namespace
}  // namespace vesk::testing
