// FakeShell: an in-memory Shell for the core's tests. Records emitted events,
// window operations and tray items; windows are plain records the test can
// inspect and change.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lib/runtime/shell.h"

namespace vesk::testing {

// A command's reply as tests compare it with JSON literals (keys sorted);
// the reply itself keeps the order the command wrote.
inline Result<nlohmann::json> sorted_reply(const Result<nlohmann::ordered_json>& reply) {
  if (!reply)
    return make_error(reply.error());
  return nlohmann::json(*reply);
}

struct FakeWindow {
  bool visible = true;
  bool focused = false;
  PhysicalPosition position;
  PhysicalSize size{760, 440};
  double scale = 1.0;
  int32_t placement_step_px = 1;
  CursorEvents cursor_events = CursorEvents::Receive;
};

struct EmittedEvent {
  std::string name;
  nlohmann::json payload;
};

class FakeCheckItem : public TrayCheckItem {
 public:
  FakeCheckItem(std::string id, CheckMark mark) : m_id(std::move(id)), m_mark(mark) {}
  const std::string& id() const override { return m_id; }
  Result<void> set_checked(CheckMark mark) override {
    if (fail_set_checked)
      return make_error("set_checked failed");
    m_mark = mark;
    return success();
  }
  CheckMark checked() const override { return m_mark; }
  bool fail_set_checked = false;

 private:
  std::string m_id;
  CheckMark m_mark;
};

class FakePlainItem : public TrayItem {
 public:
  explicit FakePlainItem(std::string id) : m_id(std::move(id)) {}
  const std::string& id() const override { return m_id; }

 private:
  std::string m_id;
};

class FakeMenu : public TrayMenu {
 public:
  std::vector<std::shared_ptr<TrayItem>> items;
};

class FakeShell : public Shell {
 public:
  FakeShell() {
    windows["main"] = FakeWindow{};
    windows["hub"] = FakeWindow{};
    windows["hub"].visible = false;
  }

  std::optional<std::filesystem::path> app_data_dir() const override { return data_dir; }
  std::optional<std::filesystem::path> resource_dir() const override { return resources; }

  void manage_state(std::shared_ptr<const AppState> s) override {
    std::lock_guard lock(m_mutex);
    m_state = std::move(s);
  }
  std::shared_ptr<const AppState> app_state() const override {
    std::lock_guard lock(m_mutex);
    return m_state;
  }

  Result<void> emit(std::string_view event, const nlohmann::json& payload) override {
    std::lock_guard lock(m_mutex);
    events.push_back({std::string(event), payload});
    return success();
  }

  bool has_window(std::string_view label) const override {
    return windows.count(std::string(label)) > 0;
  }
  Result<void> show_window(std::string_view label) override {
    return on_window(label, [](FakeWindow& w) { w.visible = true; });
  }
  Result<void> hide_window(std::string_view label) override {
    return on_window(label, [](FakeWindow& w) { w.visible = false; });
  }
  Result<void> focus_window(std::string_view label) override {
    return on_window(label, [](FakeWindow& w) { w.focused = true; });
  }
  Result<bool> is_window_visible(std::string_view label) override {
    if (!has_window(label))
      return make_error("no window");
    return windows[std::string(label)].visible;
  }
  Result<PhysicalPosition> outer_position(std::string_view label) override {
    if (!has_window(label))
      return make_error("no window");
    return windows[std::string(label)].position;
  }
  Result<PhysicalSize> outer_size(std::string_view label) override {
    if (!has_window(label))
      return make_error("no window");
    return windows[std::string(label)].size;
  }
  Result<void> set_position(std::string_view label, PhysicalPosition p) override {
    return on_window(label, [&](FakeWindow& w) { w.position = p; });
  }
  Result<void> set_size(std::string_view label, PhysicalSize s) override {
    return on_window(label, [&](FakeWindow& w) { w.size = s; });
  }
  Result<void> set_position_and_size(std::string_view label, PhysicalPosition p, PhysicalSize s,
                                     PlaceRequest request) override {
    place_requests.push_back(request);
    return on_window(label, [&](FakeWindow& w) {
      w.position = p;
      w.size = s;
      if (on_place)
        on_place(w);
    });
  }
  Result<double> scale_factor(std::string_view label) override {
    if (!has_window(label))
      return make_error("no window");
    return windows[std::string(label)].scale;
  }
  Result<int32_t> placement_step_px(std::string_view label) override {
    if (!has_window(label))
      return make_error("no window");
    return windows[std::string(label)].placement_step_px;
  }
  Result<void> set_cursor_events(std::string_view label, CursorEvents e) override {
    return on_window(label, [&](FakeWindow& w) { w.cursor_events = e; });
  }
  Result<uintptr_t> native_handle(std::string_view label) override {
    if (!has_window(label))
      return make_error("no window");
    return label == "main" ? uintptr_t{1} : uintptr_t{2};
  }

  Result<std::shared_ptr<TrayItem>> create_menu_item(std::string id, std::string label,
                                                     ItemEnabled) override {
    if (fail_tray_item == id)
      return make_error("tray item failed");
    item_labels[id] = label;
    return std::shared_ptr<TrayItem>(std::make_shared<FakePlainItem>(std::move(id)));
  }
  Result<std::shared_ptr<TrayCheckItem>> create_check_item(std::string id, std::string label,
                                                           ItemEnabled, CheckMark mark) override {
    if (fail_tray_item == id)
      return make_error("tray item failed");
    item_labels[id] = label;
    auto item = std::make_shared<FakeCheckItem>(id, mark);
    check_items[id] = item;
    return std::shared_ptr<TrayCheckItem>(item);
  }
  Result<std::shared_ptr<TrayMenu>> create_menu(
      const std::vector<std::shared_ptr<TrayItem>>& items) override {
    if (fail_menu)
      return make_error("menu failed");
    auto created = std::make_shared<FakeMenu>();
    created->items = items;
    menu = created;
    return std::shared_ptr<TrayMenu>(created);
  }
  Result<void> create_tray_icon(std::shared_ptr<TrayMenu>, TrayIcon icon,
                                TrayMenuHandler handler) override {
    if (fail_tray_icon)
      return make_error("tray icon failed");
    tray_icon = std::move(icon);
    tray_handler = std::move(handler);
    return success();
  }

  void spawn_task(std::function<void()> task) override { task(); }
  void exit(int code) override { exit_code = code; }

  std::vector<EmittedEvent> emitted() const {
    std::lock_guard lock(m_mutex);
    return events;
  }

  std::map<std::string, FakeWindow> windows;
  std::optional<std::filesystem::path> data_dir;
  std::optional<std::filesystem::path> resources;
  std::vector<EmittedEvent> events;
  std::map<std::string, std::string> item_labels;
  std::map<std::string, std::shared_ptr<FakeCheckItem>> check_items;
  std::shared_ptr<FakeMenu> menu;
  std::optional<TrayIcon> tray_icon;
  TrayMenuHandler tray_handler;
  std::string fail_tray_item;
  bool fail_menu = false;
  bool fail_tray_icon = false;
  std::optional<int> exit_code;
  // Each request of set_position_and_size, and what a window manager makes of
  // it (none: the window goes where it was asked to).
  std::vector<PlaceRequest> place_requests;
  std::function<void(FakeWindow&)> on_place;

 private:
  template <class Fn>
  Result<void> on_window(std::string_view label, Fn&& fn) {
    auto it = windows.find(std::string(label));
    if (it == windows.end())
      return make_error("no window");
    fn(it->second);
    return success();
  }

  mutable std::mutex m_mutex;
  std::shared_ptr<const AppState> m_state;
};

// A FakeShell whose tasks wait in `tasks` until the test runs them.
class QueueingShell : public FakeShell {
 public:
  void spawn_task(std::function<void()> task) override { tasks.push_back(std::move(task)); }
  std::vector<std::function<void()>> tasks;
};

}  // namespace vesk::testing
