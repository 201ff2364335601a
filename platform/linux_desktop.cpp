#include "platform/linux_desktop.h"

// Before Qt: GLib uses "signals" as a name, which Qt defines as a keyword.
#include <gio/gio.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdlib>

#include "platform/detached_process.h"

namespace sundrel {

bool LinuxDesktop::move_to_recycle_bin(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    // GIO's trash creates a missing home trash and picks the volume's own trash for
    // files on other file systems, and refuses rather than moving the file elsewhere.
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    const bool moved = g_file_trash(file, nullptr, &error) != FALSE;
    if (error != nullptr) {
        g_error_free(error);
    }
    g_object_unref(file);
    return moved;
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

bool send_desktop_notification(const std::string& summary, const std::string& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Application, no notification to replace, the program's icon, texts, no actions,
    // no hints, the server's own timeout.
    call << QStringLiteral("Sundrel") << 0U << QStringLiteral("sundrel")
         << QString::fromStdString(summary) << QString::fromStdString(body) << QStringList()
         << QVariantMap() << -1;
    return bus.send(call);
}

void LinuxDesktop::end_program() {
    std::exit(0);
}

}  // namespace sundrel
