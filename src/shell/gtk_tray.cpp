#include "gtk_tray.h"

#include <libayatana-appindicator/app-indicator.h>

#include <atomic>
#include <cstdlib>
#include <system_error>

#include <unistd.h>

namespace vesk {
namespace {

void release_widget(const std::shared_ptr<MainLoopQueue>& queue, GtkWidget* widget) {
  if (queue->on_main_thread()) {
    g_object_unref(widget);
    return;
  }
  // Left to the ending process once the loop has ended.
  queue->post([widget] { g_object_unref(widget); });
}

class GtkPlainTrayItem : public TrayItem, public GtkMenuEntry {
 public:
  GtkPlainTrayItem(std::shared_ptr<MainLoopQueue> queue, std::string id, const std::string& label,
                   ItemEnabled enabled)
      : m_queue(std::move(queue)),
        m_id(std::move(id)),
        m_widget(gtk_menu_item_new_with_label(menu_label_text(label).c_str())) {
    g_object_ref_sink(m_widget);
    gtk_widget_set_sensitive(m_widget, enabled == ItemEnabled::Yes);
    gtk_widget_show(m_widget);
  }
  ~GtkPlainTrayItem() override { release_widget(m_queue, m_widget); }

  const std::string& id() const override { return m_id; }
  GtkWidget* widget() const override { return m_widget; }
  const std::string& entry_id() const override { return m_id; }
  bool activated_by_code() const override { return false; }

 private:
  std::shared_ptr<MainLoopQueue> m_queue;
  std::string m_id;
  GtkWidget* m_widget;
};

class GtkCheckTrayItem : public TrayCheckItem, public GtkMenuEntry {
 public:
  GtkCheckTrayItem(std::shared_ptr<MainLoopQueue> queue, std::string id, const std::string& label,
                   ItemEnabled enabled, CheckMark mark)
      : m_queue(std::move(queue)),
        m_id(std::move(id)),
        m_widget(gtk_check_menu_item_new_with_label(menu_label_text(label).c_str())) {
    g_object_ref_sink(m_widget);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(m_widget), mark == CheckMark::Checked);
    gtk_widget_set_sensitive(m_widget, enabled == ItemEnabled::Yes);
    gtk_widget_show(m_widget);
  }
  ~GtkCheckTrayItem() override { release_widget(m_queue, m_widget); }

  const std::string& id() const override { return m_id; }
  GtkWidget* widget() const override { return m_widget; }
  const std::string& entry_id() const override { return m_id; }
  bool activated_by_code() const override { return m_setting_from_code; }

  Result<void> set_checked(CheckMark mark) override {
    bool ran = m_queue->call([&] {
      m_setting_from_code = true;
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(m_widget), mark == CheckMark::Checked);
      m_setting_from_code = false;
    });
    if (!ran)
      return make_error("the application has ended");
    return success();
  }

  CheckMark checked() const override {
    bool active = false;
    if (!m_queue->call(
            [&] { active = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(m_widget)); }))
      return CheckMark::Unchecked;
    return active ? CheckMark::Checked : CheckMark::Unchecked;
  }

 private:
  std::shared_ptr<MainLoopQueue> m_queue;
  std::string m_id;
  GtkWidget* m_widget;
  bool m_setting_from_code = false;  // main thread only
};

GtkMenuEntry* as_entry(const std::shared_ptr<TrayItem>& item) {
  return dynamic_cast<GtkMenuEntry*>(item.get());
}

}  // namespace

std::string menu_label_text(std::string_view label) {
  std::string text;
  text.reserve(label.size());
  for (std::size_t i = 0; i < label.size(); ++i) {
    text += label[i];
    if (label[i] == '&' && i + 1 < label.size() && label[i + 1] == '&')
      ++i;
  }
  return text;
}

std::shared_ptr<TrayItem> make_plain_item(std::shared_ptr<MainLoopQueue> queue, std::string id,
                                          const std::string& label, ItemEnabled enabled) {
  return std::make_shared<GtkPlainTrayItem>(std::move(queue), std::move(id), label, enabled);
}

std::shared_ptr<TrayCheckItem> make_check_item(std::shared_ptr<MainLoopQueue> queue, std::string id,
                                               const std::string& label, ItemEnabled enabled,
                                               CheckMark mark) {
  return std::make_shared<GtkCheckTrayItem>(std::move(queue), std::move(id), label, enabled, mark);
}

GtkTrayMenu::GtkTrayMenu(std::vector<std::shared_ptr<TrayItem>> items)
    : m_menu(gtk_menu_new()), m_items(std::move(items)) {
  g_object_ref_sink(m_menu);
  for (const auto& item : m_items)
    gtk_menu_shell_append(GTK_MENU_SHELL(m_menu), as_entry(item)->widget());
  gtk_widget_show(m_menu);
}

GtkTrayMenu::~GtkTrayMenu() {
  g_object_unref(m_menu);
}

Result<std::shared_ptr<GtkTrayMenu>> make_tray_menu(
    const std::vector<std::shared_ptr<TrayItem>>& items) {
  for (const auto& item : items) {
    GtkMenuEntry* entry = item ? as_entry(item) : nullptr;
    if (!entry)
      return make_error("tray menu: the item was not made by this shell");
    if (gtk_widget_get_parent(entry->widget()))
      return make_error("tray menu: the item " + entry->entry_id() + " is already in a menu");
  }
  return std::make_shared<GtkTrayMenu>(items);
}

Result<void> write_icon_png(const TrayIcon& icon, const std::filesystem::path& file) {
  std::size_t expected = std::size_t{icon.width} * icon.height * 4;
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != expected)
    return make_error("tray icon: " + std::to_string(icon.rgba.size()) + " bytes do not make a " +
                      std::to_string(icon.width) + "x" + std::to_string(icon.height) +
                      " RGBA picture");
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
      icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr);
  GError* error = nullptr;
  gboolean saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::string text = "tray icon: " + std::string(error ? error->message : "cannot write");
    g_clear_error(&error);
    return make_error(text);
  }
  return success();
}

Result<std::unique_ptr<GtkTrayIcon>> GtkTrayIcon::create(const std::string& id,
                                                         const std::string& title,
                                                         std::shared_ptr<GtkTrayMenu> menu,
                                                         const TrayIcon& icon,
                                                         ClickHandler on_click) {
  if (!menu)
    return make_error("tray icon: no menu");
  std::string pattern = std::filesystem::path(g_get_user_runtime_dir()) /
                        ("vesk-tray-" + std::to_string(getpid()) + "-XXXXXX");
  if (!g_mkdtemp_full(pattern.data(), 0700))
    return make_error("tray icon: cannot create a folder for the picture: " +
                      std::string(g_strerror(errno)));
  std::unique_ptr<GtkTrayIcon> tray(new GtkTrayIcon());
  tray->m_icon_dir = pattern;
  std::filesystem::path file = tray->m_icon_dir / "tray-icon.png";
  if (auto written = write_icon_png(icon, file); !written)
    return make_error(written.error());

  tray->m_menu = std::move(menu);
  tray->m_on_click = std::move(on_click);
  for (const auto& item : tray->m_menu->items()) {
    auto binding = std::make_unique<Binding>(Binding{tray.get(), as_entry(item)});
    tray->m_handler_ids.push_back(g_signal_connect(binding->entry->widget(), "activate",
                                                   G_CALLBACK(&GtkTrayIcon::on_activate),
                                                   binding.get()));
    tray->m_bindings.push_back(std::move(binding));
  }

  AppIndicator* indicator =
      app_indicator_new(id.c_str(), file.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  app_indicator_set_icon_full(indicator, file.c_str(), title.c_str());
  app_indicator_set_title(indicator, title.c_str());
  app_indicator_set_menu(indicator, GTK_MENU(tray->m_menu->widget()));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  tray->m_indicator = indicator;
  return tray;
}

GtkTrayIcon::~GtkTrayIcon() {
  for (std::size_t i = 0; i < m_handler_ids.size(); ++i)
    g_signal_handler_disconnect(m_bindings[i]->entry->widget(), m_handler_ids[i]);
  if (m_indicator) {
    app_indicator_set_status(APP_INDICATOR(m_indicator), APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(m_indicator);
  }
  std::error_code ignored;
  if (!m_icon_dir.empty())
    std::filesystem::remove_all(m_icon_dir, ignored);
}

void GtkTrayIcon::on_activate(GtkMenuItem*, gpointer data) {
  auto* binding = static_cast<Binding*>(data);
  if (binding->entry->activated_by_code() || !binding->tray->m_on_click)
    return;
  binding->tray->m_on_click(binding->entry->entry_id());
}

}  // namespace vesk
