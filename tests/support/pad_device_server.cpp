// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * pad_device_server.cpp: a gamepad without hardware. Serves, in user space
 * through FUSE, a folder with two files:
 *   js0      a device file that speaks the Linux joystick API as the
 *            kernel's joystick driver does: the ioctls JSIOCGVERSION,
 *            JSIOCGAXES and JSIOCGBUTTONS, and a stream of struct js_event
 *            records, starting on each open with the JS_EVENT_INIT records
 *            of every button and then every axis. Reads never block (an
 *            empty queue answers EAGAIN) and poll tells select the truth.
 *   control  written by the test, one command a line:
 *              button N V   button N up (0) or down (1)
 *              axis N V     axis N to V (-32767..32767)
 *              unplug       the pad goes: reads and ioctls of every open
 *                           fail with ENODEV, poll reports an error and a
 *                           hang-up, js0 leaves the folder and cannot be
 *                           opened
 *              plug         a pad comes (back): js0 is in the folder again,
 *                           every button up and axis centred; what was
 *                           opened before stays dead
 *            A bad line fails the write with EINVAL.
 *
 *   pad_device_server MOUNTPOINT [AXES [BUTTONS]]
 * AXES and BUTTONS default to 8 and 11, the common pad layout. It runs in
 * the foreground until SIGTERM or SIGINT, and unmounts on the way out (on
 * a crash too: the mount is made with auto_unmount).
 */
#define FUSE_USE_VERSION 35

#include <fuse3/fuse.h>
#include <linux/joystick.h>
#include <poll.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace
{

const char device_path[] = "/js0";
const char control_path[] = "/control";

/* One open of js0: the events it has still to read, and the poll handle
 * the kernel waits on, if any. */
struct reader {
    std::deque<js_event> queue;
    fuse_pollhandle *waiting = nullptr;
    bool gone = false; /* opened before an unplug */
};

struct pad_state {
    std::mutex lock;
    std::vector<int16_t> axes;
    std::vector<int16_t> buttons;
    bool unplugged = false;
    std::map<uint64_t, reader> readers;
    uint64_t next_handle = 1;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

pad_state pad;

uint32_t now_ms()
{
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - pad.start)
                                     .count());
}

js_event make_event(uint8_t type, uint8_t number, int16_t value)
{
    js_event e{};
    e.time = now_ms();
    e.value = value;
    e.type = type;
    e.number = number;
    return e;
}

/* Wakes a reader that waits in select or poll. Called with the lock held. */
void wake(reader &r)
{
    if (r.waiting) {
        fuse_notify_poll(r.waiting);
        fuse_pollhandle_destroy(r.waiting);
        r.waiting = nullptr;
    }
}

/* Hands an event to every open of js0. Called with the lock held. */
void send_event(const js_event &e)
{
    for (auto &entry : pad.readers) {
        entry.second.queue.push_back(e);
        wake(entry.second);
    }
}

/* Carries out one line of the control file; false if it is not a command. */
bool run_command(const std::string &line)
{
    std::istringstream in(line);
    std::string word;
    if (!(in >> word))
        return true; /* an empty line */
    std::lock_guard<std::mutex> hold(pad.lock);
    if (word == "unplug") {
        pad.unplugged = true;
        for (auto &entry : pad.readers) {
            entry.second.gone = true;
            wake(entry.second);
        }
        return true;
    }
    if (word == "plug") {
        pad.unplugged = false;
        std::fill(pad.axes.begin(), pad.axes.end(), 0);
        std::fill(pad.buttons.begin(), pad.buttons.end(), 0);
        return true;
    }
    long number = 0, value = 0;
    if (!(in >> number >> value) || number < 0)
        return false;
    if (word == "button" && number < static_cast<long>(pad.buttons.size()) &&
        (value == 0 || value == 1)) {
        pad.buttons[number] = static_cast<int16_t>(value);
        send_event(
            make_event(JS_EVENT_BUTTON, static_cast<uint8_t>(number), static_cast<int16_t>(value)));
        return true;
    }
    if (word == "axis" && number < static_cast<long>(pad.axes.size()) && value >= -32767 &&
        value <= 32767) {
        pad.axes[number] = static_cast<int16_t>(value);
        send_event(
            make_event(JS_EVENT_AXIS, static_cast<uint8_t>(number), static_cast<int16_t>(value)));
        return true;
    }
    return false;
}

void *pad_init(fuse_conn_info *, fuse_config *cfg)
{
    /* Nothing cached: an unplugged device leaves the folder at once. */
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->direct_io = 1;
    return nullptr;
}

int pad_getattr(const char *path, struct stat *st, fuse_file_info *)
{
    std::memset(st, 0, sizeof *st);
    std::lock_guard<std::mutex> hold(pad.lock);
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
    } else if (std::strcmp(path, device_path) == 0 && !pad.unplugged) {
        st->st_mode = S_IFREG | 0444;
        st->st_nlink = 1;
    } else if (std::strcmp(path, control_path) == 0) {
        st->st_mode = S_IFREG | 0200;
        st->st_nlink = 1;
    } else {
        return -ENOENT;
    }
    return 0;
}

int pad_readdir(const char *path, void *buf, fuse_fill_dir_t fill, off_t, fuse_file_info *,
                fuse_readdir_flags)
{
    if (std::strcmp(path, "/") != 0)
        return -ENOENT;
    fill(buf, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buf, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    std::lock_guard<std::mutex> hold(pad.lock);
    if (!pad.unplugged)
        fill(buf, device_path + 1, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buf, control_path + 1, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

int pad_open(const char *path, fuse_file_info *fi)
{
    fi->direct_io = 1;
    fi->nonseekable = 1;
    if (std::strcmp(path, control_path) == 0) {
        fi->fh = 0;
        return (fi->flags & O_ACCMODE) == O_RDONLY ? -EACCES : 0;
    }
    if (std::strcmp(path, device_path) != 0)
        return -ENOENT;
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EACCES;
    std::lock_guard<std::mutex> hold(pad.lock);
    if (pad.unplugged)
        return -ENODEV;
    fi->fh = pad.next_handle++;
    reader &r = pad.readers[fi->fh];
    /* As the kernel's driver: the state of every button, then every axis. */
    for (size_t i = 0; i < pad.buttons.size(); i++)
        r.queue.push_back(
            make_event(JS_EVENT_BUTTON | JS_EVENT_INIT, static_cast<uint8_t>(i), pad.buttons[i]));
    for (size_t i = 0; i < pad.axes.size(); i++)
        r.queue.push_back(
            make_event(JS_EVENT_AXIS | JS_EVENT_INIT, static_cast<uint8_t>(i), pad.axes[i]));
    return 0;
}

int pad_release(const char *, fuse_file_info *fi)
{
    std::lock_guard<std::mutex> hold(pad.lock);
    auto it = pad.readers.find(fi->fh);
    if (it != pad.readers.end()) {
        if (it->second.waiting)
            fuse_pollhandle_destroy(it->second.waiting);
        pad.readers.erase(it);
    }
    return 0;
}

int pad_read(const char *, char *buf, size_t size, off_t, fuse_file_info *fi)
{
    std::lock_guard<std::mutex> hold(pad.lock);
    auto it = pad.readers.find(fi->fh);
    if (it == pad.readers.end())
        return -EBADF;
    if (it->second.gone)
        return -ENODEV;
    std::deque<js_event> &queue = it->second.queue;
    if (queue.empty())
        return -EAGAIN;
    if (size < sizeof(js_event))
        return -EINVAL;
    size_t done = 0;
    while (!queue.empty() && done + sizeof(js_event) <= size) {
        std::memcpy(buf + done, &queue.front(), sizeof(js_event));
        queue.pop_front();
        done += sizeof(js_event);
    }
    return static_cast<int>(done);
}

int pad_write(const char *path, const char *buf, size_t size, off_t, fuse_file_info *)
{
    if (std::strcmp(path, control_path) != 0)
        return -EACCES;
    std::string text(buf, size);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (!run_command(line))
            return -EINVAL;
    return static_cast<int>(size);
}

int pad_truncate(const char *path, off_t, fuse_file_info *)
{
    return std::strcmp(path, control_path) == 0 ? 0 : -EACCES;
}

int pad_ioctl(const char *, unsigned int cmd, void *, fuse_file_info *fi, unsigned int, void *data)
{
    std::lock_guard<std::mutex> hold(pad.lock);
    auto it = pad.readers.find(fi->fh);
    if (it == pad.readers.end() || it->second.gone)
        return -ENODEV;
    switch (cmd) {
    case JSIOCGVERSION: {
        const uint32_t version = JS_VERSION;
        std::memcpy(data, &version, sizeof version);
        return 0;
    }
    case JSIOCGAXES:
        *static_cast<uint8_t *>(data) = static_cast<uint8_t>(pad.axes.size());
        return 0;
    case JSIOCGBUTTONS:
        *static_cast<uint8_t *>(data) = static_cast<uint8_t>(pad.buttons.size());
        return 0;
    default:
        return -ENOTTY;
    }
}

int pad_poll(const char *, fuse_file_info *fi, fuse_pollhandle *ph, unsigned *revents)
{
    std::lock_guard<std::mutex> hold(pad.lock);
    auto it = pad.readers.find(fi->fh);
    if (it == pad.readers.end()) {
        if (ph)
            fuse_pollhandle_destroy(ph);
        *revents = POLLERR;
        return 0;
    }
    reader &r = it->second;
    if (ph) {
        if (r.waiting)
            fuse_pollhandle_destroy(r.waiting);
        r.waiting = ph;
    }
    *revents = 0;
    if (!r.queue.empty())
        *revents |= POLLIN | POLLRDNORM;
    if (r.gone)
        *revents |= POLLIN | POLLERR | POLLHUP;
    return 0;
}

int count_argument(const char *text, const char *what)
{
    char *end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || n < 1 || n > 255) {
        std::fprintf(stderr, "pad_device_server: %s must be 1..255, not %s\n", what, text);
        std::exit(2);
    }
    return static_cast<int>(n);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: pad_device_server MOUNTPOINT [AXES [BUTTONS]]\n");
        return 2;
    }
    pad.axes.assign(argc > 2 ? count_argument(argv[2], "AXES") : 8, 0);
    pad.buttons.assign(argc > 3 ? count_argument(argv[3], "BUTTONS") : 11, 0);

    fuse_operations ops{};
    ops.init = pad_init;
    ops.getattr = pad_getattr;
    ops.readdir = pad_readdir;
    ops.open = pad_open;
    ops.release = pad_release;
    ops.read = pad_read;
    ops.write = pad_write;
    ops.truncate = pad_truncate;
    ops.ioctl = pad_ioctl;
    ops.poll = pad_poll;

    /* Foreground, one thread: every call is short and none blocks. */
    std::vector<char *> args = {argv[0],
                                argv[1],
                                const_cast<char *>("-f"),
                                const_cast<char *>("-s"),
                                const_cast<char *>("-o"),
                                const_cast<char *>("auto_unmount,fsname=quadfall-pad")};
    return fuse_main(static_cast<int>(args.size()), args.data(), &ops, nullptr);
}
