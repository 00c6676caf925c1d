// Reads without a token: a pet by public code, visit texts, ranking, hall
// of fame and the update endpoint.
#include "error_texts.h"
#include "level_curve.h"
#include "operations.h"
#include "releases.h"
#include "visit_texts.h"

namespace vesk::game {

namespace {

constexpr int64_t kListLimit = 100;
constexpr const char* kAnonymousPet = "Anonymes Pet";

std::string ranking_name(const RunRow& run) {
  if (run.ranking_visibility != "public") {
    return kAnonymousPet;
  }
  return run.pet_name.empty() ? run.pub_code : run.pet_name + " (" + run.pub_code + ")";
}

}  // namespace

ApiReply visit_pub(GameContext& game, const ApiRequest& request) {
  if (auto refusal =
          over_allowance(game, request, game.limits.code_lookup, request.client_address)) {
    return *refusal;
  }
  const std::string code = upper_ascii(trim_blanks(request.segment(2)));
  return in_read(game, request, [&](StoreTx& tx, ApiReply& reply) {
    auto run = tx.run_by_pub_code(code);
    if (!run || run->status == kStatusKilled) {
      reply = error_reply(404, kPubCodeNotFound);
      return;
    }
    reply = ok_reply({{"pub_code", run->pub_code},
                      {"pet_name", name_or_null(run->pet_name)},
                      {"pack_id", run->pack_id},
                      {"color_variant", run->color_variant},
                      {"level", level_progress(run->xp).level},
                      {"status", run->status},
                      {"mailbox_mode", run->mailbox_mode}});
  });
}

ApiReply get_visit_texts(GameContext&, const ApiRequest& request) {
  const auto found = request.query.find("version");
  if (found != request.query.end() && found->second == kVisitTextsVersion) {
    return ok_reply({{"changed", false}, {"version", kVisitTextsVersion}});
  }
  return ok_reply({{"changed", true}, {"version", kVisitTextsVersion}, {"texts", visit_texts()}});
}

ApiReply get_ranking(GameContext& game, const ApiRequest& request) {
  return in_read(game, request, [&](StoreTx& tx, ApiReply& reply) {
    auto entries = nlohmann::ordered_json::array();
    for (const auto& run : tx.ranking(kListLimit)) {
      const auto progress = level_progress(run.xp);
      entries.push_back({{"display_name", ranking_name(run)},
                         {"color_variant", run.color_variant},
                         {"level", progress.level},
                         {"xp", progress.xp}});
    }
    reply = ok_reply({{"entries", std::move(entries)}});
  });
}

ApiReply get_hall_of_fame(GameContext& game, const ApiRequest& request) {
  return in_read(game, request, [&](StoreTx& tx, ApiReply& reply) {
    auto entries = nlohmann::ordered_json::array();
    for (const auto& run : tx.hall_of_fame(kListLimit)) {
      const auto progress = level_progress(run.xp);
      entries.push_back({{"pet_name", name_or_null(run.pet_name)},
                         {"pack_id", run.pack_id},
                         {"color_variant", run.color_variant},
                         {"final_level", progress.level},
                         {"final_xp", progress.xp}});
    }
    reply = ok_reply({{"entries", std::move(entries)}});
  });
}

ApiReply check_update(GameContext& game, const ApiRequest& request) {
  const std::string& target = request.segment(2);
  const std::string& arch = request.segment(3);
  const auto current = parse_semver(request.segment(4));
  if (!is_safe_release_name(target) || !is_safe_release_name(arch) || !current) {
    return error_reply(400, kBadUpdateQuery);
  }
  auto newest = newest_release(game.settings.releases_dir, target, arch);
  if (!newest || compare_semver(newest->version, *current) <= 0) {
    return no_content_reply();
  }
  return ok_reply(std::move(newest->manifest));
}

}  // namespace vesk::game
