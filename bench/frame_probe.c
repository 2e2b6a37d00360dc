// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * frame_probe.c: a preloaded library (LD_PRELOAD) that watches a program
 * built on the game library from outside. It counts the program's frames
 * (each pass of its frame loops begins with one call of vsync()) and notes
 * the time and the process's processor time at each; counts the blits to
 * the screen, the pixels they cover and the processor time spent inside
 * them (the library converts each region to the X server's pixel format and
 * puts it on its window there); times every palette fade; and records every
 * thread started, with the object file its start routine lies in, and every
 * timer callback installed or removed, with its period. The figures go
 * into a small file that the benchmark reads while the program runs; the
 * file's name comes from QUADFALL_PROBE_FILE, an entry of the environment
 * the benchmark starts the program with. The program itself is not changed
 * and does not know.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <allegro.h>

#include "frame_probe.h"
#include "../tests/support/shared_file.h"

static struct probe_record *record;

/* A palette fade of the library's own (fade_in, fade_out) is under way;
 * one of the game's own is (see fade_interpolate below). */
static int inside_library_fade;
static struct {
    int open;
    int slot; /* its place among the fades; -1 before its end was seen */
    struct probe_fade f;
    int64_t cpu0, thread0;
    PALETTE to;
} own_fade;

static pthread_mutex_t thread_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_mutex_t timer_lock = PTHREAD_MUTEX_INITIALIZER;

/* The library's timer ticks per second. */
#define TIMER_TICKS_PER_SECOND 1193181LL

static void locate(const void *address, char *object, size_t size, uint64_t *offset);

static int64_t clock_ns(clockid_t clock)
{
    struct timespec t;
    clock_gettime(clock, &t);
    return (int64_t)t.tv_sec * 1000000000LL + t.tv_nsec;
}

__attribute__((constructor)) static void probe_open(void)
{
    const char *path = getenv("QUADFALL_PROBE_FILE");
    if (!path || !*path)
        return;
    record = map_fresh_file(path, sizeof *record);
    if (!record)
        return;
    record->main_tid = (int32_t)getpid();
    __atomic_store_n(&record->magic, PROBE_MAGIC, __ATOMIC_RELEASE);
}

/* A frame: its count, its time and the processor time the whole process
 * has used up to now, written between two steps of the sequence count so
 * that a reader sees all or none. */
static void note_frame(void)
{
    if (!record->driver[0] && gfx_driver && gfx_driver->ascii_name)
        strncpy(record->driver, gfx_driver->ascii_name, sizeof record->driver - 1);
    int64_t now = clock_ns(CLOCK_MONOTONIC);
    int64_t cpu = clock_ns(CLOCK_PROCESS_CPUTIME_ID);
    __atomic_add_fetch(&record->seq, 1, __ATOMIC_ACQ_REL);
    __atomic_store_n(&record->frames, record->frames + 1, __ATOMIC_RELAXED);
    __atomic_store_n(&record->last_frame_ns, now, __ATOMIC_RELAXED);
    __atomic_store_n(&record->last_frame_cpu_ns, cpu, __ATOMIC_RELAXED);
    __atomic_add_fetch(&record->seq, 1, __ATOMIC_ACQ_REL);
}

/* Each pass of a frame loop, the game's and the reference's alike, waits
 * for the retrace first: one call, one frame. (The game sends only the
 * rows that changed, so the blits to the screen do not tell its frames.) */
void vsync(void)
{
    static void (*real)(void);
    if (!real)
        real = (void (*)(void))dlsym(RTLD_NEXT, "vsync");
    if (record) {
        __atomic_add_fetch(&record->vsyncs, 1, __ATOMIC_RELAXED);
        note_frame();
    }
    /* A frame loop's pass, which no fade makes: a fade of the game's own
     * is over. */
    own_fade.open = 0;
    real();
}

void blit(BITMAP *source, BITMAP *dest, int source_x, int source_y, int dest_x, int dest_y,
          int width, int height)
{
    typedef void (*blit_fn)(BITMAP *, BITMAP *, int, int, int, int, int, int);
    static blit_fn real;
    if (!real)
        real = (blit_fn)dlsym(RTLD_NEXT, "blit");
    if (!record || dest != screen) {
        real(source, dest, source_x, source_y, dest_x, dest_y, width, height);
        return;
    }
    int64_t cpu0 = clock_ns(CLOCK_THREAD_CPUTIME_ID);
    real(source, dest, source_x, source_y, dest_x, dest_y, width, height);
    int64_t cpu1 = clock_ns(CLOCK_THREAD_CPUTIME_ID);
    __atomic_add_fetch(&record->screen_blits, 1, __ATOMIC_RELAXED);
    if (width > 0 && height > 0)
        __atomic_add_fetch(&record->screen_pixels, (uint64_t)width * (uint64_t)height,
                           __ATOMIC_RELAXED);
    __atomic_add_fetch(&record->screen_blit_cpu_ns, cpu1 - cpu0, __ATOMIC_RELAXED);
    if (dest_x == 0 && dest_y == 0 && width == 640 && height == 480)
        __atomic_add_fetch(&record->whole_screen_blits, 1, __ATOMIC_RELAXED);
}

/* Palette fades: each a number of palette steps, every one of which makes
 * the library convert the whole screen again and put it on its window. */
static void timed_fade(int fade_in, int speed, void (*run)(const RGB *, int), const RGB *palette)
{
    if (!record) {
        run(palette, speed);
        return;
    }
    int n = __atomic_load_n(&record->fade_count, __ATOMIC_RELAXED);
    struct probe_fade f = {0};
    f.fade_in = fade_in;
    f.speed = speed;
    f.start_ns = clock_ns(CLOCK_MONOTONIC);
    int64_t cpu0 = clock_ns(CLOCK_PROCESS_CPUTIME_ID);
    int64_t thread0 = clock_ns(CLOCK_THREAD_CPUTIME_ID);
    own_fade.open = 0;
    inside_library_fade = 1;
    run(palette, speed);
    inside_library_fade = 0;
    f.wall_ns = clock_ns(CLOCK_MONOTONIC) - f.start_ns;
    f.cpu_ns = clock_ns(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    f.thread_cpu_ns = clock_ns(CLOCK_THREAD_CPUTIME_ID) - thread0;
    if (n < PROBE_MAX_FADES)
        record->fades[n] = f;
    __atomic_store_n(&record->fade_count, n + 1, __ATOMIC_RELEASE);
}

static void (*real_fade_in)(const RGB *, int);
static void (*real_fade_out)(int);

static void run_fade_in(const RGB *palette, int speed)
{
    real_fade_in(palette, speed);
}

static void run_fade_out(const RGB *palette, int speed)
{
    (void)palette;
    real_fade_out(speed);
}

void fade_in(const PALETTE palette, int speed)
{
    if (!real_fade_in)
        real_fade_in = (void (*)(const RGB *, int))dlsym(RTLD_NEXT, "fade_in");
    timed_fade(1, speed, run_fade_in, palette);
}

void fade_out(int speed)
{
    if (!real_fade_out)
        real_fade_out = (void (*)(int))dlsym(RTLD_NEXT, "fade_out");
    timed_fade(0, speed, run_fade_out, NULL);
}

/* The game's own fades (its fade_between: a signal is looked for between
 * the steps) step the palette with the library's fade_interpolate and
 * set_palette at each retrace, as the library's fade_in and fade_out do
 * inside: such a fade begins with the step at position 0 of the whole
 * palette and has ended when the palette it heads for is set, which it is
 * once more after its last step (an earlier step may already equal it: a
 * fade to black is black from its last step on, so the latest setting
 * before the next frame counts). Its record says speed 0; the library's
 * own fades, timed above, pass through the same calls and are not
 * counted twice. */

static int same_palette(const RGB *a, const RGB *b)
{
    for (int i = 0; i < PAL_SIZE; i++)
        if (a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b)
            return 0;
    return 1;
}

void fade_interpolate(AL_CONST PALETTE source, AL_CONST PALETTE dest, PALETTE output, int pos,
                      int from, int to)
{
    static void (*real)(AL_CONST PALETTE, AL_CONST PALETTE, PALETTE, int, int, int);
    if (!real)
        real = (void (*)(AL_CONST PALETTE, AL_CONST PALETTE, PALETTE, int, int, int))dlsym(
            RTLD_NEXT, "fade_interpolate");
    if (record && !inside_library_fade && pos == 0 && from == 0 && to == PAL_SIZE - 1) {
        memset(&own_fade, 0, sizeof own_fade);
        own_fade.open = 1;
        own_fade.slot = -1;
        own_fade.f.fade_in = same_palette(source, black_palette);
        own_fade.f.start_ns = clock_ns(CLOCK_MONOTONIC);
        own_fade.cpu0 = clock_ns(CLOCK_PROCESS_CPUTIME_ID);
        own_fade.thread0 = clock_ns(CLOCK_THREAD_CPUTIME_ID);
        memcpy(own_fade.to, dest, sizeof own_fade.to);
    }
    real(source, dest, output, pos, from, to);
}

void set_palette(AL_CONST PALETTE p)
{
    static void (*real)(AL_CONST PALETTE);
    if (!real)
        real = (void (*)(AL_CONST PALETTE))dlsym(RTLD_NEXT, "set_palette");
    real(p);
    if (!record || !own_fade.open || inside_library_fade || !same_palette(p, own_fade.to))
        return;
    struct probe_fade f = own_fade.f;
    f.wall_ns = clock_ns(CLOCK_MONOTONIC) - f.start_ns;
    f.cpu_ns = clock_ns(CLOCK_PROCESS_CPUTIME_ID) - own_fade.cpu0;
    f.thread_cpu_ns = clock_ns(CLOCK_THREAD_CPUTIME_ID) - own_fade.thread0;
    if (own_fade.slot < 0) {
        own_fade.slot = __atomic_load_n(&record->fade_count, __ATOMIC_RELAXED);
        if (own_fade.slot < PROBE_MAX_FADES)
            record->fades[own_fade.slot] = f;
        __atomic_store_n(&record->fade_count, own_fade.slot + 1, __ATOMIC_RELEASE);
    } else if (own_fade.slot < PROBE_MAX_FADES) {
        record->fades[own_fade.slot] = f;
    }
}

/* Threads: each new thread notes its id and where its start routine lies
 * before it runs that routine. */
struct start_args {
    void *(*routine)(void *);
    void *arg;
};

static void *thread_start(void *p)
{
    struct start_args a = *(struct start_args *)p;
    free(p);
    if (record) {
        pthread_mutex_lock(&thread_lock);
        int n = record->thread_count;
        if (n < PROBE_MAX_THREADS) {
            struct probe_thread *t = &record->threads[n];
            t->tid = (int32_t)syscall(SYS_gettid);
            locate((const void *)a.routine, t->object, sizeof t->object, &t->offset);
            __atomic_store_n(&record->thread_count, n + 1, __ATOMIC_RELEASE);
        }
        pthread_mutex_unlock(&thread_lock);
    }
    return a.routine(a.arg);
}

int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*routine)(void *),
                   void *arg)
{
    typedef int (*create_fn)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    static create_fn real;
    if (!real)
        real = (create_fn)dlsym(RTLD_NEXT, "pthread_create");
    struct start_args *a = malloc(sizeof *a);
    if (!a)
        return real(thread, attr, routine, arg);
    a->routine = routine;
    a->arg = arg;
    int r = real(thread, attr, thread_start, a);
    if (r != 0)
        free(a);
    return r;
}

/* Notes where `address` lies: the object file's name and the offset. */
static void locate(const void *address, char *object, size_t size, uint64_t *offset)
{
    Dl_info info;
    if (dladdr(address, &info) && info.dli_fname) {
        const char *base = strrchr(info.dli_fname, '/');
        strncpy(object, base ? base + 1 : info.dli_fname, size - 1);
        *offset = (uint64_t)((const char *)address - (const char *)info.dli_fbase);
    }
}

/* Timers: the game's and the library's own (the music player sets its
 * period again at every event of a tune). */
static struct probe_timer *timer_entry(const void *proc)
{
    char object[48] = {0};
    uint64_t offset = 0;
    locate(proc, object, sizeof object, &offset);
    for (int i = 0; i < record->timer_count; i++)
        if (record->timers[i].offset == offset && strcmp(record->timers[i].object, object) == 0)
            return &record->timers[i];
    if (record->timer_count >= PROBE_MAX_TIMERS)
        return NULL;
    struct probe_timer *t = &record->timers[record->timer_count];
    memcpy(t->object, object, sizeof t->object);
    t->offset = offset;
    __atomic_store_n(&record->timer_count, record->timer_count + 1, __ATOMIC_RELEASE);
    return t;
}

static void note_timer(const void *proc, int64_t period_us, int installed)
{
    if (!record)
        return;
    pthread_mutex_lock(&timer_lock);
    struct probe_timer *t = timer_entry(proc);
    if (t) {
        if (installed) {
            t->period_us = period_us;
            t->installs++;
        }
        t->installed = installed;
    }
    pthread_mutex_unlock(&timer_lock);
}

int install_int(void (*proc)(void), long speed)
{
    static int (*real)(void (*)(void), long);
    if (!real)
        real = (int (*)(void (*)(void), long))dlsym(RTLD_NEXT, "install_int");
    int r = real(proc, speed);
    if (r == 0)
        note_timer((const void *)proc, (int64_t)speed * 1000, 1);
    return r;
}

int install_int_ex(void (*proc)(void), long speed)
{
    static int (*real)(void (*)(void), long);
    if (!real)
        real = (int (*)(void (*)(void), long))dlsym(RTLD_NEXT, "install_int_ex");
    int r = real(proc, speed);
    if (r == 0)
        note_timer((const void *)proc, (int64_t)speed * 1000000 / TIMER_TICKS_PER_SECOND, 1);
    return r;
}

void remove_int(void (*proc)(void))
{
    static void (*real)(void (*)(void));
    if (!real)
        real = (void (*)(void (*)(void)))dlsym(RTLD_NEXT, "remove_int");
    real(proc);
    note_timer((const void *)proc, 0, 0);
}
