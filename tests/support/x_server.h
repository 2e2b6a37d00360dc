// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * x_server.h: a private X server for a test process. Each test program
 * runs on an Xvfb of its own, on a display number the server picks itself,
 * so that any number of tests can run side by side without seeing each
 * other's windows or keys. The test programs' main starts one of 640 x 480
 * before the first test (x_server_main.cpp); a test that needs another
 * screen starts its own and makes it current.
 */
#ifndef X_SERVER_H_INCLUDED
#define X_SERVER_H_INCLUDED

#include <functional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace e2e
{

class x_server
{
  public:
    /* Starts Xvfb with one screen of width x height pixels in 24-bit
     * colour, and waits until it takes connections. Throws
     * std::runtime_error, with a line that names Xvfb, when it cannot be
     * started. The server ends with this object, or with the thread that
     * started it, whichever comes first. `more`: further arguments of
     * Xvfb's, such as "-extension", "MIT-SHM" for a server without it. */
    x_server(int width, int height, const std::vector<std::string> &more = {});
    /* Starts the X server `program` (one that takes -displayfd, as Xvfb and
     * Xephyr do) with `arguments`; Xephyr shows its screens as windows on
     * the current X server. Throws as above. */
    x_server(const std::string &program, const std::vector<std::string> &arguments);
    /* Stops the server. A connection of this process to it is closed
     * first, and DISPLAY goes back to what it was before make_current. A
     * display the library opened on it must be closed before. */
    ~x_server();
    x_server(const x_server &) = delete;
    x_server &operator=(const x_server &) = delete;

    /* ":N", the name of the server's display. */
    const std::string &display() const;
    /* The server's process id. */
    int pid() const
    {
        return pid_;
    }

    /* Sets DISPLAY in this process to this server, for what the process
     * opens from now on and for the programs it starts, and moves the
     * connection x_connection() gives to it. */
    void make_current();

  private:
    void start(const std::string &program, const std::vector<std::string> &arguments);
    std::string display_;
    std::string display_before_;
    bool had_display_before_ = false;
    bool made_current_ = false;
    int pid_ = -1;
    std::string log_path_;
};

/* This process's connection to the X server DISPLAY names, opened on first
 * use and opened again when DISPLAY has changed since. Aborts, with a line
 * naming DISPLAY, when there is no such server. */
Display *x_connection();

/* Which connection x_connection() gives: a new number each time it opens
 * one, so that what was bound to a closed connection is known to be gone. */
unsigned x_connection_number();

/* Runs `f` with the X errors of this process ignored, for looking at
 * windows of other programs, which may go while they are looked at; the
 * connection `d` is synchronised before errors count again. */
void without_x_errors(Display *d, const std::function<void()> &f);

} // namespace e2e

#endif
