// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * pad_device.cpp: starts pad_device_server on a folder of its own, talks
 * to it through its control file, and stops it (which unmounts the
 * folder) when the test is done with it.
 */
#include "pad_device.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace e2e
{

namespace
{

/* The bound of the wait for the folder to be served. */
constexpr int mount_timeout_ms = 10000;

/* Polls `condition` every 10 ms until it holds or `timeout_ms` passes. */
bool wait_until(const std::function<bool()> &condition, int timeout_ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace

pad_device::pad_device(int axes, int buttons)
{
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        problem_ = std::string("/dev/fuse is missing or closed (") + std::strerror(errno) +
                   "): the gamepad tests serve their pad through FUSE";
        return;
    }
    const std::string axes_text = std::to_string(axes);
    const std::string buttons_text = std::to_string(buttons);
    const std::string log = home_ / "server.log";
    pid_ = fork();
    if (pid_ == 0) {
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(out, 2);
        execl(QUADFALL_PAD_SERVER, QUADFALL_PAD_SERVER, mount_.path().c_str(), axes_text.c_str(),
              buttons_text.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    const std::string control = mount_ / "control";
    if (!wait_until([&] { return exists(control) || waitpid(pid_, nullptr, WNOHANG) == pid_; },
                    mount_timeout_ms) ||
        !exists(control)) {
        problem_ =
            "the pad device server did not serve " + mount_.path() + " (its log: " + log + ")";
        home_.keep();
    }
}

pad_device::~pad_device()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        if (!wait_until([this] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 5000)) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    /* Gone with the server; a lazy unmount in case it was not. */
    umount2(mount_.path().c_str(), MNT_DETACH);
}

std::string pad_device::path() const
{
    return mount_ / "js0";
}

std::string pad_device::home(const std::string &extra)
{
    /* In silence, as every test's game plays (the harness says why). */
    home_.write("allegro.cfg", "[joystick]\njoystick_device_0 = " + path() + "\n" + extra +
                                   "\n[sound]\ndigi_card = 0\n");
    return home_.path();
}

bool pad_device::send(const std::string &command)
{
    const std::string control = mount_ / "control";
    int fd = open(control.c_str(), O_WRONLY);
    if (fd < 0)
        return false;
    const std::string line = command + "\n";
    bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(fd);
    return ok;
}

bool pad_device::button(int number, bool down)
{
    return send("button " + std::to_string(number) + (down ? " 1" : " 0"));
}

bool pad_device::axis(int number, int value)
{
    return send("axis " + std::to_string(number) + " " + std::to_string(value));
}

bool pad_device::tap(int number, int hold_ms)
{
    if (!button(number, true))
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
    return button(number, false);
}

bool pad_device::unplug()
{
    return send("unplug");
}

bool pad_device::plug()
{
    return send("plug");
}

} // namespace e2e
