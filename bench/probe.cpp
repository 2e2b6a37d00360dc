// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * probe.cpp: the frame probe's record read while the program runs, and the
 * names of the threads and timers it saw.
 */
#include "probe.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sys/mman.h>
#include <unistd.h>

#include "bench.h"
#include "../tests/support/shared_file.h"

namespace bench
{

namespace
{

// The record file's name, relative to the game's folder: the constructor joins it to g.dir(), and
// preload_probe hands it to the probe through its environment.
const char probe_file[] = ".probe";

/* Names of the game's own functions at offsets of its binary, from nm. */
std::map<uint64_t, std::string> binary_symbols(const std::string &binary)
{
    std::map<uint64_t, std::string> out;
    // The path is put inside single quotes for the shell; -C demangles the names so that C++
    // callbacks read as in the source.
    std::string cmd = "nm -C '" + binary + "' 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        char type;
        unsigned long long addr;
        char name[400];
        // Keeps only the code symbols, global (T) or local (t). When two names share an address,
        // the later line of nm's output wins.
        if (std::sscanf(line, "%llx %c %399[^\n]", &addr, &type, name) == 3 &&
            (type == 'T' || type == 't'))
            out[addr] = name;
    }
    // If nm cannot be started, the map stays empty and installed_timers falls back to
    // object+offset names.
    pclose(p);
    return out;
}

} // namespace

void preload_probe(e2e::game::options &o)
{
    // QUADFALL_BENCH_PROBE is a string literal joined to the prefix at compile time.
    o.env.push_back("LD_PRELOAD=" QUADFALL_BENCH_PROBE);
    o.env.push_back(std::string("QUADFALL_PROBE_FILE=") + probe_file);
}

probe_view::probe_view(const e2e::game &g)
{
    const std::string path = g.dir() + "/" + probe_file;
    // Retries open_record until the file exists and holds the magic, for up to 20000 ms.
    if (!e2e::wait_until([&] { return open_record(path); }, 20000))
        give_up("the frame probe did not start in " + path);
}

probe_view::~probe_view()
{
    // Unmaps the same length that open_record mapped.
    if (record_)
        munmap(const_cast<probe_record *>(record_), sizeof *record_);
}

frame_mark probe_view::mark() const
{
    // This is a sequence-lock read. An odd seq means the probe is in the middle of writing, so the
    // loop spins. The frame count and times are kept only if seq is unchanged after reading them,
    // so they belong to one frame.
    for (;;) {
        uint64_t s0 = __atomic_load_n(&record_->seq, __ATOMIC_ACQUIRE);
        if (s0 & 1)
            continue;
        frame_mark m;
        m.frames = __atomic_load_n(&record_->frames, __ATOMIC_RELAXED);
        m.time_ns = __atomic_load_n(&record_->last_frame_ns, __ATOMIC_RELAXED);
        m.cpu_ns = __atomic_load_n(&record_->last_frame_cpu_ns, __ATOMIC_RELAXED);
        __atomic_thread_fence(__ATOMIC_ACQUIRE);
        if (__atomic_load_n(&record_->seq, __ATOMIC_RELAXED) == s0) {
            m.screen_blits = __atomic_load_n(&record_->screen_blits, __ATOMIC_RELAXED);
            m.whole_screen_blits = __atomic_load_n(&record_->whole_screen_blits, __ATOMIC_RELAXED);
            m.screen_pixels = __atomic_load_n(&record_->screen_pixels, __ATOMIC_RELAXED);
            m.screen_blit_cpu_ns = __atomic_load_n(&record_->screen_blit_cpu_ns, __ATOMIC_RELAXED);
            return m;
        }
    }
}

std::vector<probe_fade> probe_view::fades() const
{
    // The count is clamped to the array's size, so a larger count never reads past fades.
    int n = std::min<int>(__atomic_load_n(&record_->fade_count, __ATOMIC_ACQUIRE), PROBE_MAX_FADES);
    return std::vector<probe_fade>(record_->fades, record_->fades + n);
}

bool probe_view::wait_still(int quiet_ms, int timeout_ms) const
{
    // The quiet interval restarts at each new frame. For example, with quiet_ms 500 and frames
    // still coming at t = 0.2 s, it returns true at 0.7 s at the earliest.
    uint64_t last = frames();
    double since = now_s();
    return e2e::wait_until(
        [&] {
            uint64_t f = frames();
            if (f != last) {
                last = f;
                since = now_s();
            }
            return (now_s() - since) * 1000 >= quiet_ms;
        },
        timeout_ms);
}

bool probe_view::wait_moving(int timeout_ms) const
{
    uint64_t first = frames();
    // It needs at least two new frames, so a single frame that was finishing at the call does not
    // count as motion.
    return e2e::wait_until([&] { return frames() > first + 1; }, timeout_ms);
}

bool probe_view::open_record(const std::string &path)
{
    // This returns null until the probe has made the file. The magic check then waits for the
    // probe to have filled the record in.
    void *p = map_made_file(path.c_str(), sizeof(probe_record), 0);
    if (!p)
        return false;
    const probe_record *r = static_cast<const probe_record *>(p);
    if (__atomic_load_n(&r->magic, __ATOMIC_ACQUIRE) != PROBE_MAGIC) {
        munmap(p, sizeof(probe_record));
        return false;
    }
    record_ = r;
    return true;
}

std::string thread_role(const probe_record &r, int pid, int tid)
{
    if (tid == pid)
        return "main thread";
    int library_threads = 0;
    int count =
        std::min<int>(__atomic_load_n(&r.thread_count, __ATOMIC_ACQUIRE), PROBE_MAX_THREADS);
    for (int i = 0; i < count; i++) {
        // Library threads are counted in the order the probe recorded them: the first is taken as
        // the background thread and the second as the timer thread.
        bool library = std::strncmp(r.threads[i].object, "liballeg", 8) == 0;
        if (r.threads[i].tid == tid) {
            if (library && library_threads == 0)
                return "library background thread (X events)";
            if (library && library_threads == 1)
                return "library timer thread";
            return std::string("thread of ") + r.threads[i].object;
        }
        if (library)
            library_threads++;
    }
    return "other thread";
}

std::vector<std::string> installed_timers(const probe_record &r)
{
    // Static, so nm runs only once for each binary over the whole process.
    static std::map<uint64_t, std::string> game = binary_symbols(QUADFALL_BINARY);
    static std::map<uint64_t, std::string> reference = binary_symbols(QUADFALL_BENCH_REFERENCE);
    std::vector<std::string> out;
    int count = std::min<int>(__atomic_load_n(&r.timer_count, __ATOMIC_ACQUIRE), PROBE_MAX_TIMERS);
    for (int i = 0; i < count; i++) {
        const probe_timer &t = r.timers[i];
        if (!t.installed)
            continue;
        std::string name;
        // count() is checked first so that operator[] never inserts an empty name.
        if (std::strcmp(t.object, "quadfall") == 0 && game.count(t.offset))
            name = game[t.offset];
        else if (std::strcmp(t.object, "reference") == 0 && reference.count(t.offset))
            name = reference[t.offset];
        else
            name = std::string(t.object) + "+0x" + [&] {
                char b[32];
                std::snprintf(b, sizeof b, "%llx", static_cast<unsigned long long>(t.offset));
                return std::string(b);
            }();
        char b[160];
        // period_us is turned into milliseconds: 10000 gives "every 10.0 ms".
        std::snprintf(b, sizeof b, "%s every %.1f ms", name.c_str(), t.period_us / 1000.0);
        out.push_back(b);
    }
    return out;
}

} // namespace bench
