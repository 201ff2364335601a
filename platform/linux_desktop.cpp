#include "platform/linux_desktop.h"

#include <gio/gio.h>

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

bool LinuxDesktop::explore_folder(const std::string& directory) {
    if (directory.empty()) {
        return false;
    }
    // xdg-open ends at once with a failure when it finds no file manager; where it
    // runs one itself it only ends with it, so one still running counts as opened.
    return start_detached_watched({"xdg-open", opener_argument(directory)},
                                  std::chrono::milliseconds(2000));
}

namespace {

// A connection of our own rather than GIO's shared one: the shared connection ends the
// whole process when the bus goes away, and one message per command is no cost.
GDBusConnection* connect_to_bus(GBusType type) {
    gchar* address = g_dbus_address_get_for_bus_sync(type, nullptr, nullptr);
    if (address == nullptr) {
        return nullptr;
    }
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    return connection;
}

void close_connection(GDBusConnection* connection) {
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
}

}  // namespace

bool LinuxDesktop::power_off() {
    GDBusConnection* bus = connect_to_bus(G_BUS_TYPE_SYSTEM);
    if (bus == nullptr) {
        return false;
    }
    // interactive = true lets polkit ask for a password; logind honours inhibitors,
    // so programs that object can still delay or refuse the power-off.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.login1", "/org/freedesktop/login1",
        "org.freedesktop.login1.Manager", "PowerOff", g_variant_new("(b)", TRUE), nullptr,
        G_DBUS_CALL_FLAGS_ALLOW_INTERACTIVE_AUTHORIZATION, -1, nullptr, nullptr);
    const bool accepted = reply != nullptr;
    if (reply != nullptr) {
        g_variant_unref(reply);
    }
    close_connection(bus);
    return accepted;
}

bool send_desktop_notification(const std::string& summary, const std::string& body) {
    GDBusConnection* bus = connect_to_bus(G_BUS_TYPE_SESSION);
    if (bus == nullptr) {
        return false;
    }
    GDBusMessage* call = g_dbus_message_new_method_call(
        "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "Notify");
    // D-Bus strings are UTF-8; a file name need not be, so bytes that aren't become U+FFFD.
    gchar* summary_text = g_utf8_make_valid(summary.c_str(), static_cast<gssize>(summary.size()));
    gchar* body_text = g_utf8_make_valid(body.c_str(), static_cast<gssize>(body.size()));
    // Application, no notification to replace, the program's icon, texts, no actions,
    // no hints, the server's own timeout.
    g_dbus_message_set_body(call, g_variant_new("(susssasa{sv}i)", "Sundrel", 0U, "sundrel",
                                                summary_text, body_text, nullptr, nullptr, -1));
    g_free(summary_text);
    g_free(body_text);
    g_dbus_message_set_flags(call, G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
    const bool sent = g_dbus_connection_send_message(bus, call, G_DBUS_SEND_MESSAGE_FLAGS_NONE,
                                                     nullptr, nullptr) != FALSE &&
                      g_dbus_connection_flush_sync(bus, nullptr, nullptr) != FALSE;
    g_object_unref(call);
    close_connection(bus);
    return sent;
}

void LinuxDesktop::end_program() {
    std::exit(0);
}

}  // namespace sundrel
