/*
 * Keeps a window reachable by testing it against each screen rectangle and, when no screen holds
 * it whole, clamping its position into the best one. Screens are scored by overlap area first and
 * by gap second. Areas and squared gaps are long long so that the products don't overflow int.
 */
#include "app/screen_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <limits>

namespace sundrel {

namespace {

// How far apart two rectangles are: 0 when they touch or overlap.
long long gap_between(const QRect& a, const QRect& b) {
    const long long dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
    const long long dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
    // This is a squared distance, e.g. a gap of 3 across and 4 down gives 25.
    return dx * dx + dy * dy;
}

long long overlap_between(const QRect& a, const QRect& b) {
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
}

}  // namespace

QPoint place_on_screens(QPoint wanted, QSize size, const QList<QRect>& screens) {
    const QRect window(wanted, size);
    const QRect* nearest = nullptr;
    // Starts at -1 so that the first non-empty screen is taken even when it has no overlap.
    long long best_overlap = -1;
    long long best_gap = std::numeric_limits<long long>::max();
    for (const QRect& screen : screens) {
        if (screen.isEmpty()) {
            continue;
        }
        if (screen.contains(window)) {
            return wanted;
        }
        // The screen that holds most of the window, or, off every screen, the closest.
        const long long overlap = overlap_between(window, screen);
        const long long gap = gap_between(window, screen);
        if (overlap > best_overlap || (overlap == best_overlap && gap < best_gap)) {
            nearest = &screen;
            best_overlap = overlap;
            best_gap = gap;
        }
    }
    if (nearest == nullptr) {
        return wanted;
    }
    // The min keeps the right edge on screen and the max, applied last, keeps the left edge. A
    // window 2000 wide on a screen 1920 wide starting at x 0 gets min(x, -80) and then 0.
    const int x = std::max(nearest->left(),
                           std::min(wanted.x(), nearest->left() + nearest->width() - size.width()));
    const int y = std::max(
        nearest->top(), std::min(wanted.y(), nearest->top() + nearest->height() - size.height()));
    return {x, y};
}

QList<QRect> available_screen_areas() {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        areas.append(screen->availableGeometry());
    }
    return areas;
}

}  // namespace sundrel
