// The tray on GTK: menu entries as GtkMenuItem / GtkCheckMenuItem, a GtkMenu,
// and an AppIndicator icon whose picture is written as a PNG into a private
// runtime folder (AppIndicator takes icons by path).
//
//   auto item = make_check_item(queue, "ghost", "Geistmodus", ItemEnabled::Yes,
//                               CheckMark::Unchecked);
//   auto menu = make_tray_menu({item});
//   auto tray = GtkTrayIcon::create("com.example.app", "Example", *menu, icon, on_click);
//
// Thread rules: creation on the main thread. `set_checked` and `checked` from
// any thread (`set_checked` runs on the main loop and waits). A click on a
// check entry flips its mark before `on_click` runs; `set_checked` never
// calls it.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/runtime/shell.h"
#include "main_loop_queue.h"

namespace vesk {

// What the shell's menu and icon need of an entry, beside `TrayItem`.
class GtkMenuEntry {
 public:
  virtual ~GtkMenuEntry() = default;
  virtual GtkWidget* widget() const = 0;
  virtual const std::string& entry_id() const = 0;
  // Whether the current activation comes from code (then it is not a click).
  virtual bool activated_by_code() const = 0;
};

std::shared_ptr<TrayItem> make_plain_item(std::shared_ptr<MainLoopQueue> queue, std::string id,
                                          const std::string& label, ItemEnabled enabled);
std::shared_ptr<TrayCheckItem> make_check_item(std::shared_ptr<MainLoopQueue> queue, std::string id,
                                               const std::string& label, ItemEnabled enabled,
                                               CheckMark mark);

class GtkTrayMenu : public TrayMenu {
 public:
  explicit GtkTrayMenu(std::vector<std::shared_ptr<TrayItem>> items);
  ~GtkTrayMenu() override;
  GtkWidget* widget() const { return m_menu; }
  const std::vector<std::shared_ptr<TrayItem>>& items() const { return m_items; }

 private:
  GtkWidget* m_menu = nullptr;
  std::vector<std::shared_ptr<TrayItem>> m_items;
};

// Error when an item is not one of ours or already sits in a menu.
Result<std::shared_ptr<GtkTrayMenu>> make_tray_menu(
    const std::vector<std::shared_ptr<TrayItem>>& items);

// Writes `icon` as a PNG file; error when its bytes do not match its size.
// The text a GTK menu shows for an entry label: a doubled "&" stands for one
// ampersand in menu labels, as on Windows, and GTK would show both.
std::string menu_label_text(std::string_view label);

Result<void> write_icon_png(const TrayIcon& icon, const std::filesystem::path& file);

class GtkTrayIcon {
 public:
  using ClickHandler = std::function<void(const std::string& item_id)>;
  static Result<std::unique_ptr<GtkTrayIcon>> create(const std::string& id,
                                                     const std::string& title,
                                                     std::shared_ptr<GtkTrayMenu> menu,
                                                     const TrayIcon& icon, ClickHandler on_click);
  ~GtkTrayIcon();

 private:
  GtkTrayIcon() = default;
  struct Binding {
    GtkTrayIcon* tray;
    GtkMenuEntry* entry;
  };
  static void on_activate(GtkMenuItem* item, gpointer data);

  void* m_indicator = nullptr;  // AppIndicator
  std::shared_ptr<GtkTrayMenu> m_menu;
  ClickHandler m_on_click;
  std::vector<std::unique_ptr<Binding>> m_bindings;
  std::vector<gulong> m_handler_ids;
  std::filesystem::path m_icon_dir;
};

}  // namespace vesk
