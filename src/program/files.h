// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * files.h: every file the game reads whole or writes goes through here: the
 * high-score table and the settings file. One look at what a path names,
 * one rule for links, a bounded read that never blocks, the folder lock,
 * and the one atomic write: a temporary file in the target's folder,
 * renamed over it, never left behind however the run ends.
 *
 * The rules, learned once and kept everywhere:
 *   - A link is followed, link by link, each relative link counted from
 *     the folder it lies in, to the file it names, which is then read or
 *     replaced in its own folder; the link stays a link. A file that a
 *     link names but that does not exist yet is made there.
 *   - Only a plain file is read or replaced. A folder, a FIFO, a device or
 *     a socket in its place is never opened in a way that could block, and
 *     never written.
 *   - A file the player may not write to is left alone, though the folder
 *     would let a rename replace it; a replaced file keeps its permissions.
 */
#ifndef FILES_H_INCLUDED
#define FILES_H_INCLUDED

#include <sys/types.h>

#include <cstddef>
#include <string>

/* What a path names. */
enum file_kind {
    file_missing, /* nothing (yet) */
    file_plain,   /* a plain file */
    file_folder,
    file_fifo,
    file_device, /* character or block */
    file_socket,
    file_other,
};

/* "a folder", "a FIFO", "a device", "a socket", "not a plain file" (or "a
 * file", "nothing"), for messages. */
const char *file_kind_name(file_kind kind);

/* Where a path really leads. */
struct file_place {
    std::string target;  /* the path with its links followed: the file itself */
    std::string folder;  /* the folder that holds it ("." for a bare name) */
    std::string name;    /* its name in that folder */
    bool linked = false; /* the path given was a link */
};

/* Follows `path` through its links (at most 40) to `place`. Returns 0, or
 * an errno value: ELOOP (links in a loop, or too many), ENAMETOOLONG,
 * EISDIR (the path ends in a slash), or why a link could not be looked at. */
int find_file(const std::string &path, file_place &place);

/* What went wrong with a file, for the caller's message. */
struct file_problem {
    file_kind kind = file_plain; /* what stands there, when that is the problem */
    const char *step = nullptr;  /* the step of a write that failed, or nullptr */
    int error = 0;               /* its errno value; 0 when the kind is the problem */
};

/* The problem said after `where`: "WHERE is a FIFO", "WHERE, writing: No
 * space left on device", "WHERE: Permission denied". */
std::string file_problem_text(const std::string &where, const file_problem &problem);

/* What a read found. */
enum file_read { read_done, read_missing, read_refused };

/* Reads the first `limit` bytes of the plain file at `place` into `bytes`;
 * `more` tells whether the file holds more than that. Something that is
 * not a plain file is looked at first and opened without waiting, so that
 * even a FIFO put there in between cannot hold the game. read_refused
 * comes with `problem` set. */
file_read read_file(const file_place &place, size_t limit, std::string &bytes, bool &more,
                    file_problem &problem);

/* Writes `bytes` to `place`: a temporary file NAME.XXXXXX in its folder,
 * written whole and flushed to the disk, renamed over the old file, which
 * stays as it was on any failure. A new file gets `new_mode`; an old one
 * keeps its own. `halfway`, when not null, is called once half of the bytes
 * are in the temporary file (the tests hold a save there). Returns 0, or -1
 * with `problem` set and no temporary file left. */
int write_file(const file_place &place, const std::string &bytes, mode_t new_mode,
               void (*halfway)(), file_problem &problem);

/* Removes the temporary file of a write that has not finished, if any.
 * Async-signal-safe (one unlink of a name kept while a write runs): for
 * the ways out of the program from another thread or a signal handler. */
void remove_unfinished_write();

/* Makes `folder` and the folders above it that are missing (mode 0755). */
void make_folders(const std::string &folder);

/* What lock_folder found. */
enum folder_lock_result {
    lock_held,        /* the lock is ours: close `fd` to let it go */
    lock_unavailable, /* the folder cannot be locked (cannot be opened, or its
                         file system has no locks): go on without it */
    lock_busy,        /* another process held it for the whole wait */
    lock_abandoned,   /* `keep_waiting` said no */
};

/* Takes the exclusive lock of `folder`, waiting up to `wait_ms` for
 * another process to let it go. The lock is on the folder itself, so it
 * adds no file to it, and it goes with the descriptor. While it waits,
 * `keep_waiting` (when not null) is called every few milliseconds; false
 * abandons the wait. */
folder_lock_result lock_folder(const std::string &folder, int wait_ms, bool (*keep_waiting)(),
                               int &fd);

#endif
