#include "lib/runtime/hub_window.h"

namespace vesk {

void open_hub_window(Shell& app) {
  if (!app.has_window(kHubWindow))
    return;
  (void)app.show_window(kHubWindow);
  (void)app.focus_window(kHubWindow);
}

CloseAction hide_hub_on_close(Shell& app, std::string_view label, WindowEvent event) {
  if (label != kHubWindow || event != WindowEvent::CloseRequested)
    return CloseAction::Proceed;
  (void)app.hide_window(kHubWindow);
  return CloseAction::Prevent;
}

}  // namespace vesk
