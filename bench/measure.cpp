// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * measure.cpp: windows of measurement, taken while the machine is quiet.
 */
#include "measure.h"

#include <cstdlib>

#include "bench.h"
#include "proc_stats.h"

namespace bench
{

namespace
{

/* A program measured: the game, its probe, the display it draws on. */
struct measured {
    const e2e::game &p;
    const probe_view &probe;
    // Empty when DISPLAY is unset, as on_current_display builds it.
    std::string display;
};

/* What is read of a program at either end of a window. */
struct reading {
    // Cumulative per thread id, so window_between takes differences; a thread missing from the
    // earlier reading counts from zero.
    std::map<int, long long> thread_ns;
    std::map<int, long> thread_sleeps;
    long ticks = 0;
    // A negative value marks the figure as not read; window_between then falls back on `ticks`.
    long long ns = 0;
    // Negative when the X server's time could not be read; the window's X server figure then stays
    // 0.
    long x_ticks = 0;
    frame_mark mark;
};

reading read_program(const measured &m)
{
    reading r;
    r.x_ticks = x_server_ticks(m.display);
    r.thread_ns = thread_ns(m.p.pid());
    r.thread_sleeps = thread_sleeps(m.p.pid());
    r.ticks = process_ticks(m.p.pid());
    r.ns = process_ns(m.p.pid());
    r.mark = m.probe.mark();
    return r;
}

// Frame figures use the span between the two probe marks, not `seconds`: 120 frames between marks
// 2.0 s apart give 60 fps. With no new frame, or no span, every frame figure stays 0.
window window_between(const measured &m, const reading &r0, const reading &r1, double seconds)
{
    window w;
    w.seconds = seconds;
    const frame_mark &m0 = r0.mark, &m1 = r1.mark;
    w.frames = static_cast<long>(m1.frames - m0.frames);
    double frame_span = (m1.time_ns - m0.time_ns) / 1e9;
    if (w.frames > 0 && frame_span > 0) {
        w.fps = w.frames / frame_span;
        w.cpu_ms_per_frame = (m1.cpu_ns - m0.cpu_ns) / 1e6 / w.frames;
        w.cpu_per_second = 100.0 * (m1.cpu_ns - m0.cpu_ns) / 1e9 / frame_span;
        w.blits_per_frame = double(m1.screen_blits - m0.screen_blits) / w.frames;
        w.whole_blits_per_frame = double(m1.whole_screen_blits - m0.whole_screen_blits) / w.frames;
        w.pixels_per_frame = double(m1.screen_pixels - m0.screen_pixels) / w.frames;
        w.blit_cpu_ms_per_frame = (m1.screen_blit_cpu_ns - m0.screen_blit_cpu_ns) / 1e6 / w.frames;
    }
    if (r0.x_ticks >= 0 && r1.x_ticks >= 0)
        w.x_server_percent = 100.0 * (r1.x_ticks - r0.x_ticks) / clock_ticks_per_second() / seconds;
    // Nanoseconds are preferred when both readings have them: 0.5e9 ns more over 2 s gives 25% of
    // a core.
    w.cpu_percent = r0.ns >= 0 && r1.ns >= 0
                        ? 100.0 * (r1.ns - r0.ns) / 1e9 / seconds
                        : 100.0 * (r1.ticks - r0.ticks) / clock_ticks_per_second() / seconds;
    // Only threads alive at the end are counted; threads sharing a role are summed under it.
    for (auto &[tid, ran] : r1.thread_ns) {
        std::string role = thread_role(m.probe.record(), m.p.pid(), tid);
        auto t0 = r0.thread_ns.find(tid);
        auto z0 = r0.thread_sleeps.find(tid);
        auto z1 = r1.thread_sleeps.find(tid);
        w.thread_percent[role] +=
            100.0 * (ran - (t0 != r0.thread_ns.end() ? t0->second : 0)) / 1e9 / seconds;
        w.thread_wakeups[role] += ((z1 != r1.thread_sleeps.end() ? z1->second : 0) -
                                   (z0 != r0.thread_sleeps.end() ? z0->second : 0)) /
                                  seconds;
    }
    // Timers and driver come from the record as it stands when this runs, not from either reading.
    w.timers = installed_timers(m.probe.record());
    w.driver = m.probe.record().driver;
    return w;
}

measured on_current_display(const e2e::game &p, const probe_view &probe)
{
    const char *display = std::getenv("DISPLAY");
    return {p, probe, display ? display : ""};
}

} // namespace

window measure_frames(const e2e::game &p, const probe_view &probe, double seconds)
{
    const measured m = on_current_display(p, probe);
    const double load = load_average();
    const long busy0 = machine_busy_ticks(), ours0 = our_ticks();
    const reading r0 = read_program(m);
    const double s0 = now_s();
    // The window's length is the time measured around this sleep, which can run past `seconds`.
    e2e::sleep_ms(static_cast<int>(seconds * 1000));
    const reading r1 = read_program(m);
    const double s1 = now_s();
    const long busy1 = machine_busy_ticks(), ours1 = our_ticks();

    /* The rest of the machine: all but the program and the benchmark. */
    window w = window_between(m, r0, r1, s1 - s0);
    w.load = load;
    // Example: 60 busy ticks on the machine, 20 of the program, 10 of the benchmark, 100 ticks per
    // second over 1 s gives 30%.
    w.others_percent = 100.0 * ((busy1 - busy0) - (r1.ticks - r0.ticks) - (ours1 - ours0)) /
                       clock_ticks_per_second() / (s1 - s0);
    return w;
}

window measure_quietly(const e2e::game &p, const std::function<window()> &measure)
{
    window w;
    // The last window is kept even when still under load; with config.attempts below 1 a default,
    // all-zero window is returned.
    for (int attempt = 1; attempt <= config.attempts; attempt++) {
        wait_for_quiet({p.pid()});
        w = measure();
        if (w.others_percent <= others_limit)
            break;
        say("  (other programs used %.0f%% of a core during that window%s)", w.others_percent,
            attempt < config.attempts ? ": once more" : "; kept, marked as taken under load");
    }
    return w;
}

window measure_still(const e2e::game &p, const probe_view &probe, double seconds)
{
    // Stops the benchmark unless the probe reports the screen at rest within its limits.
    if (!probe.wait_still(1000, 20000))
        give_up("the screen did not come to rest");
    return measure_quietly(p, [&] { return measure_frames(p, probe, seconds); });
}

} // namespace bench
