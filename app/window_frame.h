#pragma once

#include <QMargins>
#include <QSize>

namespace sundrel {

// The window's designed size, outer frame included.
inline constexpr int outer_width = 500;
inline constexpr int outer_height = 500;

// The window is 500 × 500 outside. Where a window manager frames it, the client area
// (menu bar included) is what the frame leaves; without a frame it is the window below
// a usual title bar. Never smaller than the controls need, `menu_height` above them.
QSize client_size_for(const QMargins& frame, int menu_height);

}  // namespace sundrel
