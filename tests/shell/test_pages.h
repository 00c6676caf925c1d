// An embedded-file table built at run time from plain texts, for running the
// real shell on small test pages.
//
//   TestFiles files({{"/index.html", "<p>hi</p>"}});
//   AppContext ctx = build_app_context(files.table());
//
// Main thread only; `files` must outlive every use of `table()`.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "lib/runtime/embedded_files.h"

namespace vesk::testing {

class TestFiles {
 public:
  explicit TestFiles(const std::map<std::string, std::string>& files);
  TestFiles(const TestFiles&) = delete;
  TestFiles& operator=(const TestFiles&) = delete;
  EmbeddedFiles table() const { return {m_entries, {}}; }

 private:
  std::vector<std::string> m_paths;
  std::vector<std::vector<unsigned char>> m_streams;
  std::vector<EmbeddedFile> m_entries;
};

// A page that reports to the test through the bridge: "page_ready" once
// loaded, "page_clicked" on every mouse press, and runs "probe" events (a
// script body for an async function) addressed to its window, answering
// with "probe_result". Its window label comes from its path.
std::string probe_page_html();

}  // namespace vesk::testing
