/*
 * Installs a log handler for Gdk's criticals that compares each message with one fixed text,
 * returns on an exact match and passes the rest to GLib's default handler.
 */
#include "seatless_display.h"

#include <glib.h>

#include <cstring>

namespace tarvo::gtk {
namespace {

constexpr const char* kSeatlessKeymap =
    "gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT (seat)' failed";

void filter(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    if (message && std::strcmp(message, kSeatlessKeymap) == 0) return;
    g_log_default_handler(domain, level, message, nullptr);
}

}  // namespace

void quietenSeatlessKeymapLookups() {
    g_log_set_handler("Gdk", G_LOG_LEVEL_CRITICAL, filter, nullptr);
}

}  // namespace tarvo::gtk
