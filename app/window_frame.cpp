#include "app/window_frame.h"

namespace sundrel {

namespace {

constexpr int assumed_title_height = 30;
// The status bar, the lowest and widest control, ends here below the menu bar.
constexpr int controls_right = 495;
constexpr int controls_bottom = 435;

}  // namespace

QSize client_size_for(const QMargins& frame, int menu_height) {
    QSize client(outer_width, outer_height - assumed_title_height);
    if (!frame.isNull()) {
        client = QSize(outer_width - frame.left() - frame.right(),
                       outer_height - frame.top() - frame.bottom());
    }
    return client.expandedTo(QSize(controls_right, menu_height + controls_bottom));
}

}  // namespace sundrel
