// A command declared once: its named arguments with their kinds, in the
// order they are decoded, and its body, whose parameters say whether it takes
// the state. `command_row` makes the dispatch's row from that declaration; the
// row's `run` obtains the state, decodes every argument in order (the first
// that fails answers the call with the shell's state or argument error, and
// the body never runs), then hands the body the decoded values, typed by
// their kinds.
//
//   constexpr std::array kDraggingArgs{ArgSpec{"active", ArgKind::Bool}};
//   void set_dragging_body(const CommandScope& c, std::shared_ptr<const AppState> state,
//                          bool active) { ... }
//   command_row<kDraggingArgs, set_dragging_body>("set_dragging", CommandRuns::Main)
//
// A body takes the scope, then the state or not, then exactly the declared
// kinds' values (`ArgValueT`), each by value; the compiler refuses any other.
//
// Thread rules: the row's `run` runs where the dispatch runs it
// (command_dispatch.h); the body answers the call once, from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "lib/commands/command_args.h"
#include "lib/commands/command_dispatch.h"

namespace vesk {

// What a body works with besides its state and arguments: the shell, the call
// it answers, and the machine.
struct CommandScope {
  Shell& app;
  InvokeCall& call;
  Os& os;
};

// The declaration of a command without named arguments.
inline constexpr std::array<ArgSpec, 0> kNoArgs{};

namespace command_row_detail {

// Whether a body obtains the registered `AppState` (before its arguments).
enum class TakesState { No = 1, Yes };

template <const auto& Args, std::size_t... I>
auto body_without_state(std::index_sequence<I...>)
    -> void (*)(const CommandScope&, ArgValueT<Args[I].kind>...);
template <const auto& Args, std::size_t... I>
auto body_with_state(std::index_sequence<I...>)
    -> void (*)(const CommandScope&, std::shared_ptr<const AppState>, ArgValueT<Args[I].kind>...);

// Whether `Body` takes the state, from its parameters; a body that fits
// neither form is refused.
template <const auto& Args, auto Body>
constexpr TakesState state_taken_by() {
  constexpr auto indexes = std::make_index_sequence<std::size(Args)>();
  constexpr bool with_state =
      std::is_same_v<decltype(Body), decltype(body_with_state<Args>(indexes))>;
  constexpr bool without_state =
      std::is_same_v<decltype(Body), decltype(body_without_state<Args>(indexes))>;
  static_assert(with_state || without_state,
                "a body takes the scope, the state or not, then each declared argument's value");
  return with_state ? TakesState::Yes : TakesState::No;
}

// Decodes one argument into `out`, or answers the call with the argument
// error and gives false.
template <ArgKind K>
bool take_arg(InvokeCall& call, std::string_view key, std::optional<ArgValueT<K>>& out) {
  auto decoded = decode_arg<K>(call.args, key);
  if (!decoded) {
    call.respond(make_error(invalid_argument_error(call.command, key, decoded.error())));
    return false;
  }
  out = std::move(*decoded);
  return true;
}

template <TakesState S, const auto& Args, auto Body, std::size_t... I>
void run_declared(Shell& app, InvokeCall& call, Os& os, std::index_sequence<I...>) {
  std::shared_ptr<const AppState> state;
  if constexpr (S == TakesState::Yes) {
    state = take_state(app, call);
    if (!state)
      return;
  }
  [[maybe_unused]] std::tuple<std::optional<ArgValueT<Args[I].kind>>...> values;
  // In declaration order; the first argument that fails ends it.
  if (!(take_arg<Args[I].kind>(call, Args[I].key, std::get<I>(values)) && ...))
    return;
  const CommandScope scope{app, call, os};
  if constexpr (S == TakesState::Yes)
    Body(scope, std::move(state), std::move(*std::get<I>(values))...);
  else
    Body(scope, std::move(*std::get<I>(values))...);
}

template <const auto& Args, auto Body>
void run(Shell& app, InvokeCall& call, Os& os) {
  run_declared<state_taken_by<Args, Body>(), Args, Body>(
      app, call, os, std::make_index_sequence<std::size(Args)>());
}

}  // namespace command_row_detail

// The row of a command declared by `Args` (an array of `ArgSpec` with static
// storage) and `Body`.
template <const auto& Args, auto Body>
constexpr CommandEntry command_row(std::string_view name, CommandRuns runs,
                                   bool (*available)(const Os& os) = nullptr) {
  return CommandEntry{name, runs, std::span<const ArgSpec>(Args),
                      &command_row_detail::run<Args, Body>, available};
}

}  // namespace vesk
