#include "router.h"

#include <array>

#include "error_texts.h"

namespace vesk::game {

namespace {

using Operation = ApiReply (*)(GameContext&, const ApiRequest&);

struct Route {
  const char* method;
  std::vector<std::string_view> pattern;  // "*" matches one segment
  Operation operation;
};

// Literal routes come before patterns so "/api/mailbox/collect" is never a code.
const std::vector<Route>& routes() {
  static const std::vector<Route> table = {
      {"POST", {"api", "runs"}, create_run},
      {"GET", {"api", "runs", "me"}, get_me},
      {"PATCH", {"api", "runs", "name"}, update_pet_name},
      {"PATCH", {"api", "runs", "items"}, update_items},
      {"POST", {"api", "runs", "heartbeat"}, heartbeat},
      {"POST", {"api", "runs", "action"}, action},
      {"POST", {"api", "runs", "recover"}, recover},
      {"POST", {"api", "runs", "kill"}, kill_run},
      {"PATCH", {"api", "runs", "privacy"}, update_privacy},
      {"POST", {"api", "runs", "codes", "rotate"}, rotate_code},
      {"GET", {"api", "mailbox"}, get_mailbox},
      {"POST", {"api", "mailbox", "collect"}, collect_mailbox},
      {"POST", {"api", "friends", "connect"}, connect_friend},
      {"GET", {"api", "friends", "snapshots"}, get_friend_snapshots},
      {"POST", {"api", "friends", "send-visit"}, send_friend_visit},
      {"POST", {"api", "friends", "visit", "claim"}, claim_incoming_visit},
      {"GET", {"api", "texts", "visit"}, get_visit_texts},
      {"GET", {"api", "ranking"}, get_ranking},
      {"GET", {"api", "hall-of-fame"}, get_hall_of_fame},
      {"GET", {"api", "visit", "*"}, visit_pub},
      {"POST", {"api", "mailbox", "*"}, send_mailbox},
      {"DELETE", {"api", "friends", "*"}, remove_friend},
      {"GET", {"api", "updates", "*", "*", "*"}, check_update},
  };
  return table;
}

bool matches(const Route& route, const std::vector<std::string>& path) {
  if (route.pattern.size() != path.size()) {
    return false;
  }
  for (size_t i = 0; i < path.size(); ++i) {
    if (route.pattern[i] != "*" && route.pattern[i] != path[i]) {
      return false;
    }
    if (route.pattern[i] == "*" && path[i].empty()) {
      return false;
    }
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    if (i + 2 >= text.size()) {
      return std::nullopt;
    }
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return decoded;
}

std::string bearer_of(std::string_view header) {
  constexpr std::string_view kScheme = "Bearer ";
  if (header.size() <= kScheme.size() || header.substr(0, kScheme.size()) != kScheme) {
    return {};
  }
  return trim_blanks(header.substr(kScheme.size()));
}

}  // namespace

std::optional<ApiRequest> decode_target(const RawRequest& raw) {
  ApiRequest request;
  request.method = raw.method;
  request.body = raw.body;
  request.client_address = raw.client_address;
  request.bearer_token = bearer_of(raw.authorization);
  std::string_view target = raw.target;
  std::string_view query;
  if (const size_t mark = target.find('?'); mark != std::string_view::npos) {
    query = target.substr(mark + 1);
    target = target.substr(0, mark);
  }
  if (target.empty() || target[0] != '/') {
    return std::nullopt;
  }
  target.remove_prefix(1);
  while (true) {
    const size_t slash = target.find('/');
    auto segment = percent_decode(target.substr(0, slash));
    if (!segment) {
      return std::nullopt;
    }
    request.path.push_back(std::move(*segment));
    if (slash == std::string_view::npos) {
      break;
    }
    target.remove_prefix(slash + 1);
  }
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const size_t equals = pair.find('=');
    auto key = percent_decode(pair.substr(0, equals));
    auto value = percent_decode(equals == std::string_view::npos ? std::string_view()
                                                                 : pair.substr(equals + 1));
    if (!key || !value) {
      return std::nullopt;
    }
    request.query.emplace(std::move(*key), std::move(*value));
    if (amp == std::string_view::npos) {
      break;
    }
    query.remove_prefix(amp + 1);
  }
  return request;
}

ApiReply dispatch(GameContext& game, const RawRequest& raw) {
  auto request = decode_target(raw);
  if (!request) {
    return error_reply(400, kBadRequest);
  }
  const std::string method = raw.method == "HEAD" ? "GET" : raw.method;
  bool path_known = false;
  for (const auto& route : routes()) {
    if (!matches(route, request->path)) {
      continue;
    }
    if (method == route.method) {
      return route.operation(game, *request);
    }
    path_known = true;
  }
  return path_known ? error_reply(405, kMethodNotAllowed) : error_reply(404, kUnknownPath);
}

}  // namespace vesk::game
