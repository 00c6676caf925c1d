#include "x11_window_tree.h"

namespace vesk {

Window top_level_ancestor(Display* display, Window window) {
  Window current = window;
  for (;;) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, current, &root, &parent, &children, &count))
      return 0;
    if (children)
      XFree(children);
    if (parent == 0 || parent == root)
      return current;
    current = parent;
  }
}

}  // namespace vesk
