#include "test_pages.h"

#include "brotli_stream.h"

namespace vesk::testing {

TestFiles::TestFiles(const std::map<std::string, std::string>& files) {
  for (const auto& [path, plain] : files) {
    m_paths.push_back(path);
    m_streams.push_back(brotli_uncompressed_stream(plain));
  }
  // std::map keeps the paths sorted, as the table's binary search needs.
  auto plain = files.begin();
  for (std::size_t i = 0; i < m_paths.size(); ++i, ++plain)
    m_entries.push_back({m_paths[i], m_streams[i], plain->second.size()});
}

std::string probe_page_html() {
  return R"HTML(<!doctype html>
<html>
<head><meta charset="utf-8"><style>html,body{margin:0;height:100%;background:transparent}</style></head>
<body>
<script>
const label = location.pathname === '/hub.html' ? 'hub' : 'main';
window.__loadedAt = performance.timeOrigin;
__vesk.listen('probe', async (p) => {
  if (!p || p.target !== label) return;
  let reply;
  try {
    const run = new Function('return (async () => {' + p.code + '})()');
    const value = await run();
    reply = { id: p.id, ok: true, value: value === undefined ? null : value };
  } catch (e) {
    reply = { id: p.id, ok: false, error: String(e && e.message !== undefined ? e.message : e) };
  }
  __vesk.invoke('probe_result', reply);
});
document.addEventListener('mousedown', (e) => {
  __vesk.invoke('page_clicked', { x: e.clientX, y: e.clientY });
});
__vesk.invoke('page_ready', {});
</script>
</body>
</html>
)HTML";
}

}  // namespace vesk::testing
