// Result<T>: either a value or the error text the program shows for it.
//
//   Result<int> parse_port(std::string_view text);
//   auto port = parse_port("4815");
//   if (!port) log(port.error());
//
// Errors are plain texts because every error of the native side ends up as a
// German message for a page, the log or standard error.
//
// Thread rules: a plain value; any thread.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vesk {

struct Error {
  std::string text;
};

inline Error make_error(std::string text) {
  return Error{std::move(text)};
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_data(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : m_data(std::in_place_index<1>, std::move(error.text)) {}

  bool ok() const { return m_data.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(m_data); }
  const T& value() const& { return std::get<0>(m_data); }
  T&& value() && { return std::get<0>(std::move(m_data)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { return std::get<1>(m_data); }

 private:
  std::variant<T, std::string> m_data;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : m_error(std::move(error.text)), m_failed(true) {}

  bool ok() const { return !m_failed; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return m_error; }

 private:
  std::string m_error;
  bool m_failed = false;
};

inline Result<void> success() {
  return {};
}

}  // namespace vesk
