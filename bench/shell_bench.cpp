// Shell benchmark: the real GTK shell with the real pages, measuring the
// page-to-native `invoke` round trip (in the overlay page) and the memory of
// the whole process tree (this process and its WebKit children) once both
// pages are loaded and idle, the hub hidden.
//
//   tools/with-desktop.sh build/linux/bench/shell_bench [calls] [idle_seconds]
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "brotli_stream.h"
#include "embedded_reader.h"
#include "gtk_shell.h"
#include "lib/runtime/app_context.h"
#include "process_memory.h"

namespace {

using namespace vesk;

// The round-trip loop, added to the real overlay page.
std::string main_page_probe(int calls) {
  return R"(<script>
(async () => {
  const vesk = window.__vesk;
  await vesk.invoke('bench_ready', {});
  await new Promise((resolve) => setTimeout(resolve, 500));
  for (let i = 0; i < 200; i++) await vesk.invoke('bench_ping', { i });
  const calls = )" +
         std::to_string(calls) + R"(;
  const small = [];
  const start = performance.now();
  for (let i = 0; i < calls; i++) {
    const t0 = performance.now();
    await vesk.invoke('bench_ping', { i, active: true });
    small.push(performance.now() - t0);
  }
  const smallTotal = performance.now() - start;
  const text = 'x'.repeat(100000);
  const big = [];
  for (let i = 0; i < 100; i++) {
    const t0 = performance.now();
    await vesk.invoke('bench_ping', { text });
    big.push(performance.now() - t0);
  }
  await vesk.invoke('bench_result', { small, smallTotal, big });
})();
</script>)";
}

const std::string kHubProbe = "<script>window.__vesk.invoke('bench_ready', {});</script>";

std::string with_script(std::string html, const std::string& script) {
  auto body = html.rfind("</body>");
  if (body == std::string::npos)
    return html + script;
  return html.insert(body, script);
}

// The real table with the two pages replaced by their measured copies.
class BenchFiles {
 public:
  BenchFiles(const EmbeddedFiles& real, int calls) {
    for (const EmbeddedFile& file : real.files) {
      if (file.path == "/index.html" || file.path == "/hub.html") {
        std::string plain = read_embedded_file(real, file.path).value_or("");
        plain = with_script(plain, file.path == "/index.html" ? main_page_probe(calls) : kHubProbe);
        m_plain_sizes.push_back(plain.size());
        m_streams.push_back(brotli_uncompressed_stream(plain));
      } else {
        m_plain_sizes.push_back(file.plain_bytes);
        m_streams.emplace_back();
      }
    }
    std::size_t i = 0;
    for (const EmbeddedFile& file : real.files) {
      EmbeddedFile copy = file;
      if (!m_streams[i].empty())
        copy.brotli = m_streams[i];
      copy.plain_bytes = m_plain_sizes[i];
      m_entries.push_back(copy);
      ++i;
    }
    m_table = {m_entries, real.script_hashes};
  }
  const EmbeddedFiles& table() const { return m_table; }

 private:
  std::vector<std::vector<unsigned char>> m_streams;
  std::vector<std::size_t> m_plain_sizes;
  std::vector<EmbeddedFile> m_entries;
  EmbeddedFiles m_table;
};

struct Stats {
  double mean = 0, p50 = 0, p95 = 0, max = 0;
};

Stats stats_of(std::vector<double> ms) {
  Stats s;
  if (ms.empty())
    return s;
  std::sort(ms.begin(), ms.end());
  s.mean = std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
  s.p50 = ms[ms.size() / 2];
  s.p95 = ms[ms.size() * 95 / 100];
  s.max = ms.back();
  return s;
}

struct BenchState {
  std::mutex mutex;
  std::condition_variable changed;
  int ready = 0;
  std::optional<nlohmann::json> result;
};

void print_memory(const char* when) {
  uint64_t total = 0;
  std::printf("process tree PSS (%s):\n", when);
  for (const ProcessMemory& p : process_tree_memory(getpid())) {
    std::printf("  %7d %-22s %8.1f MB\n", p.pid, p.name.c_str(),
                static_cast<double>(p.pss_kib) / 1024.0);
    total += p.pss_kib;
  }
  std::printf("  total %31.1f MB\n", static_cast<double>(total) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  int idle_seconds = argc > 2 ? std::max(0, std::atoi(argv[2])) : 8;

  BenchFiles files(embedded_files(), calls);
  AppContext context = build_app_context(files.table());
  BenchState state;
  auto started = std::chrono::steady_clock::now();
  std::optional<double> ready_ms;

  auto builder = make_gtk_app_builder();
  builder->set_command_handler([&](Shell&, InvokeCall& call) {
    if (call.command == "bench_ping") {
      call.respond(nlohmann::ordered_json(nullptr));
      return true;
    }
    if (call.command == "bench_ready" || call.command == "bench_result") {
      {
        std::lock_guard lock(state.mutex);
        if (call.command == "bench_ready" && ++state.ready == 2)
          ready_ms =
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                  .count();
        if (call.command == "bench_result" && call.args)
          state.result = *call.args;
      }
      state.changed.notify_all();
      call.respond(nlohmann::ordered_json(nullptr));
      return true;
    }
    return false;
  });
  std::thread worker;
  builder->set_setup_hook([&](Shell& app) -> Result<void> {
    worker = std::thread([&] {
      std::unique_lock lock(state.mutex);
      bool done = state.changed.wait_for(lock, std::chrono::seconds(120),
                                         [&] { return state.ready == 2 && state.result; });
      lock.unlock();
      if (!done) {
        std::fprintf(stderr, "shell_bench: the pages did not report in time\n");
        app.exit(1);
        return;
      }
      nlohmann::json result = *state.result;
      Stats small = stats_of(result["small"].get<std::vector<double>>());
      Stats big = stats_of(result["big"].get<std::vector<double>>());
      std::printf("start to both pages loaded: %.0f ms\n", ready_ms.value_or(0));
      std::printf(
          "(the page clock counts in steps of up to 1 ms: per-call percentiles are "
          "coarse, the mean is exact)\n");
      std::printf(
          "invoke round trip, %d calls with small arguments: mean %.3f ms "
          "(from the loop's total), p50 %.3f ms, p95 %.3f ms, max %.3f ms\n",
          calls, result["smallTotal"].get<double>() / calls, small.p50, small.p95, small.max);
      std::printf(
          "invoke round trip, 100 calls with a 100 kB argument: mean %.3f ms, "
          "p50 %.3f ms, p95 %.3f ms\n",
          big.mean, big.p50, big.p95);
      std::fflush(stdout);
      std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
      print_memory("both pages loaded and idle, hub hidden");
      std::fflush(stdout);
      app.exit(0);
    });
    return success();
  });
  auto run = builder->run(context);
  if (worker.joinable())
    worker.join();
  if (!run) {
    std::fprintf(stderr, "shell_bench: %s\n", run.error().c_str());
    return 1;
  }
  return builder->exit_code();
}
