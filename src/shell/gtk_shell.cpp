#include "gtk_shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app_scheme.h"
#include "engine_environment.h"
#include "gtk_tray.h"
#include "lib/base/thread_role.h"
#include "lib/commands/page_routing.h"
#include "lib/runtime/app_context.h"
#include "main_loop_queue.h"
#include "page_bridge.h"
#include "page_reply.h"
#include "page_scale.h"
#include "script_dialog.h"
#include "user_folders.h"
#include "web_window.h"
#include "window_geometry.h"

namespace vesk {
namespace {

constexpr std::string_view kLoopEnded = "the application is not running";

// Pages of hidden windows load once a shown window has drawn its page, so
// that they do not delay its first frame; at the latest this long after start.
constexpr guint kHiddenPagesLatestMs = 1500;

// Events held for a window whose page's bridge is not in place yet (its page
// has not loaded, or is loading anew); the oldest are dropped beyond this.
constexpr size_t kHeldEventsPerWindow = 256;

// The program's hooks run inside GTK's C callbacks, which an exception must
// not cross: it becomes an error text (or, for a void hook, a line on stderr).
template <class Fn>
auto guarded(const char* what, Fn&& fn) -> std::optional<decltype(fn())> {
  try {
    return fn();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s failed: %s\n", what, e.what());
  } catch (...) {
    std::fprintf(stderr, "%s failed\n", what);
  }
  return std::nullopt;
}

std::string no_window_error(std::string_view label) {
  return "window not found: " + std::string(label);
}

class GtkShell;

// One window of the context and what its signal handlers need.
struct WindowSlot {
  GtkShell* shell = nullptr;
  WindowConfig config;
  WebWindow web;
  bool alive = true;
  bool page_loading = false;
  // Whether the page's bridge said it is in place (reset when a new page
  // starts to load), and the event scripts held until it does.
  bool bridge_ready = false;
  std::deque<std::string> held_events;
  GdkRectangle last_geometry{0, 0, 0, 0};
};

class GtkShell final : public AppBuilder, public Shell {
 public:
  GtkShell() : m_main(std::make_shared<MainLoopQueue>()) {}
  ~GtkShell() override { m_main->close(); }

  // --- AppBuilder -------------------------------------------------------
  // The updater has no part inside this shell: the update service reads its
  // settings (public key, install mode) from the context itself.
  void add_updater_plugin() override { m_updater_plugin = true; }
  void set_setup_hook(SetupHook hook) override { m_setup = std::move(hook); }
  void set_window_event_handler(WindowEventHandler handler) override {
    m_window_events = std::move(handler);
  }
  void set_command_handler(CommandHandler handler) override { m_commands = std::move(handler); }
  Result<void> run(const AppContext& context) override;
  int exit_code() const override { return m_exit_code.load(); }

  // --- Shell --------------------------------------------------------------
  std::optional<std::filesystem::path> app_data_dir() const override { return m_data_dir; }
  std::optional<std::filesystem::path> resource_dir() const override { return m_resource_dir; }

  void manage_state(std::shared_ptr<const AppState> state) override {
    std::lock_guard lock(m_state_mutex);
    if (!m_state)
      m_state = std::move(state);
  }
  std::shared_ptr<const AppState> app_state() const override {
    std::lock_guard lock(m_state_mutex);
    return m_state;
  }

  Result<void> emit(std::string_view event, const nlohmann::json& payload) override;

  bool has_window(std::string_view label) const override {
    std::lock_guard lock(m_handles_mutex);
    return m_handles.contains(label);
  }
  Result<void> show_window(std::string_view label) override {
    return on_main<void>([&]() -> Result<void> {
      WindowSlot* slot = find_slot(label);
      if (!slot)
        return make_error(no_window_error(label));
      start_page_load(*slot);
      gtk_widget_show(GTK_WIDGET(slot->web.window));
      return success();
    });
  }
  Result<void> hide_window(std::string_view label) override {
    return with_window<void>(label, [](WebWindow& w) -> Result<void> {
      gtk_widget_hide(GTK_WIDGET(w.window));
      return success();
    });
  }
  Result<void> focus_window(std::string_view label) override {
    return with_window<void>(label, [](WebWindow& w) -> Result<void> {
      present_with_focus(w.window);
      return success();
    });
  }
  Result<bool> is_window_visible(std::string_view label) override {
    return with_window<bool>(label, [](WebWindow& w) -> Result<bool> {
      return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w.window)));
    });
  }
  Result<PhysicalPosition> outer_position(std::string_view label) override {
    return with_window<PhysicalPosition>(label, [](WebWindow& w) -> Result<PhysicalPosition> {
      return vesk::outer_position(w.window);
    });
  }
  Result<PhysicalSize> outer_size(std::string_view label) override {
    return with_window<PhysicalSize>(
        label, [](WebWindow& w) -> Result<PhysicalSize> { return vesk::outer_size(w.window); });
  }
  Result<void> set_position(std::string_view label, PhysicalPosition position) override {
    return with_window<void>(label, [&](WebWindow& w) -> Result<void> {
      set_outer_position(w.window, position);
      return success();
    });
  }
  Result<void> set_size(std::string_view label, PhysicalSize size) override {
    return with_window<void>(label, [&](WebWindow& w) -> Result<void> {
      set_outer_size(w.window, size);
      return success();
    });
  }
  Result<void> set_position_and_size(std::string_view label, PhysicalPosition position,
                                     PhysicalSize size, PlaceRequest request) override {
    return with_window<void>(label, [&](WebWindow& w) -> Result<void> {
      set_outer_rect(w.window, position, size, request);
      return success();
    });
  }
  Result<double> scale_factor(std::string_view label) override {
    return with_window<double>(label, [](WebWindow& w) -> Result<double> {
      return current_page_scale(GTK_WIDGET(w.view));
    });
  }
  Result<int32_t> placement_step_px(std::string_view label) override {
    return with_window<int32_t>(label, [](WebWindow& w) -> Result<int32_t> {
      return static_cast<int32_t>(window_scale(w.window));
    });
  }
  Result<void> set_cursor_events(std::string_view label, CursorEvents events) override {
    return with_window<void>(label, [&](WebWindow& w) -> Result<void> {
      set_input_passthrough(w.window, events);
      return success();
    });
  }
  Result<uintptr_t> native_handle(std::string_view label) override {
    {
      std::lock_guard lock(m_handles_mutex);
      auto known = m_handles.find(label);
      if (known == m_handles.end())
        return make_error(no_window_error(label));
      if (known->second)
        return *known->second;
    }
    return with_window<uintptr_t>(label, [&](WebWindow& w) -> Result<uintptr_t> {
      uintptr_t id = x11_window_id(w.window);
      std::lock_guard lock(m_handles_mutex);
      m_handles[std::string(label)] = id;
      return id;
    });
  }

  Result<std::shared_ptr<TrayItem>> create_menu_item(std::string id, std::string label,
                                                     ItemEnabled enabled) override {
    return on_main<std::shared_ptr<TrayItem>>([&]() -> Result<std::shared_ptr<TrayItem>> {
      return make_plain_item(m_main, std::move(id), label, enabled);
    });
  }
  Result<std::shared_ptr<TrayCheckItem>> create_check_item(std::string id, std::string label,
                                                           ItemEnabled enabled,
                                                           CheckMark mark) override {
    return on_main<std::shared_ptr<TrayCheckItem>>([&]() -> Result<std::shared_ptr<TrayCheckItem>> {
      return make_check_item(m_main, std::move(id), label, enabled, mark);
    });
  }
  Result<std::shared_ptr<TrayMenu>> create_menu(
      const std::vector<std::shared_ptr<TrayItem>>& items) override {
    return on_main<std::shared_ptr<TrayMenu>>([&]() -> Result<std::shared_ptr<TrayMenu>> {
      auto menu = make_tray_menu(items);
      if (!menu)
        return make_error(menu.error());
      return std::shared_ptr<TrayMenu>(*menu);
    });
  }
  Result<void> create_tray_icon(std::shared_ptr<TrayMenu> menu, TrayIcon icon,
                                TrayMenuHandler handler) override;

  void spawn_task(std::function<void()> task) override;
  void exit(int code) override;

  // Window signal handlers (main thread).
  CloseAction close_requested(WindowSlot* slot);
  void deliver_window_event(WindowSlot* slot, WindowEvent event);
  void window_destroyed(WindowSlot* slot);
  void window_unrealized(WindowSlot* slot);
  void page_load_started(WindowSlot* slot);

 private:
  template <class T>
  Result<T> on_main(const std::function<Result<T>()>& work) const {
    std::optional<Result<T>> out;
    if (!m_main->call([&] { out.emplace(work()); }) || !out)
      return make_error(std::string(kLoopEnded));
    return std::move(*out);
  }

  template <class T, class Fn>
  Result<T> with_window(std::string_view label, Fn&& fn) {
    return on_main<T>([&]() -> Result<T> {
      WindowSlot* slot = find_slot(label);
      if (!slot)
        return make_error(no_window_error(label));
      return fn(slot->web);
    });
  }

  WindowSlot* find_slot(std::string_view label) const {
    for (const auto& slot : m_windows) {
      if (slot->alive && slot->web.label == label)
        return slot.get();
    }
    return nullptr;
  }

  void create_web_context();
  void add_window(const WindowConfig& config);
  static void start_page_load(WindowSlot& slot);
  void load_hidden_pages();
  void connect_window_signals(WindowSlot* slot);
  void run_setup_hook();
  void handle_page_message(WindowSlot* slot, JSCValue* value, WebKitScriptMessageReply* reply);
  static void evaluate(WindowSlot& slot, const std::string& script);
  void bridge_in_place(WindowSlot& slot);
  void teardown();

  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer data);

  std::shared_ptr<MainLoopQueue> m_main;
  SetupHook m_setup;
  WindowEventHandler m_window_events;
  CommandHandler m_commands;
  bool m_updater_plugin = false;
  bool m_started = false;
  bool m_tearing_down = false;
  guint m_hidden_pages_timer = 0;

  std::optional<AppContext> m_context;
  std::optional<std::filesystem::path> m_data_dir;
  std::optional<std::filesystem::path> m_resource_dir;
  WebKitWebContext* m_web_context = nullptr;
  WebKitSettings* m_opaque_settings = nullptr;
  WebKitSettings* m_transparent_settings = nullptr;
  std::vector<std::unique_ptr<WindowSlot>> m_windows;
  std::unique_ptr<GtkTrayIcon> m_tray;

  mutable std::mutex m_state_mutex;
  std::shared_ptr<const AppState> m_state;
  // The live windows by label, with their X window id once asked for and
  // while realized: other threads read them without a round trip to the main
  // loop (the overlay watcher asks 22 times a second). Written on the main
  // thread only.
  mutable std::mutex m_handles_mutex;
  std::map<std::string, std::optional<uintptr_t>, std::less<>> m_handles;
  std::atomic<bool> m_exit_requested{false};
  std::atomic<int> m_exit_code{0};
};

Result<void> GtkShell::run(const AppContext& context) {
  if (m_started)
    return make_error("the application has already run");
  m_started = true;
  // This thread runs the event loop: the program's main thread.
  ThreadRoleClaim main_thread(ThreadRole::Main);
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr))
    return make_error("GTK could not open the X11 display");

  m_context = context;
  m_data_dir =
      user_data_dir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), m_context->identifier);
  m_resource_dir = executable_dir();
  m_main->open();

  create_web_context();
  for (const WindowConfig& config : m_context->windows) {
    if (config.create && !find_slot(config.label))
      add_window(config);
  }
  for (const auto& slot : m_windows) {
    if (slot->config.visible)
      start_page_load(*slot);
  }
  m_hidden_pages_timer = g_timeout_add(
      kHiddenPagesLatestMs,
      [](gpointer self) -> gboolean {
        auto* shell = static_cast<GtkShell*>(self);
        shell->m_hidden_pages_timer = 0;
        shell->load_hidden_pages();
        return G_SOURCE_REMOVE;
      },
      this);

  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer self) -> gboolean {
        static_cast<GtkShell*>(self)->run_setup_hook();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  gtk_main();

  m_main->close();
  teardown();
  return success();
}

void GtkShell::create_web_context() {
  debug_require_main_thread(*m_main, "GtkShell::create_web_context");
  set_engine_environment();
  WebKitWebsiteDataManager* data = nullptr;
  if (m_data_dir) {
    std::filesystem::path base = *m_data_dir / "webview";
    std::filesystem::path cache =
        user_cache_dir(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"), m_context->identifier)
            .value_or(base / "cache") /
        "webview";
    data = webkit_website_data_manager_new("base-data-directory", base.c_str(),
                                           "base-cache-directory", cache.c_str(), nullptr);
  } else {
    data = webkit_website_data_manager_new_ephemeral();
  }
  m_web_context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (m_resource_dir)
    load_page_process_code(m_web_context, *m_resource_dir);
  // The pages come from memory, and the engine keeps what they load: with
  // the document-viewer model it keeps nothing, so every blink asked the
  // application for both eye pictures again (a round trip to this process,
  // unpacking and decoding them), in each page.
  webkit_web_context_set_cache_model(m_web_context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  register_app_scheme(m_web_context, &m_context->assets);

  m_opaque_settings = new_view_settings(Backdrop::Opaque);
  m_transparent_settings = new_view_settings(Backdrop::Transparent);
}

void GtkShell::add_window(const WindowConfig& config) {
  debug_require_main_thread(*m_main, "GtkShell::add_window");
  WebViewShared shared{m_web_context,
                       config.transparent ? m_transparent_settings : m_opaque_settings, nullptr};
  for (const auto& slot : m_windows) {
    if (slot->alive) {
      shared.related_view = slot->web.view;
      break;
    }
  }
  auto slot = std::make_unique<WindowSlot>();
  slot->shell = this;
  slot->config = config;
  FirstContentHandler on_first_content;
  if (config.visible)
    on_first_content = [this] { load_hidden_pages(); };
  slot->web = create_web_window(config, shared, std::move(on_first_content));
  connect_window_signals(slot.get());
  {
    std::lock_guard lock(m_handles_mutex);
    m_handles[config.label] = std::nullopt;
  }
  m_windows.push_back(std::move(slot));
}

void GtkShell::start_page_load(WindowSlot& slot) {
  if (slot.page_loading)
    return;
  slot.page_loading = true;
  load_page(slot.web, slot.config);
}

void GtkShell::load_hidden_pages() {
  debug_require_main_thread(*m_main, "GtkShell::load_hidden_pages");
  if (m_tearing_down)
    return;
  for (const auto& slot : m_windows) {
    if (slot->alive)
      start_page_load(*slot);
  }
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* slot = static_cast<WindowSlot*>(data);
  return slot->shell->close_requested(slot) == CloseAction::Prevent;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* slot = static_cast<WindowSlot*>(data);
  slot->shell->window_destroyed(slot);
}

void on_unrealize(GtkWidget*, gpointer data) {
  auto* slot = static_cast<WindowSlot*>(data);
  slot->shell->window_unrealized(slot);
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* slot = static_cast<WindowSlot*>(data);
  slot->shell->deliver_window_event(slot, WindowEvent::Focused);
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* slot = static_cast<WindowSlot*>(data);
  slot->shell->deliver_window_event(slot, WindowEvent::Blurred);
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_STARTED) {
    auto* slot = static_cast<WindowSlot*>(data);
    slot->shell->page_load_started(slot);
  }
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* slot = static_cast<WindowSlot*>(data);
  GdkRectangle now{event->x, event->y, event->width, event->height};
  GdkRectangle before = slot->last_geometry;
  slot->last_geometry = now;
  settle_outer_size(slot->web.window);
  settle_outer_rect(slot->web.window);
  if (now.x != before.x || now.y != before.y)
    slot->shell->deliver_window_event(slot, WindowEvent::Moved);
  if (now.width != before.width || now.height != before.height)
    slot->shell->deliver_window_event(slot, WindowEvent::Resized);
  return FALSE;
}

void GtkShell::connect_window_signals(WindowSlot* slot) {
  debug_require_main_thread(*m_main, "GtkShell::connect_window_signals");
  std::string signal = "script-message-with-reply-received::" + std::string(kBridgeHandlerName);
  g_signal_connect(slot->web.content, signal.c_str(), G_CALLBACK(&GtkShell::on_script_message),
                   slot);
  g_signal_connect(slot->web.window, "delete-event", G_CALLBACK(on_delete_event), slot);
  g_signal_connect(slot->web.window, "destroy", G_CALLBACK(on_destroy), slot);
  g_signal_connect(slot->web.window, "unrealize", G_CALLBACK(on_unrealize), slot);
  g_signal_connect(slot->web.window, "focus-in-event", G_CALLBACK(on_focus_in), slot);
  g_signal_connect(slot->web.window, "focus-out-event", G_CALLBACK(on_focus_out), slot);
  g_signal_connect(slot->web.window, "configure-event", G_CALLBACK(on_configure), slot);
  g_signal_connect(slot->web.view, "load-changed", G_CALLBACK(on_load_changed), slot);
  connect_script_dialogs(slot->web.view, slot->web.window, m_context->product_name);
}

CloseAction GtkShell::close_requested(WindowSlot* slot) {
  debug_require_main_thread(*m_main, "GtkShell::close_requested");
  if (!m_window_events || m_tearing_down)
    return CloseAction::Proceed;
  return guarded(
             "window event handler",
             [&] { return m_window_events(*this, slot->web.label, WindowEvent::CloseRequested); })
      .value_or(CloseAction::Proceed);
}

void GtkShell::deliver_window_event(WindowSlot* slot, WindowEvent event) {
  debug_require_main_thread(*m_main, "GtkShell::deliver_window_event");
  if (m_window_events && !m_tearing_down)
    guarded("window event handler", [&] { return m_window_events(*this, slot->web.label, event); });
}

void GtkShell::window_unrealized(WindowSlot* slot) {
  std::lock_guard lock(m_handles_mutex);
  auto known = m_handles.find(slot->web.label);
  if (known != m_handles.end())
    known->second.reset();
}

void GtkShell::page_load_started(WindowSlot* slot) {
  debug_require_main_thread(*m_main, "GtkShell::page_load_started");
  // Events from now on wait for the new page's bridge.
  slot->bridge_ready = false;
}

void GtkShell::evaluate(WindowSlot& slot, const std::string& script) {
  const char* uri = webkit_web_view_get_uri(slot.web.view);
  if (!uri || !is_app_origin_uri(uri))
    return;
  webkit_web_view_evaluate_javascript(slot.web.view, script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void GtkShell::bridge_in_place(WindowSlot& slot) {
  debug_require_main_thread(*m_main, "GtkShell::bridge_in_place");
  slot.bridge_ready = true;
  std::deque<std::string> held = std::move(slot.held_events);
  slot.held_events.clear();
  for (const std::string& script : held)
    evaluate(slot, script);
}

void GtkShell::window_destroyed(WindowSlot* slot) {
  debug_require_main_thread(*m_main, "GtkShell::window_destroyed");
  slot->alive = false;
  {
    std::lock_guard lock(m_handles_mutex);
    m_handles.erase(slot->web.label);
  }
  if (m_tearing_down)
    return;
  deliver_window_event(slot, WindowEvent::Destroyed);
  // With no window left nothing can show the application again: end it as
  // closing the last window does.
  for (const auto& s : m_windows) {
    if (s->alive)
      return;
  }
  if (gtk_main_level() > 0)
    gtk_main_quit();
}

void GtkShell::run_setup_hook() {
  debug_require_main_thread(*m_main, "GtkShell::run_setup_hook");
  SetupHook hook = std::move(m_setup);
  m_setup = nullptr;
  if (!hook)
    return;
  Result<void> outcome = guarded("set-up hook", [&] {
                           return hook(*this);
                         }).value_or(Result<void>(make_error("the set-up hook threw")));
  if (!outcome) {
    std::fprintf(stderr, "set-up failed: %s\n", outcome.error().c_str());
    exit(101);
  }
}

gboolean GtkShell::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                     WebKitScriptMessageReply* reply, gpointer data) {
  auto* slot = static_cast<WindowSlot*>(data);
  slot->shell->handle_page_message(slot, value, reply);
  return TRUE;
}

void GtkShell::handle_page_message(WindowSlot* slot, JSCValue* value,
                                   WebKitScriptMessageReply* reply) {
  debug_require_main_thread(*m_main, "GtkShell::handle_page_message");
  const std::string& label = slot->web.label;
  const char* uri = webkit_web_view_get_uri(slot->web.view);
  PageOrigin origin = uri && is_app_origin_uri(uri) ? PageOrigin::App : PageOrigin::Foreign;
  std::optional<std::string> text;
  if (jsc_value_is_string(value)) {
    char* chars = jsc_value_to_string(value);
    text = chars;
    g_free(chars);
  }
  PageRoute route = route_page_message(*m_context, label, origin, text);

  auto* call = std::get_if<BridgeInvoke>(&route);
  auto page_reply = PageReply::take(reply, value, m_main, call ? call->command : "");
  if (call) {
    hand_to_command_handler(m_commands, *this, std::move(*call), label,
                            [page_reply](Result<nlohmann::ordered_json> answer) {
                              page_reply->send(std::move(answer));
                            });
  } else if (auto* refused = std::get_if<RefusePage>(&route)) {
    page_reply->send(make_error(refused->error));
  } else if (std::holds_alternative<BridgeReady>(route)) {
    page_reply->send(nlohmann::ordered_json(nullptr));
    bridge_in_place(*slot);
  } else if (auto* sent = std::get_if<BridgeEmit>(&route)) {
    Result<void> emitted = emit(sent->event, sent->payload);
    if (emitted)
      page_reply->send(nlohmann::ordered_json(nullptr));
    else
      page_reply->send(make_error(emitted.error()));
  } else if (auto* version = std::get_if<ReplyVersion>(&route)) {
    page_reply->send(nlohmann::ordered_json(version->version));
  }
}

Result<void> GtkShell::emit(std::string_view event, const nlohmann::json& payload) {
  auto made = event_dispatch_script(event, payload);
  if (!made)
    return make_error(made.error());
  std::string script = std::move(*made);
  Result<bool> sent = on_main<bool>([&]() -> Result<bool> {
    for (const auto& slot : m_windows) {
      if (!slot->alive)
        continue;
      if (slot->bridge_ready) {
        evaluate(*slot, script);
        continue;
      }
      // Nothing is lost while a page starts: it gets the event once its
      // bridge is in place.
      slot->held_events.push_back(script);
      if (slot->held_events.size() > kHeldEventsPerWindow)
        slot->held_events.pop_front();
    }
    return true;
  });
  if (!sent)
    return make_error(sent.error());
  return success();
}

Result<void> GtkShell::create_tray_icon(std::shared_ptr<TrayMenu> menu, TrayIcon icon,
                                        TrayMenuHandler handler) {
  Result<bool> created = on_main<bool>([&]() -> Result<bool> {
    if (m_tray)
      return make_error("the tray icon already exists");
    auto gtk_menu = std::dynamic_pointer_cast<GtkTrayMenu>(menu);
    if (!gtk_menu)
      return make_error("tray icon: the menu was not made by this shell");
    auto on_click = [this, handler](const std::string& id) {
      if (handler)
        guarded("tray menu handler", [&] {
          handler(*this, id);
          return true;
        });
    };
    auto tray = GtkTrayIcon::create(m_context->identifier, m_context->product_name, gtk_menu, icon,
                                    on_click);
    if (!tray)
      return make_error(tray.error());
    m_tray = std::move(*tray);
    return true;
  });
  if (!created)
    return make_error(created.error());
  return success();
}

void GtkShell::spawn_task(std::function<void()> task) {
  std::thread([task = std::move(task)] {
    try {
      task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "background task failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "background task failed\n");
    }
  }).detach();
}

void GtkShell::exit(int code) {
  // The first request decides the code; the loop is already ending after it.
  if (m_exit_requested.exchange(true))
    return;
  m_exit_code.store(code);
  m_main->post([] {
    if (gtk_main_level() > 0)
      gtk_main_quit();
  });
}

void GtkShell::teardown() {
  debug_require_main_thread(*m_main, "GtkShell::teardown");
  m_tearing_down = true;
  if (m_hidden_pages_timer)
    g_source_remove(m_hidden_pages_timer);
  m_hidden_pages_timer = 0;
  m_tray.reset();
  for (const auto& slot : m_windows) {
    if (slot->alive)
      gtk_widget_destroy(GTK_WIDGET(slot->web.window));
  }
  m_windows.clear();
  for (WebKitSettings* settings : {m_opaque_settings, m_transparent_settings}) {
    if (settings)
      g_object_unref(settings);
  }
  if (m_web_context)
    g_object_unref(m_web_context);
  m_opaque_settings = nullptr;
  m_transparent_settings = nullptr;
  m_web_context = nullptr;
}

}  // namespace

std::unique_ptr<AppBuilder> make_gtk_app_builder() {
  return std::make_unique<GtkShell>();
}

}  // namespace vesk
