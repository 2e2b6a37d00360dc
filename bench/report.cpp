// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * report.cpp: the figures over the runs and the report of them.
 */
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bench.h"

namespace bench
{

results out;

const char scale_1[] = "game: ";
const char scale_2[] = "game at scale 2: ";
const std::vector<fill_screen> fill_screens = {
    {1366, 768, 171, 0, 1024, 768, "game in whole on 1366 x 768: ", "game in fill on 1366 x 768: ",
     "game in fill without RENDER on 1366 x 768: "},
    {1600, 900, 200, 0, 1200, 900, "game in whole on 1600 x 900: ", "game in fill on 1600 x 900: ",
     "game in fill without RENDER on 1600 x 900: "},
};
const char fade_in_kind[] = "palette fade in";
const char fade_out_kind[] = "palette fade out";

double series::median() const
{
    if (values.empty())
        return NAN;
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double series::min() const
{
    return values.empty() ? NAN : *std::min_element(values.begin(), values.end());
}

double series::max() const
{
    return values.empty() ? NAN : *std::max_element(values.begin(), values.end());
}

std::string series::text(const char *fmt) const
{
    char m[64], lo[64], hi[64], b[256];
    std::snprintf(m, sizeof m, fmt, median());
    std::snprintf(lo, sizeof lo, fmt, min());
    std::snprintf(hi, sizeof hi, fmt, max());
    if (values.size() > 1)
        std::snprintf(b, sizeof b, "%s (%s .. %s, %zu runs)", m, lo, hi, values.size());
    else
        std::snprintf(b, sizeof b, "%s (1 run)", m);
    return b;
}

void results::note(const std::string &name)
{
    if (std::find(order.begin(), order.end(), name) == order.end())
        order.push_back(name);
}

void results::common(const std::string &name, const window &w)
{
    note(name);
    cpu_still[name].add(w.cpu_percent);
    load[name].add(w.load);
    others[name].add(w.others_percent);
    x_server[name].add(w.x_server_percent);
    for (auto &[role, pct] : w.thread_percent)
        threads[name][role].add(pct);
    for (auto &[role, n] : w.thread_wakeups)
        wakeups[name][role].add(n);
    timers[name] = w.timers;
}

void results::frames(const std::string &name, const window &w)
{
    common(name, w);
    fps[name].add(w.fps);
    cpu_frame[name].add(w.cpu_ms_per_frame);
    cpu_second[name].add(w.cpu_per_second);
    blits[name].add(w.blits_per_frame);
    whole_blits[name].add(w.whole_blits_per_frame);
    pixels[name].add(w.pixels_per_frame);
    blit_cpu[name].add(w.blit_cpu_ms_per_frame);
    drivers[name] = w.driver;
    say("  %-34s %6.2f fps  %6.3f ms/frame  %5.2f%% of a core  X server %5.2f%%  (others %.1f%%)",
        name.c_str(), w.fps, w.cpu_ms_per_frame, w.cpu_per_second, w.x_server_percent,
        w.others_percent);
}

void results::fade(const std::string &name, const probe_fade &f)
{
    fade_ms[name].add(f.wall_ns / 1e6);
    fade_cpu_ms[name].add(f.cpu_ns / 1e6);
    fade_thread_ms[name].add(f.thread_cpu_ns / 1e6);
    say("  %-34s %6.1f ms, processor %6.1f ms (fading thread %6.1f ms)", name.c_str(),
        f.wall_ns / 1e6, f.cpu_ns / 1e6, f.thread_cpu_ns / 1e6);
}

void results::still(const std::string &name, const window &w)
{
    common(name, w);
    std::string split;
    for (auto &[role, pct] : w.thread_percent) {
        char b[96];
        std::snprintf(b, sizeof b, "  %s %.2f%%", role.c_str(), pct);
        split += b;
    }
    say("  %-34s %5.2f%% of a core:%s  (%ld frames; others %.1f%%)", name.c_str(), w.cpu_percent,
        split.c_str(), w.frames, w.others_percent);
    if (w.frames != 0)
        misses.push_back(name + ": frames were shown during the still window");
}

namespace
{

/* The threads' shares, the timers installed, and how busy the rest of
 * the machine was. */
void print_details(const std::string &name)
{
    for (auto &[role, s] : out.threads[name])
        std::printf("    %-42s %s%% of a core, %s wake-ups a second\n", role.c_str(),
                    s.text("%.2f").c_str(), out.wakeups[name][role].text("%.0f").c_str());
    for (const std::string &t : out.timers[name])
        std::printf("    timer: %s\n", t.c_str());
    double worst = std::max(0.0, out.others[name].max());
    std::printf("    %-42s %.1f%% of a core at most%s\n", "the rest of the machine", worst,
                worst > others_limit ? ": TAKEN UNDER LOAD" : "");
    if (worst > others_limit)
        out.misses.push_back(name + ": measured while other programs were busy");
}

/* The game at scale 2 on the 1920 x 1080 screen beside the same game at
 * scale 1 on the 640 x 480 one: frame rates, processor time, fades, still
 * screens. No targets: the game does the same work at both but for the
 * enlarging of what it sends, and each scale is held against the
 * reference on its own. */
void print_scale_2_beside_scale_1()
{
    const std::string one = scale_1, two = scale_2;
    if (!out.fps.count(two + "title menu") && !out.cpu_still.count(two + "HELP"))
        return;
    std::printf("\n== Scale 2 (1920 x 1080, full screen) beside scale 1 (640 x 480), the same "
                "game: no targets\n");
    auto row = [&](const std::string &what, std::map<std::string, series> &m,
                   const std::string &name, const char *fmt) {
        if (!m.count(one + name) || !m.count(two + name))
            return;
        const double a = m[one + name].median(), b = m[two + name].median();
        char values[96];
        std::snprintf(values, sizeof values, fmt, b, a);
        std::printf("%-52s %-30s %.3f x\n", (what + ", " + name).c_str(), values, b / a);
    };
    row("frames per second", out.fps, "title menu", "%.2f / %.2f");
    row("frames per second", out.fps, "play loop", "%.2f / %.2f");
    row("processor time per second", out.cpu_second, "title menu", "%.2f%% / %.2f%%");
    row("processor time per frame", out.cpu_frame, "play loop", "%.3f / %.3f ms");
    row("duration", out.fade_ms, fade_in_kind, "%.1f / %.1f ms");
    row("duration", out.fade_ms, fade_out_kind, "%.1f / %.1f ms");
    row("processor time", out.fade_cpu_ms, fade_in_kind, "%.1f / %.1f ms");
    row("processor time", out.fade_cpu_ms, fade_out_kind, "%.1f / %.1f ms");
    for (const char *screen : {"HELP", "quit prompt"})
        row("processor use", out.cpu_still, screen, "%.2f%% / %.2f%%");
}

/* The game in fill beside the same game in whole on the same screen: the
 * title menu, the play loop and the fades cost at most 1.3 x the
 * processor time of whole (the game's process); the X server's share
 * beside it, which a fill by the server's RENDER moves there. */
constexpr double fill_cpu_limit = 1.3;

/* The rows of one fill beside whole. */
void print_fill_rows(const fill_screen &f, const std::string &fill_prefix)
{
    auto row = [&](const std::string &what, std::map<std::string, series> &m,
                   const std::string &name, const char *fmt, bool target) {
        if (!m.count(f.whole_prefix + name) || !m.count(fill_prefix + name))
            return;
        const double w = m[f.whole_prefix + name].median(), fill = m[fill_prefix + name].median();
        char values[96];
        std::snprintf(values, sizeof values, fmt, fill, w);
        const bool ok = fill <= fill_cpu_limit * w;
        std::printf("%-56s %-26s %.3f x%s\n", (what + ", " + name).c_str(), values, fill / w,
                    !target ? ""
                    : ok    ? " (target at most 1.30 x): met"
                            : " (target at most 1.30 x): NOT MET");
        if (target && !ok)
            out.misses.push_back(what + ", " + name + ", " + fill_prefix + "against whole");
    };
    row("frames per second", out.fps, "title menu", "%.2f / %.2f", false);
    row("frames per second", out.fps, "play loop", "%.2f / %.2f", false);
    row("processor time per frame", out.cpu_frame, "title menu", "%.3f / %.3f ms", true);
    row("processor time per frame", out.cpu_frame, "play loop", "%.3f / %.3f ms", true);
    row("processor time", out.fade_cpu_ms, fade_in_kind, "%.1f / %.1f ms", true);
    row("processor time", out.fade_cpu_ms, fade_out_kind, "%.1f / %.1f ms", true);
    row("duration", out.fade_ms, fade_in_kind, "%.1f / %.1f ms", false);
    row("X server, % of a core", out.x_server, "title menu", "%.2f / %.2f", false);
    row("X server, % of a core", out.x_server, "play loop", "%.2f / %.2f", false);
    row("processor time", out.run_ms, "the game, its whole run", "%.0f / %.0f ms", false);
    row("processor time", out.run_ms, "the X server, over the game's run", "%.0f / %.0f ms", false);
}

void print_fill_beside_whole()
{
    for (const fill_screen &f : fill_screens)
        for (const std::string &fill_prefix : {f.fill_prefix, f.game_fill_prefix}) {
            if (!out.fps.count(fill_prefix + "title menu"))
                continue;
            std::printf("\n== %s beside whole on %d x %d, the same game, the same runs\n",
                        fill_prefix == f.fill_prefix ? "Fill by the X server (RENDER)"
                                                     : "Fill by the game (a server without RENDER)",
                        f.width, f.height);
            print_fill_rows(f, fill_prefix);
        }
}

/* The reference waiting with the timers the game's screen `name` has
 * running: the quit prompt keeps the play loop's four; every other screen
 * has only the menu's. */
std::string reference_still_for(const std::string &name)
{
    return name.find("quit prompt") != std::string::npos ? "reference, still with the play timers"
                                                         : "reference, still with the menu's timer";
}

/* A palette fade, at either scale: as long as the library's own fade (the
 * count of its steps at the retrace's pace, 0.63 s at speed 3), within
 * 10%; and at most a fifth of a core over that length in processor time,
 * 126 ms, whole process, median of the fades. */
constexpr double fade_length_ms = 630, fade_cpu_limit_ms = 126;

void print_fade_targets()
{
    std::vector<std::string> prefixes = {scale_1, scale_2};
    for (const fill_screen &f : fill_screens)
        prefixes.insert(prefixes.end(), {f.whole_prefix, f.fill_prefix, f.game_fill_prefix});
    for (const std::string &prefix : prefixes)
        for (const char *kind : {fade_in_kind, fade_out_kind}) {
            const std::string name = prefix + kind;
            if (!out.fade_ms.count(name))
                continue;
            const double ms = out.fade_ms[name].median(), cpu = out.fade_cpu_ms[name].median();
            const bool long_ok = std::fabs(ms - fade_length_ms) <= 0.1 * fade_length_ms;
            const bool cpu_ok = cpu <= fade_cpu_limit_ms;
            std::printf("%-76s %.1f ms (target %.0f ms within 10%%): %s\n",
                        (name + ", duration").c_str(), ms, fade_length_ms,
                        long_ok ? "met" : "NOT MET");
            std::printf("%-76s %.1f ms (target at most %.0f ms): %s\n",
                        (name + ", processor time, whole process").c_str(), cpu, fade_cpu_limit_ms,
                        cpu_ok ? "met" : "NOT MET");
            if (!long_ok)
                out.misses.push_back(name + ": not as long as the library's fade");
            if (!cpu_ok)
                out.misses.push_back(name + ": over a fifth of a core over its length");
        }
}

} // namespace

void print_report()
{
    std::printf("\n== Frames (whole process; probe's counts and processor clock)\n");
    for (const std::string &name : out.order) {
        if (!out.fps.count(name))
            continue;
        std::printf("%-46s %s fps, %s ms per frame\n", name.c_str(),
                    out.fps[name].text("%.2f").c_str(), out.cpu_frame[name].text("%.3f").c_str());
        std::printf("    %-42s %s\n", "graphics driver", out.drivers[name].c_str());
        std::printf("    %-42s %s%% of a core\n", "processor time per second",
                    out.cpu_second[name].text("%.2f").c_str());
        print_details(name);
    }
    std::printf("\n== Still screens (whole process; its processor clock)\n");
    for (const std::string &name : out.order) {
        if (out.fps.count(name))
            continue;
        std::printf("%-46s %s%% of a core\n", name.c_str(),
                    out.cpu_still[name].text("%.2f").c_str());
        print_details(name);
    }

    std::printf("\n== How the frames reach the display (per frame; medians of the runs)\n");
    for (const std::string &name : out.order) {
        if (!out.fps.count(name))
            continue;
        std::printf("%-46s %s blits to the screen (%s of the whole picture), %s pixels, "
                    "%s ms inside them; X server %s%% of a core\n",
                    name.c_str(), out.blits[name].text("%.2f").c_str(),
                    out.whole_blits[name].text("%.2f").c_str(),
                    out.pixels[name].text("%.0f").c_str(), out.blit_cpu[name].text("%.3f").c_str(),
                    out.x_server[name].text("%.2f").c_str());
    }
    for (auto &[name, s] : out.fade_ms)
        std::printf("%-46s %s ms long; processor time %s ms (the fading thread %s ms)\n",
                    name.c_str(), s.text("%.1f").c_str(),
                    out.fade_cpu_ms[name].text("%.1f").c_str(),
                    out.fade_thread_ms[name].text("%.1f").c_str());

    std::printf("\n== Against the targets\n");
    auto ratio = [&](const char *what, const std::string &game, const std::string &ref,
                     std::map<std::string, series> &m, double limit, bool at_least) {
        if (!m.count(game) || !m.count(ref))
            return;
        double r = m[game].median() / m[ref].median();
        bool ok = at_least ? r >= limit : r <= limit;
        std::printf("%-76s %.2f x (target %s %.2f x): %s\n",
                    (std::string(what) + ", " + game + " / " + ref).c_str(), r,
                    at_least ? "at least" : "at most", limit, ok ? "met" : "NOT MET");
        if (!ok)
            out.misses.push_back(std::string(what) + ", " + game + ", against the " + ref);
    };
    /* Against the bare reference, and against the reference whose timers
     * wake the library's timer thread as often as the game's do: on the X11
     * driver that thread also paces the emulated retrace, so the second is
     * the like-for-like comparison. Both must be met, at both scales. */
    const std::pair<const char *, const char *> loops[] = {
        {"title menu", "reference with the menu's timer"},
        {"play loop", "reference with the play timers"},
    };
    std::vector<std::string> prefixes = {scale_1, scale_2};
    for (const fill_screen &f : fill_screens)
        prefixes.insert(prefixes.end(), {f.whole_prefix, f.fill_prefix, f.game_fill_prefix});
    for (const std::string &prefix : prefixes)
        for (auto &[loop, matched] : loops)
            for (const char *ref : {"reference", matched}) {
                const std::string game = prefix + loop;
                ratio("frames per second", game, ref, out.fps, 0.98, true);
                ratio("processor time per frame", game, ref, out.cpu_frame, 1.25, false);
            }
    /* A screen that waits: under 1% of a core, which the library's own
     * threads do not allow on X11 (the reference that only waits takes
     * more); and at most half a point over the reference waiting with the
     * same timers, the library's floor. */
    for (const std::string &name : out.order) {
        if (out.fps.count(name) || name.rfind("game", 0) != 0)
            continue;
        const double worst = out.cpu_still[name].max();
        const bool ok = worst < 1.0;
        std::printf("%-76s %.2f%% at worst (target under 1%%): %s\n",
                    ("processor use, " + name).c_str(), worst, ok ? "met" : "NOT MET");
        if (!ok)
            out.misses.push_back("processor use of the still screen, " + name);
        const std::string ref = reference_still_for(name);
        if (!out.cpu_still.count(ref))
            continue;
        const double over = out.cpu_still[name].median() - out.cpu_still[ref].median();
        const bool near_floor = over <= 0.5;
        std::printf("%-76s %+.2f points (target at most +0.50): %s\n",
                    ("processor use, " + name + " / " + ref).c_str(), over,
                    near_floor ? "met" : "NOT MET");
        if (!near_floor)
            out.misses.push_back("processor use of the still screen, " + name +
                                 ", over half a point above the " + ref);
    }
    print_fade_targets();
    print_scale_2_beside_scale_1();
    print_fill_beside_whole();
    for (const std::string &l : out.lines)
        std::printf("%s\n", l.c_str());
    if (!out.misses.empty()) {
        std::printf("\nNot met:\n");
        for (const std::string &m : out.misses)
            std::printf("  - %s\n", m.c_str());
    }
    std::fflush(stdout);
}

} // namespace bench
