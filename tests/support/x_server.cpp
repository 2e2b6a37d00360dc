// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * x_server.cpp: private Xvfb servers for the test programs, and the test
 * process's one connection to the current one.
 */
#include "x_server.h"

#include <X11/Xlib.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace e2e
{

namespace
{

/* How long a server may take to come up on a busy machine, ms. */
constexpr int start_timeout_ms = 60000;

/* The connection, and the DISPLAY it was opened for. Plain data: the test
 * program's server is stopped, closing it, while the program exits. */
Display *connection = nullptr;
char connection_name[256];
unsigned connections_opened = 0;

void close_connection()
{
    if (connection)
        XCloseDisplay(connection);
    connection = nullptr;
    connection_name[0] = '\0';
}

std::string current_display()
{
    const char *d = std::getenv("DISPLAY");
    return d ? d : "";
}

/* What the server wrote on its standard error, for the message of a
 * start that failed; at most the last 2000 bytes. */
std::string log_tail(int fd)
{
    std::string text;
    char chunk[512];
    if (lseek(fd, 0, SEEK_SET) != 0)
        return text;
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<size_t>(n));
    if (text.size() > 2000)
        text = text.substr(text.size() - 2000);
    return text;
}

/* Waits up to `timeout_ms` for the process to end; its status, or -1. */
int wait_for_end(int pid, int timeout_ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD))
            return r == pid ? status : 0;
        if (std::chrono::steady_clock::now() > end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::runtime_error start_failure(const std::string &program, const std::string &why, int log_fd)
{
    std::string message = program + ", the X server the tests run on, could not be started: " + why;
    std::string log = log_fd >= 0 ? log_tail(log_fd) : "";
    if (!log.empty())
        message += "\n" + program + " said:\n" + log;
    if (log_fd >= 0)
        close(log_fd);
    return std::runtime_error(message);
}

} // namespace

x_server::x_server(int width, int height, const std::vector<std::string> &more)
{
    std::vector<std::string> arguments = {
        "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    start("Xvfb", arguments);
}

x_server::x_server(const std::string &program, const std::vector<std::string> &arguments)
{
    start(program, arguments);
}

void x_server::start(const std::string &program, const std::vector<std::string> &arguments)
{
    /* The server writes its display number and a newline into `ready`
     * once it takes connections. Its standard error goes into a file that
     * is unlinked at once, read only if the start fails. */
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        throw start_failure(program, std::string("pipe: ") + std::strerror(errno), -1);
    char log_name[] = "/tmp/quadfall-xvfb-XXXXXX";
    int log_fd = mkostemp(log_name, O_CLOEXEC);
    if (log_fd < 0) {
        close(ready[0]);
        close(ready[1]);
        throw start_failure(program, std::string("log file: ") + std::strerror(errno), -1);
    }
    unlink(log_name);

    /* Everything the child needs is made before the fork: a test program
     * may have threads of the library running. */
    const std::string fd_text = std::to_string(ready[1]);
    std::vector<const char *> argv = {program.c_str(), "-displayfd", fd_text.c_str()};
    for (const std::string &a : arguments)
        argv.push_back(a.c_str());
    argv.insert(argv.end(), {"-nolisten", "tcp", nullptr});
    static const char exec_failed[] = "cannot run the X server\n";
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
        close(ready[0]);
        close(ready[1]);
        throw start_failure(program, std::string("fork: ") + std::strerror(errno), log_fd);
    }
    if (pid_ == 0) {
        /* A test that crashes or is killed for its time takes its server
         * with it. */
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(log_fd, 1);
        dup2(log_fd, 2);
        fcntl(ready[1], F_SETFD, 0); /* the server writes into it */
        execvp(argv[0], const_cast<char *const *>(argv.data()));
        if (write(2, exec_failed, sizeof exec_failed - 1) < 0)
            _exit(127);
        _exit(127);
    }
    close(ready[1]);

    std::string number;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(start_timeout_ms);
    bool done = false;
    while (!done) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{ready[0], POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        char c;
        const ssize_t n = read(ready[0], &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; /* the server ended before it was ready */
        if (c == '\n')
            done = !number.empty();
        else
            number += c;
    }
    close(ready[0]);

    if (!done) {
        ::kill(pid_, SIGTERM);
        int status = wait_for_end(pid_, 5000);
        if (status == -1) {
            ::kill(pid_, SIGKILL);
            status = wait_for_end(pid_, 5000);
        }
        pid_ = -1;
        if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 127)
            throw start_failure(program,
                                "no " + program +
                                    " program on the PATH (scripts/install-deps installs it)",
                                log_fd);
        throw start_failure(program,
                            "it did not report a display within " +
                                std::to_string(start_timeout_ms / 1000) + " s",
                            log_fd);
    }
    close(log_fd);
    display_ = ":" + number;
}

x_server::~x_server()
{
    if (connection && display_ == connection_name)
        close_connection();
    if (made_current_ && current_display() == display_) {
        if (had_display_before_)
            setenv("DISPLAY", display_before_.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        if (wait_for_end(pid_, 5000) == -1) {
            ::kill(pid_, SIGKILL);
            wait_for_end(pid_, 5000);
        }
    }
}

const std::string &x_server::display() const
{
    return display_;
}

void x_server::make_current()
{
    if (!made_current_) {
        const char *before = std::getenv("DISPLAY");
        had_display_before_ = before != nullptr;
        display_before_ = before ? before : "";
        made_current_ = true;
    }
    setenv("DISPLAY", display_.c_str(), 1);
    if (connection && display_ != connection_name)
        close_connection();
}

Display *x_connection()
{
    const std::string name = current_display();
    if (connection && name == connection_name)
        return connection;
    close_connection();
    connection = XOpenDisplay(nullptr);
    if (!connection) {
        std::fprintf(stderr, "e2e: cannot open the X display (DISPLAY=%s)\n", name.c_str());
        std::abort();
    }
    std::snprintf(connection_name, sizeof connection_name, "%s", name.c_str());
    connections_opened++;
    return connection;
}

unsigned x_connection_number()
{
    x_connection();
    return connections_opened;
}

namespace
{

int ignore_x_error(Display *, XErrorEvent *)
{
    return 0;
}

} // namespace

void without_x_errors(Display *d, const std::function<void()> &f)
{
    XErrorHandler before = XSetErrorHandler(ignore_x_error);
    f();
    XSync(d, False);
    XSetErrorHandler(before);
}

} // namespace e2e
