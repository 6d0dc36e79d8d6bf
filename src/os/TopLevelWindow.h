// Whether another program's main window is open on this desktop, found by the
// window's class: a top-level window of that class on Windows, a window whose
// WM_CLASS class is that name on X11 (a client inside a window manager's frame
// counts). Without a reachable display (a Wayland session without X, a
// console) nothing is found.
#pragma once

#include <QString>

namespace os {

bool topLevelWindowExists(const QString& windowClass);

}  // namespace os
