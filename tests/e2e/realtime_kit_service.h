// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * realtime_kit_service.h: RTKit as a desktop runs it, on a system bus of
 * the caller's own: dbus-daemon with the system bus's own policy files,
 * polkitd with a rule that lets one user have real-time priority (a
 * desktop's polkit lets the users of the active session), and Debian's
 * rtkit-daemon. For the tests and the benchmark, which run as root.
 */
#ifndef REALTIME_KIT_SERVICE_H_INCLUDED
#define REALTIME_KIT_SERVICE_H_INCLUDED

#include <string>
#include <sys/types.h>
#include <vector>

#include "../support/temp_dir.h"

namespace e2e
{

class realtime_kit_service
{
  public:
    /* Starts the bus, polkitd and rtkit-daemon, and waits (10 s at most)
     * until RTKit answers on the bus; polkit grants real-time priority to
     * the user named `user` and to nobody else. Only one rtkit-daemon can
     * run on a machine at a time: a service started while another of
     * these runs (a test of the other build, the benchmark) waits for it
     * to stop, two minutes at most. */
    explicit realtime_kit_service(const std::string &user);
    /* Stops them, in the reverse order. */
    ~realtime_kit_service();
    realtime_kit_service(const realtime_kit_service &) = delete;
    realtime_kit_service &operator=(const realtime_kit_service &) = delete;

    /* Empty where all three run; otherwise what failed, naming the
     * package that brings the program missing. */
    const std::string &problem() const
    {
        return problem_;
    }

    /* DBUS_SYSTEM_BUS_ADDRESS=..., for the environment of a program that
     * is to find RTKit on this bus. */
    std::string bus_setting() const;

  private:
    int lock_ = -1; /* held while this service runs */
    files::temp_dir dir_{"rtkit"};
    std::vector<pid_t> started_; /* the bus, polkitd, rtkit-daemon */
    std::string problem_;
};

/* The ordinary user the tests and the benchmark run the game as, where
 * they run as root: nobody (group nogroup). */
struct ordinary_user {
    std::string name = "nobody";
    uid_t uid = 65534;
    gid_t gid = 65534;
};
ordinary_user the_ordinary_user();

/* The command that runs a program as `u`, with no real-time limit of its
 * own: what it gets, it gets from RTKit. */
std::vector<std::string> run_as(const ordinary_user &u);

/* A setting of DBUS_SYSTEM_BUS_ADDRESS under which a program finds no
 * system bus at all. */
std::string no_system_bus_setting();

} // namespace e2e

#endif
