// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * A gamepad plugged in while the game runs, through the real game and the
 * library's own joystick driver (the pad of support/pad_device.h): the
 * game starts with no pad, is taken by the keyboard to each place where
 * it waits for the player, and there the pad is plugged in and used as a
 * player would use it at that place.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

#include "../support/pad_device.h"
#include "cycle.h"
#include "harness.h"
#include "pad_play.h"
#include "screen_checks.h"

using namespace e2e;

namespace
{

/* What the pad does at a place, and how the screen shows it. */
struct plug_case {
    const char *place; /* one of waiting_places() */
    const pad_use *use;
    std::function<bool()> seen;
};

void PrintTo(const plug_case &c, std::ostream *out)
{
    *out << "plugged in at " << c.place << ", " << c.use->what;
}

std::string case_name(const ::testing::TestParamInfo<plug_case> &info)
{
    std::string name;
    for (const char *c = info.param.place; *c; c++)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
}

} // namespace

class GamepadPluggedIn : public ::testing::TestWithParam<plug_case>
{
};

TEST_P(GamepadPluggedIn, PlaysWhereItIsPluggedIn)
{
    const plug_case &c = GetParam();
    const waiting_place &p = waiting_place_named(c.place);
    pad_device pad;
    ASSERT_EQ(pad.problem(), "");
    ASSERT_TRUE(pad.unplug());
    game::options o = game_with_pad(pad, p.beatable_table);
    game g(o);
    ASSERT_TRUE(wait_for_title_menu()) << "no title menu; stderr: " << g.stderr_text();
    ASSERT_TRUE(p.reach()) << "not reached";
    sleep_ms(300);

    ASSERT_TRUE(pad.plug());
    EXPECT_TRUE(use_until(pad, *c.use, c.seen)) << "the pad plugged in does not play";
    EXPECT_TRUE(g.running());
    EXPECT_EQ(g.stderr_text(), "");
}

INSTANTIATE_TEST_SUITE_P(
    , GamepadPluggedIn,
    ::testing::Values(
        plug_case{"the title menu", &dpad_down, [] { return main_menu_at(1); }},
        plug_case{"the options screen", &b_button, [] { return main_menu_at(1); }},
        plug_case{"the high-score listing", &back_button, [] { return main_menu_at(2); }},
        plug_case{"play", &start_button, quit_prompt_up},
        plug_case{"the quit prompt", &b_button, [] { return !quit_prompt_up(); }},
        plug_case{"the game-over frame", &a_button, [] { return wait_for_title_menu(100); }},
        plug_case{"the name entry, a name half typed", &stick_up,
                  [] {
                      return name_entry_differences(grab_picture(160, 150, 315, 165), "abA", 2) ==
                             0;
                  }}),
    case_name);
