#include "os/TopLevelWindow.h"

#if defined(RELCP_HAVE_XCB)
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#elif defined(_WIN32)
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace os {

#if defined(RELCP_HAVE_XCB)

namespace {

struct FreeReply {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

// The class part of WM_CLASS ("instance\0class\0"); empty when the window has none.
std::string classOf(xcb_connection_t* c, xcb_get_property_cookie_t cookie, bool* hasProperty) {
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, cookie, nullptr));
  *hasProperty = r && r->type != XCB_NONE;
  if (!r || r->format != 8) return {};
  const char* v = static_cast<const char*>(xcb_get_property_value(r.get()));
  const int n = xcb_get_property_value_length(r.get());
  const void* nul = std::memchr(v, '\0', size_t(n));
  if (!nul) return {};
  const char* cls = static_cast<const char*>(nul) + 1;
  const size_t rest = size_t(v + n - cls);
  return std::string(cls, strnlen(cls, rest));
}

}  // namespace

bool topLevelWindowExists(const QString& windowClass) {
  const std::string wanted = windowClass.toStdString();
  // Our own connection: the program's windows may be on another platform
  // (offscreen, Wayland) while the suite's programs sit on the X display.
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> conn(xcb_connect(nullptr, nullptr), xcb_disconnect);
  xcb_connection_t* c = conn.get();
  if (!c || xcb_connection_has_error(c)) return false;

  std::vector<xcb_window_t> level;
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it))
    level.push_back(it.data->root);

  // The root's children are the top-level windows; a reparenting window
  // manager puts a frame without WM_CLASS around each, so frames are looked
  // into, while a window that has a WM_CLASS of its own ends the descent.
  constexpr int kFrameDepth = 3;
  for (int depth = 0; depth < kFrameDepth && !level.empty(); ++depth) {
    std::vector<xcb_query_tree_cookie_t> trees;
    for (xcb_window_t w : level) trees.push_back(xcb_query_tree(c, w));
    std::vector<xcb_window_t> children;
    for (auto cookie : trees) {
      Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(c, cookie, nullptr));
      if (!r) continue;  // gone meanwhile
      const xcb_window_t* kids = xcb_query_tree_children(r.get());
      children.insert(children.end(), kids, kids + xcb_query_tree_children_length(r.get()));
    }
    std::vector<xcb_get_property_cookie_t> props;
    for (xcb_window_t w : children)
      props.push_back(xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256));
    std::vector<xcb_window_t> frames;
    bool found = false;
    for (size_t i = 0; i < children.size(); ++i) {
      bool has = false;
      if (classOf(c, props[i], &has) == wanted) found = true;
      else if (!has) frames.push_back(children[i]);
    }
    if (found) return true;
    level = std::move(frames);
  }
  return false;
}

#elif defined(_WIN32)

bool topLevelWindowExists(const QString& windowClass) {
  return FindWindowW(reinterpret_cast<LPCWSTR>(windowClass.utf16()), nullptr) != nullptr;
}

#else

bool topLevelWindowExists(const QString&) { return false; }

#endif

}  // namespace os
