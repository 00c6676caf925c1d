// release_json_tree: empties a JSON value without asking for memory.
// nlohmann's own destructor takes a tree apart through a list it allocates,
// one entry per member, so destroying a value with members needs memory;
// when there is none left (the very moment a request that ran out of it
// unwinds), a destructor that cannot get it ends the process. Here every
// array and object is emptied after its members, so no member has anything
// left to take apart. Recurses as deep as the value is nested.
//
//   ~ApiReply() { release_json_tree(body); }
//
// Pure function over one value; the thread that owns the value.
#pragma once

#include <nlohmann/json.hpp>

namespace vesk::game {

template <class Json>
void release_json_tree(Json& value) noexcept {
  if (value.is_array()) {
    auto& array = value.template get_ref<typename Json::array_t&>();
    for (Json& member : array) {
      release_json_tree(member);
    }
    array.clear();
  } else if (value.is_object()) {
    auto& object = value.template get_ref<typename Json::object_t&>();
    for (auto& member : object) {
      release_json_tree(member.second);
    }
    object.clear();
  }
}

}  // namespace vesk::game
