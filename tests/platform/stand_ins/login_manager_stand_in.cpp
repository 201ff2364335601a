// A stand-in for logind on a private bus, for the power-off test:
//   login_manager_stand_in ADDRESS RECORD accept|refuse
// Owns org.freedesktop.login1, notes the argument of each PowerOff call in RECORD
// ("interactive" or "quiet"), answers it or refuses it as logind does when polkit says no,
// and writes RECORD.ready once the name is its own.
#include <gio/gio.h>

#include <fstream>
#include <string>

namespace {

constexpr const char* login_manager_xml =
    "<node><interface name='org.freedesktop.login1.Manager'>"
    "<method name='PowerOff'><arg type='b' direction='in'/></method>"
    "</interface></node>";

std::string record;
bool refuse = false;

void answer(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    gboolean interactive = FALSE;
    g_variant_get(parameters, "(b)", &interactive);
    std::ofstream(record, std::ios::app) << (interactive != FALSE ? "interactive" : "quiet")
                                         << "\n";
    if (refuse) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.AccessDenied", "not allowed");
    } else {
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        return 2;
    }
    record = argv[2];
    refuse = std::string(argv[3]) == "refuse";
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        argv[1],
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (bus == nullptr) {
        return 1;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(login_manager_xml, nullptr);
    static const GDBusInterfaceVTable table = {answer, nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus, "/org/freedesktop/login1", node->interfaces[0],
                                      &table, nullptr, nullptr, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.login1", 0U), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (owned == nullptr) {
        return 1;
    }
    g_variant_unref(owned);
    std::ofstream(record + ".ready") << "ready\n";
    g_main_loop_run(g_main_loop_new(nullptr, FALSE));
    return 0;
}
