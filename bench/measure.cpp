/*
 * measure.cpp: windows of measurement, taken while the machine is quiet.
 */
#include "measure.h"

#include <cstdlib>

#include "bench.h"
#include "proc_stats.h"

namespace bench
{

window measure_frames(const e2e::game &p, const probe_view &probe, double seconds)
{
    window w;
    w.load = load_average();
    const char *display = std::getenv("DISPLAY");
    const std::string server = display ? display : "";
    long busy0 = machine_busy_ticks(), ours0 = our_ticks(), x0 = x_server_ticks(server);
    std::map<int, long long> t0 = thread_ns(p.pid());
    std::map<int, long> z0 = thread_sleeps(p.pid());
    long c0 = process_ticks(p.pid());
    long long n0 = process_ns(p.pid());
    frame_mark m0 = probe.mark();
    double s0 = now_s();
    e2e::sleep_ms(static_cast<int>(seconds * 1000));
    frame_mark m1 = probe.mark();
    double s1 = now_s();
    long c1 = process_ticks(p.pid());
    long long n1 = process_ns(p.pid());
    std::map<int, long long> t1 = thread_ns(p.pid());
    std::map<int, long> z1 = thread_sleeps(p.pid());
    long busy1 = machine_busy_ticks(), ours1 = our_ticks(), x1 = x_server_ticks(server);

    w.seconds = s1 - s0;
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
    if (x0 >= 0 && x1 >= 0)
        w.x_server_percent = 100.0 * (x1 - x0) / clock_ticks_per_second() / w.seconds;
    w.cpu_percent = n0 >= 0 && n1 >= 0
                        ? 100.0 * (n1 - n0) / 1e9 / w.seconds
                        : 100.0 * (c1 - c0) / clock_ticks_per_second() / w.seconds;
    w.others_percent = 100.0 * ((busy1 - busy0) - (c1 - c0) - (ours1 - ours0)) /
                       clock_ticks_per_second() / w.seconds;
    for (auto &[tid, ran] : t1) {
        std::string role = thread_role(probe.record(), p.pid(), tid);
        w.thread_percent[role] +=
            100.0 * (ran - (t0.count(tid) ? t0[tid] : 0)) / 1e9 / w.seconds;
        w.thread_wakeups[role] += (z1[tid] - (z0.count(tid) ? z0[tid] : 0)) / w.seconds;
    }
    w.timers = installed_timers(probe.record());
    w.driver = probe.record().driver;
    return w;
}


window measure_quietly(const e2e::game &p, const std::function<window()> &measure)
{
    window w;
    for (int attempt = 1; attempt <= config.attempts; attempt++) {
        wait_for_quiet(p.pid());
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
    if (!probe.wait_still(1000, 20000))
        give_up("the screen did not come to rest");
    return measure_quietly(p, [&] { return measure_frames(p, probe, seconds); });
}

} // namespace bench
