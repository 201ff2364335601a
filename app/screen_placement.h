#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace sundrel {

// Where a window of outer `size` that is wanted at `wanted` goes so that the user can
// reach it: where it is wanted when it lies wholly on one of the `screens` (their
// available areas); else moved the least way onto the screen nearest to it, its
// top-left corner first when it is larger than that screen. Without screens, as wanted.
QPoint place_on_screens(QPoint wanted, QSize size, const QList<QRect>& screens);

// The available areas of the screens the window system has now.
QList<QRect> available_screen_areas();

}  // namespace sundrel
