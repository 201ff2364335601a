/*
 * Builds the program icon from two PNG images embedded in the program, decoding each into a pixmap
 * and adding both sizes to one icon.
 */
#include "app/app_icon.h"

#include <QPixmap>

#include "platform/app_icons.h"

namespace sundrel {

namespace {

QPixmap image(std::string_view png) {
    QPixmap pixmap;
    pixmap.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<uint>(png.size()),
                        "PNG");
    return pixmap;
}

}  // namespace

QIcon program_icon() {
    QIcon icon;
    icon.addPixmap(image(app_icons().png16));
    icon.addPixmap(image(app_icons().png32));
    return icon;
}

}  // namespace sundrel
