#include "linux/xdg_autostart_store.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "linux/posix_file_system.h"

namespace vesk {
namespace {

constexpr std::string_view kProductName = "Vesk Lumo Lumo";

std::filesystem::path home_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0')
    return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
    return entry->pw_dir;
  return ".";
}

std::filesystem::path entry_path(std::string_view name) {
  return xdg_autostart_folder() / (std::string(name) + ".desktop");
}

}  // namespace

std::filesystem::path xdg_autostart_folder() {
  // XDG base directories ignore relative values.
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base = config_home != nullptr && config_home[0] == '/'
                                   ? std::filesystem::path(config_home)
                                   : home_folder() / ".config";
  return base / "autostart";
}

std::string desktop_exec_value(std::string_view data) {
  std::string argument;
  bool quoted = data.size() >= 2 && data.front() == '"' && data.back() == '"';
  std::string_view inner = quoted ? data.substr(1, data.size() - 2) : data;
  if (quoted)
    argument.push_back('"');
  for (char c : inner) {
    if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\'))
      argument.push_back('\\');
    argument.push_back(c);
  }
  if (quoted)
    argument.push_back('"');

  std::string value;
  for (char c : argument) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\r':
        value += "\\r";
        break;
      case '\t':
        value += "\\t";
        break;
      case '%':
        value += "%%";
        break;
      default:
        value.push_back(c);
    }
  }
  return value;
}

std::string desktop_entry_text(std::string_view data) {
  return "[Desktop Entry]\nType=Application\nName=" + std::string(kProductName) +
         "\nExec=" + desktop_exec_value(data) + "\nX-GNOME-Autostart-enabled=true\n";
}

bool XdgAutostartStore::has_value(std::string_view name) {
  std::error_code error;
  return std::filesystem::exists(entry_path(name), error);
}

Result<void> XdgAutostartStore::set_value(std::string_view name, std::string_view data) {
  PosixFileSystem files;
  if (auto created = files.create_folders(xdg_autostart_folder()); !created)
    return created;
  return files.replace_file(entry_path(name), desktop_entry_text(data));
}

Result<void> XdgAutostartStore::delete_value(std::string_view name) {
  std::error_code ignored;
  std::filesystem::remove(entry_path(name), ignored);
  return success();
}

Result<std::string> XdgAutostartStore::program_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
    return make_error(errno_error_text(error.value()));
  return path.string();
}

}  // namespace vesk
