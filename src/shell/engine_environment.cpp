#include "engine_environment.h"

#include <glib.h>

namespace vesk {

void set_engine_environment() {
  // Mesa's software rasterizer splits every frame over a thread per core; the
  // overlay's frames change a few hundred pixels, and waking eight threads
  // for them costs more than drawing them.
  g_setenv("LP_NUM_THREADS", "0", FALSE);
  // Skia paints the layers' tiles into plain memory, and the compositor only
  // uploads them. Painted through GL instead, Skia keeps a texture cache and
  // render targets of its own beside the compositor's: about 50 MiB more in
  // the page process for the same pixels, and it saves no CPU either.
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

void load_page_process_code(WebKitWebContext* context, const std::filesystem::path& program_dir) {
  webkit_web_context_set_web_extensions_directory(context,
                                                  (program_dir / kPageProcessFolder).c_str());
}

}  // namespace vesk
