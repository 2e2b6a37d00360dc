// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * realtime_kit_service.cpp: a system bus of its own with polkitd and
 * rtkit-daemon on it.
 *
 * The bus is dbus-daemon with a configuration like the system bus's own:
 * every user may connect, nothing may be owned or called but what the
 * policy files of /usr/share/dbus-1/system.d (rtkit's and polkit's among
 * them) allow. polkitd reads its rules from fixed folders; it runs in a
 * mount namespace of its own in which /etc/polkit-1/rules.d is a folder
 * of ours holding the one rule, so nothing of the machine changes.
 * rtkit-daemon drops its privileges to the user rtkit and forbids itself
 * to write files, so its output goes nowhere.
 */
#include "realtime_kit_service.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"

namespace e2e
{

namespace
{

const char bus_config[] =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus"
           send_interface="org.freedesktop.DBus.Introspectable"/>
    <allow send_destination="org.freedesktop.DBus"
           send_interface="org.freedesktop.DBus.Properties"/>
  </policy>
  <includedir>/usr/share/dbus-1/system.d</includedir>
</busconfig>
)";

/* polkit's rule: real-time priority for the one user, as a desktop's
 * polkit gives it to the users of the active session. */
const char polkit_rule[] = R"(polkit.addRule(function(action, subject) {
    if (action.id == "org.freedesktop.RealtimeKit1.acquire-real-time" && subject.user == "@USER@")
        return polkit.Result.YES;
});
)";

std::string replaced(std::string text, const std::string &mark, const std::string &with)
{
    text.replace(text.find(mark), mark.size(), with);
    return text;
}

/* The programs started and not yet stopped: a program that ends through
 * exit (the benchmark giving up) stops them on its way out, for a second
 * rtkit-daemon cannot start while one runs. */
std::set<pid_t> running;

void stop_running()
{
    for (pid_t p : running)
        kill(p, SIGKILL);
}

/* Starts `argv` with `env` added, its output to /dev/null; its pid or -1. */
pid_t start(const std::vector<std::string> &argv, const std::vector<std::string> &env)
{
    static const bool stop_at_exit = std::atexit(stop_running) == 0;
    (void)stop_at_exit;
    const pid_t pid = fork();
    if (pid > 0)
        running.insert(pid);
    if (pid != 0)
        return pid;
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    setsid();
    for (const std::string &e : env)
        putenv(strdup(e.c_str()));
    std::vector<char *> a;
    for (const std::string &s : argv)
        a.push_back(const_cast<char *>(s.c_str()));
    a.push_back(nullptr);
    execvp(a[0], a.data());
    _exit(127);
}

/* Whether the bus at `setting` has an owner for `name`. */
bool has_owner(const std::string &setting, const std::string &name)
{
    const std::string command = setting +
                                " dbus-send --system --print-reply --dest=org.freedesktop.DBus "
                                "/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:" +
                                name + " 2>/dev/null";
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return false;
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, p))
        out += buf;
    pclose(p);
    return out.find("boolean true") != std::string::npos;
}

/* The programs each part needs, and the package that brings it. */
struct needed {
    const char *path, *package;
};
const needed programs[] = {
    {"/usr/bin/dbus-daemon", "dbus-daemon (dbus)"},
    {"/usr/bin/dbus-send", "dbus-bin (dbus)"},
    {"/usr/lib/polkit-1/polkitd", "polkitd"},
    {"/usr/libexec/rtkit-daemon", "rtkit"},
    {"/usr/bin/unshare", "util-linux"},
};

} // namespace

realtime_kit_service::realtime_kit_service(const std::string &user)
{
    for (const needed &n : programs)
        if (access(n.path, X_OK) != 0) {
            problem_ = std::string("RTKit cannot be started: no ") + n.path + " (package " +
                       n.package + ")";
            return;
        }
    if (geteuid() != 0) {
        problem_ = "RTKit cannot be started: rtkit-daemon and polkitd need root";
        return;
    }
    /* rtkit-daemon limits the processes of the user rtkit to its own, so
     * one more cannot start while one runs. */
    lock_ = open("/tmp/quadfall-rtkit.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ < 0 || !wait_until([&] { return flock(lock_, LOCK_EX | LOCK_NB) == 0; }, 120000)) {
        problem_ = "RTKit cannot be started: another of the tests' rtkit-daemons ran for two "
                   "minutes";
        return;
    }
    /* Every user reaches the bus's socket; polkitd, as the user polkitd,
     * reads the rule. */
    chmod(dir_.path().c_str(), 0755);
    dir_.write("bus.conf", replaced(bus_config, "@SOCKET@", dir_ / "system_bus_socket"));
    mkdir((dir_ / "rules").c_str(), 0755);
    dir_.write("rules/50-quadfall-tests.rules", replaced(polkit_rule, "@USER@", user));
    chmod((dir_ / "rules/50-quadfall-tests.rules").c_str(), 0644);

    const std::string setting = bus_setting();
    started_.push_back(
        start({"dbus-daemon", "--config-file=" + (dir_ / "bus.conf"), "--nofork"}, {}));
    if (!wait_until([&] { return has_owner(setting, "org.freedesktop.DBus"); }, 10000)) {
        problem_ = "the system bus of the test (dbus-daemon) did not start";
        return;
    }
    started_.push_back(start({"unshare", "--mount", "--propagation", "private", "sh", "-c",
                              "mount --bind \"$0\" /etc/polkit-1/rules.d && exec "
                              "/usr/lib/polkit-1/polkitd --no-debug",
                              dir_ / "rules"},
                             {setting}));
    if (!wait_until([&] { return has_owner(setting, "org.freedesktop.PolicyKit1"); }, 10000)) {
        problem_ = "polkitd (package polkitd) did not start on the test's system bus";
        return;
    }
    started_.push_back(start({"/usr/libexec/rtkit-daemon"}, {setting}));
    if (!wait_until([&] { return has_owner(setting, "org.freedesktop.RealtimeKit1"); }, 10000))
        problem_ = "rtkit-daemon (package rtkit) did not start on the test's system bus (it "
                   "cannot while another runs as the user rtkit)";
}

realtime_kit_service::~realtime_kit_service()
{
    for (auto p = started_.rbegin(); p != started_.rend(); ++p) {
        if (*p <= 0)
            continue;
        kill(*p, SIGTERM);
        if (!wait_until([&] { return waitpid(*p, nullptr, WNOHANG) == *p; }, 3000)) {
            kill(*p, SIGKILL);
            waitpid(*p, nullptr, 0);
        }
        running.erase(*p);
    }
    if (lock_ >= 0)
        close(lock_);
}

std::string realtime_kit_service::bus_setting() const
{
    return "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (dir_ / "system_bus_socket");
}

ordinary_user the_ordinary_user()
{
    ordinary_user u;
    if (const passwd *p = getpwnam(u.name.c_str()))
        u.uid = p->pw_uid;
    if (const group *g = getgrnam("nogroup"))
        u.gid = g->gr_gid;
    return u;
}

std::vector<std::string> run_as(const ordinary_user &u)
{
    return {"prlimit",
            "--rtprio=0",
            "setpriv",
            "--reuid=" + std::to_string(u.uid),
            "--regid=" + std::to_string(u.gid),
            "--clear-groups",
            "--"};
}

std::string no_system_bus_setting()
{
    return "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/system_bus_socket";
}

} // namespace e2e
