// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * files.cpp: what a path names, links followed by one rule, the bounded
 * read, the atomic write and the folder lock, for every file the game reads
 * whole or writes.
 */
#include "program/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace
{

constexpr size_t path_size = 4096;
constexpr int max_links = 40;
const char temp_suffix[] = ".XXXXXX";

/* The temporary file of the write under way, for remove_unfinished_write:
 * the name is complete before write_in_progress is set. */
char unfinished_write[path_size];
std::atomic<int> write_in_progress{0};

file_kind kind_of(mode_t mode)
{
    if (S_ISREG(mode))
        return file_plain;
    if (S_ISDIR(mode))
        return file_folder;
    if (S_ISFIFO(mode))
        return file_fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return file_device;
    if (S_ISSOCK(mode))
        return file_socket;
    return file_other;
}

/* A failed step of a write: errno's reason. */
int failed(file_problem &problem, const char *step)
{
    problem.step = step;
    problem.error = errno;
    return -1;
}

/* Writes all of `size` bytes at `from`, on through interruptions. */
bool write_all(int fd, const char *from, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, from, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        from += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

/* Sleeps `ms` milliseconds, on through signals. */
void sleep_ms(long ms)
{
    struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

} // namespace

const char *file_kind_name(file_kind kind)
{
    switch (kind) {
    case file_missing:
        return "nothing";
    case file_plain:
        return "a file";
    case file_folder:
        return "a folder";
    case file_fifo:
        return "a FIFO";
    case file_device:
        return "a device";
    case file_socket:
        return "a socket";
    case file_other:
        break;
    }
    return "not a plain file";
}

int find_file(const std::string &path, file_place &place)
{
    place = file_place();
    std::string at = path;
    for (int hops = 0;; hops++) {
        if (at.size() >= path_size)
            return ENAMETOOLONG;
        struct stat st;
        if (lstat(at.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return errno;
            break;
        }
        if (!S_ISLNK(st.st_mode))
            break;
        if (hops == max_links)
            return ELOOP;
        place.linked = true;
        char link[path_size];
        const ssize_t n = readlink(at.c_str(), link, sizeof link);
        if (n < 0)
            return errno;
        if (static_cast<size_t>(n) >= sizeof link)
            return ENAMETOOLONG;
        const std::string to(link, static_cast<size_t>(n));
        /* A relative link counts from the folder the link is in. */
        const size_t slash = at.rfind('/');
        at = to[0] == '/' || slash == std::string::npos ? to : at.substr(0, slash + 1) + to;
    }
    if (at.empty() || at.back() == '/')
        return EISDIR;
    place.target = at;
    const size_t slash = at.rfind('/');
    if (slash == std::string::npos) {
        place.folder = ".";
        place.name = at;
    } else {
        place.folder = slash == 0 ? "/" : at.substr(0, slash);
        place.name = at.substr(slash + 1);
    }
    return 0;
}

std::string file_problem_text(const std::string &where, const file_problem &problem)
{
    if (problem.error == 0)
        return where + " is " + file_kind_name(problem.kind);
    if (problem.step)
        return where + ", " + problem.step + ": " + std::strerror(problem.error);
    return where + ": " + std::strerror(problem.error);
}

file_read read_file(const file_place &place, size_t limit, std::string &bytes, bool &more,
                    file_problem &problem)
{
    bytes.clear();
    more = false;
    problem = file_problem();
    struct stat st;
    if (stat(place.target.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return read_missing;
        problem.error = errno;
        return read_refused;
    }
    if (!S_ISREG(st.st_mode)) {
        problem.kind = kind_of(st.st_mode);
        return read_refused;
    }
    const int fd = open(place.target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return read_missing;
        problem.error = errno;
        return read_refused;
    }
    /* What was opened may have been put there since it was looked at. */
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (S_ISREG(st.st_mode))
            problem.error = errno;
        else
            problem.kind = kind_of(st.st_mode);
        close(fd);
        return read_refused;
    }
    char chunk[4096];
    for (;;) {
        const size_t want = bytes.size() < limit ? std::min(sizeof chunk, limit - bytes.size()) : 1;
        const ssize_t n = read(fd, chunk, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            problem.error = errno;
            close(fd);
            bytes.clear();
            return read_refused;
        }
        if (n == 0)
            break;
        if (bytes.size() >= limit) {
            more = true;
            break;
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    return read_done;
}

int write_file(const file_place &place, const std::string &bytes, mode_t new_mode,
               void (*halfway)(), file_problem &problem)
{
    problem = file_problem();
    mode_t mode = new_mode;
    struct stat old_stat;
    if (stat(place.target.c_str(), &old_stat) == 0) {
        /* Only a plain file is replaced: a FIFO, a device or a folder in its
         * place is left alone, and is not even opened. */
        if (!S_ISREG(old_stat.st_mode)) {
            problem.kind = kind_of(old_stat.st_mode);
            return -1;
        }
        /* The rename below would replace even a file that the player may
         * not write to (a read-only file in a writable folder); such a
         * file is left alone, as it is when opening it for writing fails. */
        const int old_fd = open(place.target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (old_fd < 0)
            return failed(problem, "opening it for writing");
        close(old_fd);
        mode = old_stat.st_mode & 0777;
    } else if (errno != ENOENT) {
        return failed(problem, "looking at it");
    }

    char temp_name[path_size];
    const int length = std::snprintf(temp_name, sizeof temp_name, "%s/%s%s", place.folder.c_str(),
                                     place.name.c_str(), temp_suffix);
    if (length < 0 || static_cast<size_t>(length) >= sizeof temp_name) {
        errno = ENAMETOOLONG;
        return failed(problem, "naming a temporary file");
    }
    const int fd = mkstemp(temp_name);
    if (fd < 0)
        return failed(problem, "creating a temporary file");
    /* From here until the rename, a way out of the game removes it. */
    std::memcpy(unfinished_write, temp_name, static_cast<size_t>(length) + 1);
    write_in_progress.store(1);

    const size_t half = bytes.size() / 2;
    bool written = fchmod(fd, mode) == 0 && write_all(fd, bytes.data(), half);
    if (written && halfway)
        halfway();
    written = written && write_all(fd, bytes.data() + half, bytes.size() - half) && fsync(fd) == 0;
    int write_errno = errno;
    if (close(fd) != 0 && written) {
        written = false;
        write_errno = errno;
    }
    if (!written) {
        errno = write_errno;
        failed(problem, "writing");
        unlink(temp_name);
        write_in_progress.store(0);
        return -1;
    }
    if (std::rename(temp_name, place.target.c_str()) != 0) {
        failed(problem, "replacing it");
        unlink(temp_name);
        write_in_progress.store(0);
        return -1;
    }
    write_in_progress.store(0);
    return 0;
}

void remove_unfinished_write()
{
    if (write_in_progress.load() == 1)
        unlink(unfinished_write);
}

void make_folders(const std::string &folder)
{
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        mkdir(part.c_str(), 0755);
        if (slash == std::string::npos)
            break;
    }
}

folder_lock_result lock_folder(const std::string &folder, int wait_ms, bool (*keep_waiting)(),
                               int &fd)
{
    fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return lock_unavailable;
    constexpr int step_ms = 20;
    for (int waited = 0;; waited += step_ms) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return lock_held;
        folder_lock_result result;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            result = lock_unavailable;
        else if (keep_waiting && !keep_waiting())
            result = lock_abandoned;
        else if (waited >= wait_ms)
            result = lock_busy;
        else {
            sleep_ms(step_ms);
            continue;
        }
        close(fd);
        fd = -1;
        return result;
    }
}
