#include "lib/obs/obs_state.h"

namespace vesk {

void update_obs_state(const AppState& state, std::string payload) {
  if (state.obs_state)
    state.obs_state->set(std::move(payload));
}

std::string read_obs_state(const Cell<std::string>& cell) {
  return cell.get().value_or(std::string(kEmptyObsState));
}

}  // namespace vesk
