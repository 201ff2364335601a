#include "platform/linux_desktop.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QString>

#include <cstdlib>

#include "platform/detached_process.h"

namespace sundrel {

bool LinuxDesktop::move_to_recycle_bin(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    return QFile::moveToTrash(
        QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size()))));
}

void LinuxDesktop::explore_folder(const std::string& directory) {
    if (!directory.empty()) {
        start_detached({"xdg-open", opener_argument(directory)});
    }
}

void LinuxDesktop::power_off() {
    // interactive = true lets polkit ask for a password; logind honours inhibitors,
    // so programs that object can still delay or refuse the power-off.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
    call << true;
    QDBusConnection::systemBus().call(call, QDBus::Block);
}

void LinuxDesktop::end_program() {
    std::exit(0);
}

}  // namespace sundrel
