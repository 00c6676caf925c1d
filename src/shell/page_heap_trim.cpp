// Loaded into every page process of the program (WebKit's web-process
// extension): every 30 s it hands the pages of the process's heap that malloc
// has freed back to the system.
//
// glibc keeps what a burst of big blocks leaves behind: the hatch's filter and
// tile buffers (a few hundred KiB each) raise its threshold for mapping such
// blocks apart, so they land in the heap, and once freed they stay there, about
// 30 MiB for as long as the process runs. A fixed threshold would hand them
// back at once but maps and clears the compositor's buffers anew in every frame;
// a trim every half minute costs well under a millisecond.
#include <malloc.h>
#include <webkit2/webkit-web-extension.h>

namespace {

constexpr guint kTrimEveryS = 30;

gboolean trim_heap(gpointer) {
  malloc_trim(0);
  return G_SOURCE_CONTINUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  g_timeout_add_seconds(kTrimEveryS, trim_heap, nullptr);
}
