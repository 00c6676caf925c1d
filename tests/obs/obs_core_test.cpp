// The platform-free parts of the browser-source server: the state document
// cell, the port rule, the asset folders, the route choice and the static
// path rules with their content types. Runs natively and under Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "lib/obs/asset_dir.h"
#include "lib/obs/obs_port.h"
#include "lib/obs/obs_route.h"
#include "lib/obs/obs_state.h"
#include "lib/obs/static_file_path.h"
#include "lib/runtime/app_state.h"

// The shared fake does not build warning-free yet; its owner is mending it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wshadow"
#include "fake_shell.h"
#pragma GCC diagnostic pop

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Gives an AppState whose obs_state is a fresh start cell, so each test starts from the empty
// object.
AppState state_with_obs_cell() {
  AppState state;
  state.obs_state = make_start_cells().obs_state;
  return state;
}

TEST(ObsState, starts_as_empty_object_and_keeps_each_payload_byte_for_byte) {
  AppState state = state_with_obs_cell();
  // A fresh cell reads as the empty object before any update.
  EXPECT_EQ(read_obs_state(*state.obs_state), "{}");
  update_obs_state(state, "abc");
  EXPECT_EQ(read_obs_state(*state.obs_state), "abc");
  // The explicit length keeps the bytes after the embedded NUL, which a constructor taking a C
  // string would cut off.
  const std::string odd = std::string("{ \"a\" :\t1 }\n\0x", 15);
  update_obs_state(state, odd);
  EXPECT_EQ(read_obs_state(*state.obs_state), odd);
}

TEST(ObsState, unusable_cell_skips_the_write_and_reads_as_empty_object) {
  AppState state = state_with_obs_cell();
  update_obs_state(state, "first");
  // A throwing body makes the cell unusable, so the later update is skipped and the read falls
  // back to the empty object rather than to first.
  EXPECT_THROW(state.obs_state->with([](std::string&) { throw std::runtime_error("x"); }),
               std::runtime_error);
  update_obs_state(state, "second");
  EXPECT_EQ(read_obs_state(*state.obs_state), "{}");
}

struct PortCase {
  const char* value;  // nullptr: variable not set
  uint16_t port;
};

// Prints the raw value, or unset for a null pointer, so that a failing row can be found by its
// input.
void PrintTo(const PortCase& c, std::ostream* os) {
  *os << (c.value ? ::testing::PrintToString(std::string(c.value)) : "unset");
}

class ObsPortRule : public ::testing::TestWithParam<PortCase> {};

TEST_P(ObsPortRule, takes_only_a_plain_decimal_in_range) {
  EXPECT_EQ(resolve_obs_port(GetParam().value), GetParam().port);
}

// Accepted rows show that leading zeros and a single plus sign are allowed and that 0 is a valid
// result. Every other row gives 4815, including surrounding whitespace, a minus sign, two plus
// signs, a decimal point, other non-digits, an empty string, values over 65535 (even one too long
// for a 64-bit integer) and an unset variable.
INSTANTIATE_TEST_SUITE_P(
    Table, ObsPortRule,
    ::testing::Values(PortCase{"8080", 8080}, PortCase{"08080", 8080}, PortCase{"+8080", 8080},
                      PortCase{"0", 0}, PortCase{"65535", 65535}, PortCase{"000000065535", 65535},
                      PortCase{" 8080", 4815}, PortCase{"8080 ", 4815}, PortCase{"-1", 4815},
                      PortCase{"65536", 4815}, PortCase{"99999999999999999999", 4815},
                      PortCase{"80a", 4815}, PortCase{"", 4815}, PortCase{"+", 4815},
                      PortCase{"++80", 4815}, PortCase{"80.0", 4815},
                      PortCase{"\xef\xbc\x98", 4815}, PortCase{nullptr, 4815}));

// An entry under the resource folder is used when it exists, whether it is a file or a folder; a
// missing entry or no resource folder gives the fallback.
TEST(ResolveAssetDir, uses_the_resource_folder_entry_when_it_exists_else_the_fallback) {
  fs::path root = fs::temp_directory_path() / "vesk_asset_dir_test";
  fs::remove_all(root);
  fs::create_directories(root / "packs");
  std::ofstream(root / "items") << "a file counts too";

  testing::FakeShell app;
  app.resources = root;
  EXPECT_EQ(resolve_asset_dir(app, "packs", "../../assets/packs"), root / "packs");
  EXPECT_EQ(resolve_asset_dir(app, "items", "../../assets/items"), root / "items");
  // sounds does not exist under the root, so the fallback path comes back exactly as given.
  EXPECT_EQ(resolve_asset_dir(app, "sounds", "../../assets/sounds"),
            fs::path("../../assets/sounds"));

  // With no resource folder, an entry that exists on disk is not used.
  app.resources.reset();
  EXPECT_EQ(resolve_asset_dir(app, "packs", "../../assets/packs"), fs::path("../../assets/packs"));
  // This test has no fixture, so it removes its folder itself.
  fs::remove_all(root);
}

struct RouteCase {
  const char* target;
  ObsRouteKind kind;
  const char* rest;
};

void PrintTo(const RouteCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.target));
}

class ObsRouteTable : public ::testing::TestWithParam<RouteCase> {};

TEST_P(ObsRouteTable, routes_on_the_raw_path_before_the_first_question_mark) {
  ObsRoute route = choose_obs_route(GetParam().target);
  EXPECT_EQ(route.kind, GetParam().kind);
  EXPECT_EQ(route.rest, GetParam().rest);
}

// Only the part before the first question mark counts, matched with case and without
// percent-decoding, and a fragment is not cut off, so #x makes the path unknown. / and /obs give
// the page and /obs-state.json gives the state. packs and items need their trailing slash, and
// rest is what follows that prefix, up to the query.
INSTANTIATE_TEST_SUITE_P(
    Table, ObsRouteTable,
    ::testing::Values(RouteCase{"/", ObsRouteKind::Page, ""},
                      RouteCase{"/obs", ObsRouteKind::Page, ""},
                      RouteCase{"/obs?profile=chat", ObsRouteKind::Page, ""},
                      RouteCase{"/?profile=ingame", ObsRouteKind::Page, ""},
                      RouteCase{"/obs-state.json", ObsRouteKind::State, ""},
                      RouteCase{"/obs-state.json?ts=1?x", ObsRouteKind::State, ""},
                      RouteCase{"/obs-state.json#x", ObsRouteKind::NotFound, ""},
                      RouteCase{"/obs%2Dstate.json", ObsRouteKind::NotFound, ""},
                      RouteCase{"/obs/", ObsRouteKind::NotFound, ""},
                      RouteCase{"/OBS", ObsRouteKind::NotFound, ""},
                      RouteCase{"/index.html", ObsRouteKind::NotFound, ""},
                      RouteCase{"/obs.html", ObsRouteKind::NotFound, ""},
                      RouteCase{"//", ObsRouteKind::NotFound, ""},
                      RouteCase{"", ObsRouteKind::NotFound, ""},
                      RouteCase{"http://127.0.0.1:4815/obs", ObsRouteKind::NotFound, ""},
                      RouteCase{"/packs", ObsRouteKind::NotFound, ""},
                      RouteCase{"/items", ObsRouteKind::NotFound, ""},
                      RouteCase{"/packs/", ObsRouteKind::Packs, ""},
                      RouteCase{"/packs/a/b.png?x=/../", ObsRouteKind::Packs, "a/b.png"},
                      RouteCase{"/items/catalog.json", ObsRouteKind::Items, "catalog.json"},
                      RouteCase{"/PACKS/a.png", ObsRouteKind::NotFound, ""}));

struct PathCase {
  const char* rest;
  const char* expected;  // nullptr: refused
};

void PrintTo(const PathCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.rest));
}

class StaticPathRules : public ::testing::TestWithParam<PathCase> {};

TEST_P(StaticPathRules, keeps_every_accepted_path_below_the_folder) {
  const fs::path folder("served");
  std::optional<fs::path> got = static_file_path(folder, GetParam().rest);
  // A null expected value marks a refused path; the optional is printed only when the check fails,
  // that is, when a path came back.
  if (GetParam().expected == nullptr) {
    EXPECT_FALSE(got.has_value()) << got->string();
  } else {
    ASSERT_TRUE(got.has_value());
    std::string_view expected = GetParam().expected;
    // An empty expectation means the folder itself, as for an empty remainder.
    EXPECT_EQ(*got, expected.empty() ? folder : folder / fs::path(expected));
  }
}

// Accepted rows show that backslashes act as separators, empty and inner . parts are dropped, a
// trailing slash goes, percent escapes stay as written, and names that merely start or end with
// two dots are kept. Refused rows cover a leading slash or backslash, a leading ./, . or .. alone,
// any .. part (even one that comes back into the folder) and a drive-style part such as C: or z:
// at any depth.
INSTANTIATE_TEST_SUITE_P(
    Table, StaticPathRules,
    ::testing::Values(
        PathCase{"alpha-chibi/egg.png", "alpha-chibi/egg.png"},
        PathCase{"alpha-chibi\\egg.png", "alpha-chibi/egg.png"},
        PathCase{"alpha-chibi//egg.png", "alpha-chibi/egg.png"},
        PathCase{"alpha-chibi/./egg.png", "alpha-chibi/egg.png"},
        PathCase{"alpha-chibi/", "alpha-chibi"},
        PathCase{"alpha%2Dchibi/egg.png", "alpha%2Dchibi/egg.png"},
        PathCase{"a.b/..c/c..", "a.b/..c/c.."}, PathCase{"", ""},
        PathCase{"/alpha-chibi/egg.png", nullptr}, PathCase{"\\\\server\\share\\x.png", nullptr},
        PathCase{"./alpha-chibi/egg.png", nullptr}, PathCase{".", nullptr}, PathCase{"..", nullptr},
        PathCase{"alpha-chibi/../alpha-chibi/egg.png", nullptr},
        PathCase{"alpha-chibi\\..\\..\\secret", nullptr}, PathCase{"alpha-chibi/..", nullptr},
        PathCase{"C:/Windows/win.ini", nullptr}, PathCase{"C:x", nullptr},
        PathCase{"alpha-chibi/C:/Windows/win.ini", nullptr}, PathCase{"alpha-chibi/z:", nullptr}));

struct TypeCase {
  const char* name;
  const char* type;
};

void PrintTo(const TypeCase& c, std::ostream* os) {
  *os << c.name;
}

class StaticContentTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(StaticContentTypes, come_from_the_exact_extension_of_the_last_part) {
  EXPECT_EQ(static_content_type(GetParam().name), GetParam().type);
}

// The type comes from the text after the last dot of the final path part, matched with case. js,
// json, css and svg carry utf-8 and png does not. Upper case, no extension, a name that is only an
// extension, a trailing dot and a dot only in a folder name all give application/octet-stream.
INSTANTIATE_TEST_SUITE_P(
    Table, StaticContentTypes,
    ::testing::Values(TypeCase{"app.js", "application/javascript; charset=utf-8"},
                      TypeCase{"manifest.json", "application/json; charset=utf-8"},
                      TypeCase{"a.css", "text/css; charset=utf-8"},
                      TypeCase{"santa_hat.svg", "image/svg+xml; charset=utf-8"},
                      TypeCase{"egg.png", "image/png"}, TypeCase{"x.tar.png", "image/png"},
                      TypeCase{"catalog.JSON", "application/octet-stream"},
                      TypeCase{"egg.PNG", "application/octet-stream"},
                      TypeCase{"Thumbs.db", "application/octet-stream"},
                      TypeCase{"README", "application/octet-stream"},
                      TypeCase{".png", "application/octet-stream"},
                      TypeCase{"egg.", "application/octet-stream"},
                      TypeCase{"dir.png/readme", "application/octet-stream"}));

}  // namespace
}  // namespace vesk
