// SPDX-License-Identifier: MIT
#pragma once
// What a top-level window settles with an X11 window manager directly, beyond what Qt does: the
// size of the frame it will get, known before the window is first mapped, and its "above" state
// while no window manager manages it. Only for the xcb platform; elsewhere Active() is false.

#include <QMargins>

class QWidget;

namespace X11Window {

// True when the application runs on X11.
bool Active();

// The frame that the window manager will put round Window, which has a native window that is not
// yet mapped: asked for with _NET_REQUEST_FRAME_EXTENTS, waited for up to TimeoutMs. Zero margins
// when no window manager runs, it does not offer the request, or it does not answer in time: the
// client area is then the window's outer size.
QMargins FrameExtents(QWidget& Window, int TimeoutMs);

// Says on Window's own _NET_WM_STATE whether it is to be kept in front, while no window manager
// manages it, so that one that takes it on later keeps it so. A managed window's state is the
// window manager's, which Qt asks to change it; then this does nothing.
void StateAboveWhileUnmanaged(QWidget& Window, bool Above);

} // namespace X11Window
