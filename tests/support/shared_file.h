// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * shared_file.h: the file through which a library preloaded into the game
 * (the frame gate, the benchmark's frame probe) and the program watching
 * the game share a record: made afresh, its size set, mapped shared.
 */
#ifndef SHARED_FILE_H_INCLUDED
#define SHARED_FILE_H_INCLUDED

#include <fcntl.h>
#include <stddef.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

/* A new file of `size` zero bytes at `path`, mapped shared; NULL if it
 * cannot be made. */
static inline void *map_fresh_file(const char *path, size_t size)
{
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return NULL;
    if (ftruncate(fd, (off_t)size) != 0) {
        close(fd);
        return NULL;
    }
    void *p = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED)
        return NULL;
    memset(p, 0, size);
    return p;
}

/* The file at `path`, made by map_fresh_file in another process, mapped
 * shared (`writable` or read only); NULL if it is not there yet or its
 * size is not yet set: a mapping read past the end of a file still empty
 * would fault. */
static inline void *map_made_file(const char *path, size_t size, int writable)
{
    int fd = open(path, writable ? O_RDWR : O_RDONLY);
    if (fd < 0)
        return NULL;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < (off_t)size) {
        close(fd);
        return NULL;
    }
    void *p = mmap(NULL, size, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    return p == MAP_FAILED ? NULL : p;
}

#endif
