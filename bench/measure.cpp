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

/* What is read of a program at either end of a window. */
struct reading {
    std::map<int, long long> thread_ns;
    std::map<int, long> thread_sleeps;
    long ticks = 0;
    long long ns = 0;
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
    w.cpu_percent = r0.ns >= 0 && r1.ns >= 0
                        ? 100.0 * (r1.ns - r0.ns) / 1e9 / seconds
                        : 100.0 * (r1.ticks - r0.ticks) / clock_ticks_per_second() / seconds;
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
    w.timers = installed_timers(m.probe.record());
    w.driver = m.probe.record().driver;
    return w;
}

std::vector<int> pids_of(const std::vector<measured> &programs)
{
    std::vector<int> pids;
    for (const measured &m : programs)
        pids.push_back(m.p.pid());
    return pids;
}

/* Measures with `measure` when the rest of the machine, all but the
 * programs `pids` and the benchmark, is quiet; again while it was not (at
 * most config.attempts times in all). */
std::vector<window> quietly(const std::vector<int> &pids,
                            const std::function<std::vector<window>()> &measure)
{
    std::vector<window> ws;
    for (int attempt = 1; attempt <= config.attempts; attempt++) {
        wait_for_quiet(pids);
        ws = measure();
        if (ws.at(0).others_percent <= others_limit)
            break;
        say("  (other programs used %.0f%% of a core during that window%s)", ws[0].others_percent,
            attempt < config.attempts ? ": once more" : "; kept, marked as taken under load");
    }
    return ws;
}

measured on_current_display(const e2e::game &p, const probe_view &probe)
{
    const char *display = std::getenv("DISPLAY");
    return {p, probe, display ? display : ""};
}

/* Frames shown and processor time of each of `programs` over the same
 * `seconds`; the rest of the machine is all but them and the benchmark. */
std::vector<window> measure_frames_together(const std::vector<measured> &programs, double seconds)
{
    const double load = load_average();
    long busy0 = machine_busy_ticks(), ours0 = our_ticks();
    std::vector<reading> r0;
    for (const measured &m : programs)
        r0.push_back(read_program(m));
    double s0 = now_s();
    e2e::sleep_ms(static_cast<int>(seconds * 1000));
    std::vector<reading> r1;
    for (const measured &m : programs)
        r1.push_back(read_program(m));
    double s1 = now_s();
    long busy1 = machine_busy_ticks(), ours1 = our_ticks();

    long theirs = 0;
    for (size_t i = 0; i < programs.size(); i++)
        theirs += r1[i].ticks - r0[i].ticks;
    const double others =
        100.0 * ((busy1 - busy0) - theirs - (ours1 - ours0)) / clock_ticks_per_second() / (s1 - s0);
    std::vector<window> ws;
    for (size_t i = 0; i < programs.size(); i++) {
        window w = window_between(programs[i], r0[i], r1[i], s1 - s0);
        w.load = load;
        w.others_percent = others;
        ws.push_back(w);
    }
    return ws;
}

} // namespace

window measure_frames(const e2e::game &p, const probe_view &probe, double seconds)
{
    return measure_frames_together({on_current_display(p, probe)}, seconds).at(0);
}

window measure_quietly(const e2e::game &p, const std::function<window()> &measure)
{
    return quietly({p.pid()}, [&] { return std::vector<window>{measure()}; }).at(0);
}

std::vector<window> measure_still_together(const std::vector<measured> &programs, double seconds)
{
    for (const measured &m : programs)
        if (!m.probe.wait_still(1000, 20000))
            give_up("the screen did not come to rest");
    return quietly(pids_of(programs), [&] { return measure_frames_together(programs, seconds); });
}

window measure_still(const e2e::game &p, const probe_view &probe, double seconds)
{
    return measure_still_together({on_current_display(p, probe)}, seconds).at(0);
}

} // namespace bench
