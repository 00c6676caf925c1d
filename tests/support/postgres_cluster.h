// PostgresCluster: a PostgreSQL cluster of one test program or benchmark,
// in a folder of its own (tests/support/postgres_cluster.sh), removed at the
// end. Its processes can be stopped and continued, as a host that hangs.
//
//   PostgresCluster cluster(folder, ClusterDisk::Unflushed);
//   TestDatabase db(folder, cluster.folder());
//   cluster.signal_processes(SIGSTOP);  // nothing answers now
//
// The program defines VESK_POSTGRES_CLUSTER_SCRIPT, the script's path.
// Thread rules: one thread.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk::testing {

// Unflushed: a crash of the machine loses only test data (tests); Flushed:
// every commit on disk as in production (benchmarks).
enum class ClusterDisk { Unflushed = 1, Flushed };

class PostgresCluster {
 public:
  PostgresCluster(const std::filesystem::path& folder, ClusterDisk disk)
      : m_state((folder / "postgres-cluster").string()) {
    const std::string command = std::string(VESK_POSTGRES_CLUSTER_SCRIPT) + " start '" + m_state +
                                "'" + (disk == ClusterDisk::Flushed ? " --durable" : "");
    if (std::system(command.c_str()) != 0) {
      throw std::runtime_error("the PostgreSQL cluster did not start");
    }
    std::getline(std::ifstream(m_state), m_folder);
  }
  ~PostgresCluster() {
    const std::string command =
        std::string(VESK_POSTGRES_CLUSTER_SCRIPT) + " stop '" + m_state + "'";
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "the PostgreSQL cluster did not stop\n");
    }
  }
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  // The socket folder: postgresql://postgres@/DATABASE?host=FOLDER.
  const std::string& folder() const { return m_folder; }
  // The path of its Unix socket.
  std::string socket_path() const { return m_folder + "/.s.PGSQL.5432"; }

  // Sends the signal to the postmaster, then to every process it started:
  // stopped first, it starts no new one meanwhile.
  void signal_processes(int signal_number) const {
    const pid_t postmaster = postmaster_pid();
    ::kill(postmaster, signal_number);
    const std::string task = std::to_string(postmaster);
    std::ifstream children("/proc/" + task + "/task/" + task + "/children");
    for (pid_t child = 0; children >> child;) {
      ::kill(child, signal_number);
    }
  }

 private:
  pid_t postmaster_pid() const {
    pid_t pid = 0;
    std::ifstream(m_folder + "/data/postmaster.pid") >> pid;
    if (pid <= 0) {
      throw std::runtime_error("no postmaster.pid in " + m_folder);
    }
    return pid;
  }

  std::string m_state;
  std::string m_folder;
};

}  // namespace vesk::testing
