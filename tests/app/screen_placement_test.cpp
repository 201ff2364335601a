// A restored position off every screen (a monitor unplugged) is moved onto the nearest.
#include "app/screen_placement.h"

#include <gtest/gtest.h>

namespace sundrel::testing {
namespace {

// The screens are two: 1920 x 1080 at the origin and 1280 x 1024 at x 1920. At x 5000 the window
// lands at 2700 = 3200 − 500, and below the second screen at y 524 = 1024 − 500. At 1800, 380 px
// lie on the second screen against 120 on the first, so it moves to 1920. A window too large goes
// to the screen's corner, and with no screens the point stays.
TEST(PlaceOnScreens, KeepsWhatLiesOnAScreenMovesTheRestOntoTheNearest) {
    const QSize window(500, 500);
    const QList<QRect> two{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    struct Case {
        const char* title;
        QPoint wanted;
        QList<QRect> screens;
        QPoint placed;
    };
    const Case cases[] = {
        {"on the first screen", {10, 20}, two, {10, 20}},
        {"on the second screen", {2500, 300}, two, {2500, 300}},
        {"right of every screen", {5000, 300}, two, {2700, 300}},
        {"below the second screen", {2500, 3000}, two, {2500, 524}},
        {"across the right edge", {1600, 100}, {QRect(0, 0, 1920, 1080)}, {1420, 100}},
        {"mostly on the second", {1800, 100}, two, {1920, 100}},
        {"far beyond both corners", {9000, 9000}, two, {2700, 524}},
        {"a screen with a panel on top", {100, 5}, {QRect(0, 30, 1920, 1050)}, {100, 30}},
        {"larger than the screen", {100, 100}, {QRect(0, 0, 400, 300)}, {0, 0}},
        {"no screens", {5000, 5000}, {}, {5000, 5000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(place_on_screens(c.wanted, window, c.screens), c.placed);
    }
}

}  // namespace
}  // namespace sundrel::testing
