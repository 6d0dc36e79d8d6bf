// janela-de-classe CLASS [--moldura | --filha]: opens a small X11 window whose
// WM_CLASS class is CLASS, prints "pronta" once the server has it and stays
// until stdin closes. --moldura puts it inside a frame window without a
// WM_CLASS (as a reparenting window manager does); --filha makes it a child
// of another program's window (one with a WM_CLASS of its own).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

Window classed(Display* d, Window parent, const char* instance, const char* cls) {
  Window w = XCreateSimpleWindow(d, parent, 0, 0, 120, 80, 0, 0, 0);
  XClassHint hint;
  hint.res_name = const_cast<char*>(instance);
  hint.res_class = const_cast<char*>(cls);
  XSetClassHint(d, w, &hint);
  XMapWindow(d, w);
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "uso: janela-de-classe CLASSE [--moldura | --filha]\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "janela-de-classe: sem display\n");
    return 1;
  }
  const char* mode = argc > 2 ? argv[2] : "";
  Window root = DefaultRootWindow(d);
  if (std::strcmp(mode, "--moldura") == 0) {
    Window frame = XCreateSimpleWindow(d, root, 0, 0, 140, 100, 0, 0, 0);
    XMapWindow(d, frame);
    classed(d, frame, "zezodedi", argv[1]);
  } else if (std::strcmp(mode, "--filha") == 0) {
    Window owner = classed(d, root, "outro", "OutroPrograma");
    classed(d, owner, "zezodedi", argv[1]);
  } else {
    classed(d, root, "zezodedi", argv[1]);
  }
  XSync(d, False);
  std::printf("pronta\n");
  std::fflush(stdout);
  char buf[64];
  while (read(0, buf, sizeof buf) > 0) {
  }
  XCloseDisplay(d);
  return 0;
}
