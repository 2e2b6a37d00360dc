// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * realtime_kit.cpp: real-time priority for a thread of the game, asked of
 * RTKit.
 *
 * Desktop sound programs (the sound servers and their clients) get their
 * real-time threads from RTKit, Debian's rtkit, which the system bus
 * starts when first asked. It grants real-time priority to a thread of an
 * ordinary user's process where polkit allows that (on a desktop, to the
 * users of the active session), at a priority no higher than its
 * MaxRealtimePriority (20 as Debian sets it up, below the sound server's
 * own), and only to a process that limits how long its real-time threads
 * may run without sleeping (RLIMIT_RTTIME, at most its RTTimeUSecMax). It
 * makes the thread SCHED_RR with SCHED_RESET_ON_FORK, and takes the
 * priority back should the machine starve.
 *
 * The game asks through libdbus, the D-Bus library of every Debian
 * desktop, on a private connection of its own that it closes once
 * answered: nothing of it stays open while the game plays.
 */
#include "devices/realtime_kit.h"

#include <algorithm>
#include <dbus/dbus.h>
#include <sys/resource.h>

namespace
{

constexpr char kit_service[] = "org.freedesktop.RealtimeKit1";
constexpr char kit_object[] = "/org/freedesktop/RealtimeKit1";

/* How long to wait for each answer, ms: RTKit asks polkit before it
 * answers, which on a busy machine may take a moment. */
constexpr int answer_ms = 2000;

/* Sends `request` and waits for its answer; true where one came that is
 * not an error. Unrefs `request`. The answer's first argument, an integer
 * inside a variant (a property's value), goes into `value` where asked. */
bool ask(DBusConnection *bus, DBusMessage *request, long long *value)
{
    DBusError error;
    dbus_error_init(&error);
    DBusMessage *reply = dbus_connection_send_with_reply_and_block(bus, request, answer_ms, &error);
    dbus_message_unref(request);
    dbus_error_free(&error);
    if (!reply)
        return false;
    bool answered = true;
    if (value) {
        DBusMessageIter args, variant;
        answered = false;
        if (dbus_message_iter_init(reply, &args) &&
            dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_VARIANT) {
            dbus_message_iter_recurse(&args, &variant);
            if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_INT32) {
                dbus_int32_t v = 0;
                dbus_message_iter_get_basic(&variant, &v);
                *value = v;
                answered = true;
            } else if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_INT64) {
                dbus_int64_t v = 0;
                dbus_message_iter_get_basic(&variant, &v);
                *value = v;
                answered = true;
            }
        }
    }
    dbus_message_unref(reply);
    return answered;
}

/* RTKit's integer property `name`, or -1 where there is no answer (no
 * RTKit on the bus). */
long long kit_property(DBusConnection *bus, const char *name)
{
    DBusMessage *request = dbus_message_new_method_call(kit_service, kit_object,
                                                        "org.freedesktop.DBus.Properties", "Get");
    if (!request)
        return -1;
    const char *interface = kit_service;
    long long value = -1;
    if (!dbus_message_append_args(request, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name,
                                  DBUS_TYPE_INVALID)) {
        dbus_message_unref(request);
        return -1;
    }
    return ask(bus, request, &value) ? value : -1;
}

/* RLIMIT_RTTIME, soft and hard, at most `usec`: a real-time thread of the
 * process that ran that long without sleeping would be stopped. The sound
 * thread sleeps every millisecond. */
bool limit_real_time_runs(long long usec)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0)
        return false;
    limit.rlim_max = std::min(limit.rlim_max, static_cast<rlim_t>(usec));
    limit.rlim_cur = std::min(limit.rlim_cur, limit.rlim_max);
    return setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

bool make_thread_real_time(DBusConnection *bus, pid_t thread, int priority)
{
    DBusMessage *request =
        dbus_message_new_method_call(kit_service, kit_object, kit_service, "MakeThreadRealtime");
    if (!request)
        return false;
    const dbus_uint64_t id = static_cast<dbus_uint64_t>(thread);
    const dbus_uint32_t level = static_cast<dbus_uint32_t>(priority);
    if (!dbus_message_append_args(request, DBUS_TYPE_UINT64, &id, DBUS_TYPE_UINT32, &level,
                                  DBUS_TYPE_INVALID)) {
        dbus_message_unref(request);
        return false;
    }
    return ask(bus, request, nullptr);
}

} // namespace

int ask_realtime_kit(pid_t thread, int priority)
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection *bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    dbus_error_free(&error);
    if (!bus)
        return 0;
    /* A bus that goes away must not end the game. */
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    int granted = 0;
    const long long most = kit_property(bus, "MaxRealtimePriority");
    const long long run_limit = kit_property(bus, "RTTimeUSecMax");
    if (most > 0 && run_limit > 0) {
        const int asked = static_cast<int>(std::min<long long>(priority, most));
        if (limit_real_time_runs(run_limit) && make_thread_real_time(bus, thread, asked))
            granted = asked;
    }
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return granted;
}
