#include "time_text.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace vesk::game {

int64_t system_now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t steady_now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string iso_time(int64_t epoch_ms) {
  const time_t seconds = static_cast<time_t>(epoch_ms / 1000);
  const int millis = static_cast<int>(epoch_ms % 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, millis);
  return text;
}

nlohmann::ordered_json iso_time_or_null(int64_t epoch_ms) {
  if (epoch_ms <= 0) {
    return nullptr;
  }
  return iso_time(epoch_ms);
}

int64_t seconds_until(int64_t then_ms, int64_t now_ms) {
  if (then_ms <= now_ms) {
    return 0;
  }
  return (then_ms - now_ms + 999) / 1000;
}

}  // namespace vesk::game
