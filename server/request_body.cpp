#include "request_body.h"

#include <vector>

#include "api_request.h"
#include "error_texts.h"
#include "json_release.h"

namespace vesk::game {

namespace {

using nlohmann::json;

// Builds the tree of one JSON text, event by event. What it built so far
// stays in `root` when parsing stops, by a failure or by std::bad_alloc.
class TreeBuilder final : public nlohmann::json_sax<json> {
 public:
  explicit TreeBuilder(json& root) : m_root(root) { m_open.reserve(kMaxBodyDepth); }

  bool null() override { return place(json(nullptr)) != nullptr; }
  bool boolean(bool value) override { return place(json(value)) != nullptr; }
  bool number_integer(number_integer_t value) override { return place(json(value)) != nullptr; }
  bool number_unsigned(number_unsigned_t value) override { return place(json(value)) != nullptr; }
  bool number_float(number_float_t value, const string_t&) override {
    return place(json(value)) != nullptr;
  }
  bool string(string_t& value) override { return place(json(std::move(value))) != nullptr; }
  // JSON text holds no binary values.
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(json::object()); }
  bool key(string_t& name) override {
    m_member = &m_open.back()->get_ref<json::object_t&>()[std::move(name)];
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Puts the value where the text has it: the root, the member whose key
  // came last, or the end of the open array.
  json* place(json value) {
    if (m_open.empty()) {
      m_root = std::move(value);
      return &m_root;
    }
    if (m_open.back()->is_object()) {
      *m_member = std::move(value);
      return m_member;
    }
    auto& array = m_open.back()->get_ref<json::array_t&>();
    array.push_back(std::move(value));
    return &array.back();
  }

  bool open(json container) {
    // The text was measured: deeper nesting means a text that changed.
    if (m_open.size() >= kMaxBodyDepth) {
      return false;
    }
    m_open.push_back(place(std::move(container)));
    return true;
  }

  bool close() {
    m_open.pop_back();
    return true;
  }

  json& m_root;
  std::vector<json*> m_open;  // arrays and objects not closed yet
  json* m_member = nullptr;   // the slot of the key that came last
};

// Releases the tree however the scope ends.
struct TreeRelease {
  json& tree;
  ~TreeRelease() { release_json_tree(tree); }
};

}  // namespace

BodyJson& BodyJson::operator=(BodyJson&& other) noexcept {
  release_json_tree(static_cast<json&>(*this));
  nlohmann::json::operator=(std::move(static_cast<nlohmann::json&>(other)));
  return *this;
}

BodyJson::~BodyJson() {
  release_json_tree(static_cast<json&>(*this));
}

bool json_within_bounds(std::string_view text, size_t max_depth, size_t max_values) {
  size_t depth = 0;
  // Every value is the text's own, follows a comma, or is the first in the
  // array or object opened before it: at most one more than the commas and
  // the openings together.
  size_t values = 1;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth || ++values > max_values) {
        return false;
      }
    } else if (c == ']' || c == '}') {
      depth -= depth > 0 ? 1 : 0;
    } else if (c == ',' && ++values > max_values) {
      return false;
    }
  }
  return true;
}

Result<BodyJson> parse_body_object(const std::string& body, EmptyBody empty) {
  if (trim_blanks(body).empty()) {
    if (empty == EmptyBody::Allowed) {
      return BodyJson(json::object());
    }
    return make_error(kBadJson);
  }
  if (!json_within_bounds(body, kMaxBodyDepth, kMaxBodyValues)) {
    return make_error(kBodyTooComplex);
  }
  json tree;
  TreeRelease release{tree};
  TreeBuilder builder(tree);
  if (!json::sax_parse(body, &builder) || !tree.is_object()) {
    return make_error(kBadJson);
  }
  return BodyJson(std::move(tree));
}

}  // namespace vesk::game
