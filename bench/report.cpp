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
const char earlier[] = "game before it scaled: ";
const char before_keys_1[] = "game before its keys were quicker: ";
const char before_keys_2[] = "game before its keys were quicker, at scale 2: ";
const char before_keys[] = "game before its keys were quicker";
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

/* The game at scale 2 on the 1920 x 1080 screen against the game of
 * `base` on the 640 x 480 one: frame rates, processor time, fades, still
 * screens. With `targets`, a figure off its target is a miss. */
void print_scale_2_against(const std::string &base, const std::string &title, bool targets)
{
    const std::string two = scale_2;
    if (!out.fps.count(two + "title menu") && !out.cpu_still.count(two + "HELP"))
        return;
    std::printf("\n== %s\n", title.c_str());
    const char *against = base == earlier ? "the game before it scaled" : "scale 1";
    const auto verdict = [&](bool ok, const std::string &what) {
        if (!targets)
            return "";
        if (!ok)
            out.misses.push_back(what + " at scale 2 against " + against);
        return ok ? ": met" : ": NOT MET";
    };
    auto row = [&](const std::string &what, std::map<std::string, series> &m,
                   const std::string &name, const char *fmt, double low, double high) {
        if (!m.count(base + name) || !m.count(two + name))
            return;
        const double a = m[base + name].median(), b = m[two + name].median(), r = b / a;
        char values[96], target[64] = "";
        std::snprintf(values, sizeof values, fmt, b, a);
        if (targets && low > 0 && high < 1e9)
            std::snprintf(target, sizeof target, " (target within %.0f%%)", 100 * (high - 1));
        else if (targets && low > 0)
            std::snprintf(target, sizeof target, " (target at least %.2f x)", low);
        else if (targets)
            std::snprintf(target, sizeof target, " (target at most %.2f x)", high);
        std::printf("%-52s %-30s %.3f x%s%s\n", (what + ", " + name).c_str(), values, r, target,
                    verdict(r >= low && r <= high, what + " of the " + name));
    };
    row("frames per second", out.fps, "title menu", "%.2f / %.2f", 0.98, 1e9);
    row("frames per second", out.fps, "play loop", "%.2f / %.2f", 0.98, 1e9);
    row("processor time per second", out.cpu_second, "title menu", "%.2f%% / %.2f%%", 0, 1.0);
    row("processor time per frame", out.cpu_frame, "play loop", "%.3f / %.3f ms", 0, 1.25);
    row("duration", out.fade_ms, fade_in_kind, "%.1f / %.1f ms", 0.9, 1.1);
    row("duration", out.fade_ms, fade_out_kind, "%.1f / %.1f ms", 0.9, 1.1);
    for (const char *screen : {"HELP", "quit prompt"}) {
        if (!out.cpu_still.count(base + screen) || !out.cpu_still.count(two + screen))
            continue;
        const double a = out.cpu_still[base + screen].median();
        const double b = out.cpu_still[two + screen].median();
        char values[96];
        std::snprintf(values, sizeof values, "%.2f%% / %.2f%%", b, a);
        std::printf(
            "%-52s %-30s %+.2f points%s%s\n", (std::string("processor use, ") + screen).c_str(),
            values, b - a, targets ? " (target at most +0.50)" : "",
            verdict(b - a <= 0.5, std::string("processor use of the still screen ") + screen));
    }
}

/* The scale 2 figures against the game as it was before it scaled, which
 * their targets are held against; and against scale 1, where the game
 * does the same work but for the enlarging. Without the earlier game's
 * figures the targets are held against scale 1. */
void print_scales()
{
    const std::string before = earlier;
    const bool have_earlier =
        out.fps.count(before + "title menu") || out.cpu_still.count(before + "HELP");
    if (have_earlier)
        print_scale_2_against(before,
                              "Scale 2 (1920 x 1080, full screen) against the game before it "
                              "scaled (640 x 480, the whole picture sent every frame): the "
                              "targets",
                              true);
    print_scale_2_against(scale_1,
                          std::string("Scale 2 (1920 x 1080, full screen) against scale 1 (640 x "
                                      "480), the same game") +
                              (have_earlier ? ": no targets" : ""),
                          !have_earlier);
}

/* The median of the ratios a / b of the figures taken side by side, run by
 * run; NAN where the two were not taken as many times. */
double median_of_pairs(const series &a, const series &b)
{
    if (a.values.size() != b.values.size() || a.values.empty())
        return NAN;
    series ratios;
    for (size_t i = 0; i < a.values.size(); i++)
        ratios.add(a.values[i] / b.values[i]);
    return ratios.median();
}

/* The processor time of the game against the game as it was before it took
 * its keys at once, at the same scale in the same runs: every figure at
 * most 5% more. The game and the game before were measured one straight
 * after the other (their waiting screens over the same window, side by
 * side), so each run gives a pair taken at the same pace of the machine;
 * the median of the pairs' ratios is held to the target, for the pace
 * drifts between runs by more than 5% (the ratio of the medians is shown
 * beside it). The fades, fifteen of a kind to a game, pair by the
 * median of each game's: the fades of one game move together with the
 * machine's pace, by a third from one game to the next at times. */
void print_against_before_keys()
{
    const std::pair<std::string, std::string> scales[] = {{scale_1, before_keys_1},
                                                          {scale_2, before_keys_2}};
    bool header = false;
    for (auto &[now, before] : scales) {
        auto row = [&](const std::string &what, std::map<std::string, series> &m,
                       const std::string &name, const char *fmt, bool paired) {
            if (!m.count(now + name) || !m.count(before + name))
                return;
            if (!header) {
                std::printf("\n== Processor time against the game before its keys were quicker, "
                            "the same scale (medians; the median of the runs' ratios where "
                            "taken side by side; target at most 1.05 x)\n");
                header = true;
            }
            const double a = m[before + name].median(), b = m[now + name].median();
            const double pairs = paired ? median_of_pairs(m[now + name], m[before + name]) : NAN;
            const double r = std::isnan(pairs) ? b / a : pairs;
            char values[128];
            int used = std::snprintf(values, sizeof values, fmt, b, a);
            if (!std::isnan(pairs))
                std::snprintf(values + used, sizeof values - used, " (medians %.3f x)", b / a);
            const bool ok = r <= 1.05;
            const std::string label = now + name + ", " + what;
            std::printf("%-76s %-40s %.3f x: %s\n", label.c_str(), values, r,
                        ok ? "met" : "NOT MET");
            if (!ok)
                out.misses.push_back(label + ": more than 5% over the game before its keys "
                                             "were quicker");
        };
        row("per frame", out.cpu_frame, "title menu", "%.3f / %.3f ms", true);
        row("per frame", out.cpu_frame, "play loop", "%.3f / %.3f ms", true);
        row("per second", out.cpu_second, "title menu", "%.2f%% / %.2f%%", true);
        row("per second", out.cpu_second, "play loop", "%.2f%% / %.2f%%", true);
        row("whole process", out.fade_cpu_run_ms, fade_in_kind, "%.1f / %.1f ms", true);
        row("whole process", out.fade_cpu_run_ms, fade_out_kind, "%.1f / %.1f ms", true);
        for (const std::string &name : out.order)
            if (name.rfind(before, 0) == 0 && !out.fps.count(name))
                row("whole process", out.cpu_still, name.substr(before.size()), "%.2f%% / %.2f%%",
                    true);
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
                    (std::string(what) + ", " + game.substr(6) + " / " + ref).c_str(), r,
                    at_least ? "at least" : "at most", limit, ok ? "met" : "NOT MET");
        if (!ok)
            out.misses.push_back(std::string(what) + " of the " + game.substr(6) + " against the " +
                                 ref);
    };
    /* Against the bare reference, and against the reference whose timers
     * wake the library's timer thread as often as the game's do: on the X11
     * driver that thread also paces the emulated retrace, so the second is
     * the like-for-like comparison. Both must be met. */
    const std::pair<const char *, const char *> loops[] = {
        {"game: title menu", "reference with the menu's timer"},
        {"game: play loop", "reference with the play timers"},
    };
    for (auto &[loop, matched] : loops) {
        for (const char *ref : {"reference", matched}) {
            ratio("frames per second", loop, ref, out.fps, 0.98, true);
            ratio("processor time per frame", loop, ref, out.cpu_frame, 1.25, false);
        }
    }
    for (const std::string &name : out.order) {
        if (out.fps.count(name) || name.rfind("game", 0) != 0 || name.rfind(earlier, 0) == 0 ||
            name.rfind(before_keys, 0) == 0)
            continue;
        double worst = out.cpu_still[name].max();
        bool ok = worst < 1.0;
        std::printf("%-76s %.2f%% at worst (target under 1%%): %s\n",
                    ("processor use, " + name).c_str(), worst, ok ? "met" : "NOT MET");
        if (!ok)
            out.misses.push_back("processor use of the still screen, " + name);
    }

    print_scales();
    print_against_before_keys();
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
