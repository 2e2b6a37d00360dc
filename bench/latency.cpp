// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * latency.cpp: the delay between a key and what it does on the screen,
 * seen from outside the game, and the report of every key delay.
 *
 * The key goes to the X server with XTest at a random moment within the
 * frame (a random pause of two to six frames before each key), and the
 * few pixels it affects are read back from the server every millisecond
 * until they change: the menu pointer's column, or the rows of the falling
 * shape, whose cells are told apart into a shift sideways (the key's
 * effect) and a fall (not). The delay runs from the moment before the key
 * was sent to the start of the read that first showed the change. What a
 * key sounds like is sound.cpp's.
 */
#include "latency.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "../tests/support/x_server.h"
#include "bench.h"
#include "cycle.h"
#include "play.h"
#include "report.h"
#include "screen_checks.h"
#include "sound.h"

using namespace e2e;

namespace bench
{

namespace
{

/* Delays, ms, by the name of what was measured; misses (no effect seen)
 * counted apart; and other findings, printed as they are. */
std::map<std::string, std::vector<double>> delays;
std::map<std::string, int> missed;
std::vector<std::string> order;
std::vector<std::string> notes;

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    double at = p * (v.size() - 1);
    size_t i = static_cast<size_t>(at);
    if (i + 1 >= v.size())
        return v.back();
    return v[i] + (at - i) * (v[i + 1] - v[i]);
}

std::mt19937 &random_source()
{
    static std::mt19937 r(
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return r;
}

/* ---- the picture ------------------------------------------------------ */

/* Reads a rectangle of the game's picture from the screen: one value per
 * pixel of the picture (its top-left screen pixel), as the server holds
 * it. */
class picture_reader
{
  public:
    explicit picture_reader(const picture_place &p) : place_(p) {}

    std::vector<uint32_t> read(int x, int y, int w, int h) const
    {
        Display *d = x_connection();
        const int s = place_.scale;
        XImage *xi = XGetImage(d, DefaultRootWindow(d), place_.x + x * s, place_.y + y * s,
                               static_cast<unsigned>(w * s), static_cast<unsigned>(h * s),
                               AllPlanes, ZPixmap);
        std::vector<uint32_t> out(static_cast<size_t>(w) * h);
        if (!xi)
            return out;
        for (int v = 0; v < h; v++)
            for (int u = 0; u < w; u++)
                out[static_cast<size_t>(v) * w + u] =
                    xi->bits_per_pixel == 32
                        ? *reinterpret_cast<const uint32_t *>(
                              xi->data + static_cast<size_t>(v * s) * xi->bytes_per_line +
                              static_cast<size_t>(u * s) * 4)
                        : static_cast<uint32_t>(XGetPixel(xi, u * s, v * s));
        XDestroyImage(xi);
        return out;
    }

  private:
    picture_place place_;
};

/* The playfield: 14 columns, 20 rows of 15-pixel cells from (100, 100). */
constexpr int cell = 15, columns = 14, rows = 20, field_x = 100, field_y = 100;

using cell_set = std::set<std::pair<int, int>>; /* (column, row) */

/* The cells of rows first..last that show something other than the empty
 * cell's tile `tile`. */
cell_set blocks_in(const picture_reader &reader, const std::vector<uint32_t> &tile, int first,
                   int last)
{
    const int h = (last - first + 1) * cell, w = columns * cell;
    std::vector<uint32_t> px = reader.read(field_x, field_y + first * cell, w, h);
    cell_set out;
    for (int r = first; r <= last; r++)
        for (int c = 0; c < columns; c++) {
            int differ = 0;
            for (int v = 0; v < cell; v++)
                for (int u = 0; u < cell; u++)
                    differ += px[static_cast<size_t>((r - first) * cell + v) * w + c * cell + u] !=
                              tile[static_cast<size_t>(v) * cell + u];
            if (differ > 20)
                out.insert({c, r});
        }
    return out;
}

cell_set moved(const cell_set &s, int dc, int dr)
{
    cell_set out;
    for (auto [c, r] : s)
        out.insert({c + dc, r + dr});
    return out;
}

/* Polls every millisecond, up to `limit_ms`, until `seen` says the effect
 * shows; the delay from `t0`, ms, or -1. */
template <class F> double poll_until(double t0, int limit_ms, F seen)
{
    for (double next = now_s(); now_s() - t0 < limit_ms / 1000.0; next += 0.001) {
        const double at = now_s();
        if (seen())
            return (at - t0) * 1000.0;
        const double pause = next + 0.001 - now_s();
        if (pause > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(pause));
    }
    return -1;
}

void menu_samples(const std::string &name, const picture_reader &reader, int samples)
{
    /* The pointer's column, every entry's place. */
    const int x = 236, y = 190, w = 30, h = 180;
    for (int i = 0; i < samples; i++) {
        sleep_ms(random_ms(40, 100));
        const std::vector<uint32_t> before = reader.read(x, y, w, h);
        const double t0 = now_s();
        key_down(XK_Down);
        double ms = poll_until(t0, 300, [&] { return reader.read(x, y, w, h) != before; });
        key_up(XK_Down);
        if (ms < 0)
            add_miss(name);
        else
            add_delay(name, ms);
    }
}

void play_samples(const std::string &name, const picture_reader &reader, int samples)
{
    std::vector<uint32_t> tile;
    cell_set shape;
    auto new_game = [&] {
        expect(start_from_title(), "start for the key delays");
        /* The bottom row is empty at the start of a game: its first cell is
         * the empty cell's tile. */
        tile = reader.read(field_x, field_y + (rows - 1) * cell, cell, cell);
        sleep_ms(300);
    };
    new_game();
    bool left = true;
    for (int i = 0; i < samples; i++) {
        sleep_ms(random_ms(40, 100));
        shape = blocks_in(reader, tile, 0, rows - 1);
        int top = rows, bottom = -1, lo = columns, hi = -1;
        for (auto [c, r] : shape) {
            top = std::min(top, r);
            bottom = std::max(bottom, r);
            lo = std::min(lo, c);
            hi = std::max(hi, c);
        }
        if (shape.size() != 4 || bottom >= rows - 6) {
            /* Low down (or not one shape): a new game, and the sample again. */
            expect(quit_with_y(), "quit with Y for the key delays");
            new_game();
            i--;
            continue;
        }
        if (lo == 0)
            left = false;
        if (hi == columns - 1)
            left = true;
        const int dc = left ? -1 : 1;
        const unsigned long k = left ? XK_Left : XK_Right;
        left = !left;
        const int last = std::min(bottom + 1, rows - 1);
        const double t0 = now_s();
        key_down(k);
        double ms = poll_until(t0, 300, [&] {
            cell_set now = blocks_in(reader, tile, top, last);
            if (now == moved(shape, dc, 0) || now == moved(shape, dc, 1))
                return true;
            if (now == moved(shape, 0, 1))
                shape = now; /* it fell: the shift is still to come */
            return false;
        });
        key_up(k);
        if (ms < 0)
            add_miss(name);
        else
            add_delay(name, ms);
    }
    expect(quit_with_y(), "quit with Y after the key delays");
}

} // namespace

void add_delay(const std::string &name, double ms)
{
    say("  %s: %.1f ms", name.c_str(), ms);
    if (std::find(order.begin(), order.end(), name) == order.end())
        order.push_back(name);
    delays[name].push_back(ms);
}

void add_miss(const std::string &name)
{
    say("  %s: not seen", name.c_str());
    if (std::find(order.begin(), order.end(), name) == order.end())
        order.push_back(name);
    missed[name]++;
}

void add_note(const std::string &text)
{
    notes.push_back(text);
}

int random_ms(int from, int to)
{
    return std::uniform_int_distribution<int>(from, to)(random_source());
}

void key_to_picture(const std::string &name, const picture_place &place, int samples)
{
    picture_reader reader(place);
    /* Play first, started from the pointer the title menu opens with. */
    play_samples(name + "play, Left and Right", reader, samples);
    expect(wait_for_title_menu(), "title menu after the key delays in play");
    sleep_ms(300);
    menu_samples(name + "title menu, Down", reader, samples);
}

void report_latency()
{
    if (order.empty() && notes.empty())
        return;
    out.lines.push_back("key delays (ms; from the key sent to the change seen or heard):");
    for (const std::string &name : order) {
        const std::vector<double> &d = delays[name];
        char b[512];
        std::snprintf(b, sizeof b,
                      "  %-70s median %6.1f  p90 %6.1f  min %6.1f  max %6.1f  (%zu samples, %d "
                      "not seen)",
                      name.c_str(), percentile(d, 0.5), percentile(d, 0.9),
                      d.empty() ? NAN : *std::min_element(d.begin(), d.end()),
                      d.empty() ? NAN : *std::max_element(d.begin(), d.end()), d.size(),
                      missed[name]);
        out.lines.push_back(b);
        /* A key's sound is held to its target where the sound thread is
         * real-time; without, it is shown only. */
        const bool sound = name.find("confirm sample") != std::string::npos;
        if (sound && name.find(without_realtime) != std::string::npos)
            continue;
        const double median_target = sound ? 40 : 16, p90_target = sound ? 48 : 23;
        if (percentile(d, 0.5) > median_target || percentile(d, 0.9) > p90_target)
            out.misses.push_back(name + ": key delay over its target (median " +
                                 std::to_string(static_cast<int>(median_target)) + ", p90 " +
                                 std::to_string(static_cast<int>(p90_target)) + " ms)");
        if (missed[name] > 0)
            out.misses.push_back(name + ": keys whose effect was not seen");
    }
    for (const std::string &n : notes)
        out.lines.push_back(n);
}

} // namespace bench
