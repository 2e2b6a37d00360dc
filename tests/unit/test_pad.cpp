// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The gamepad module over the library's own Linux joystick driver, with a
 * pad served through FUSE (support/pad_device.h): what the driver finds,
 * which controls are held for each button and axis position, a hold that
 * is ignored until let go (and a waiting screen that takes only a press
 * begun on it), what the name entry takes from each control, a pad that
 * goes, one plugged in that the polls find, no pad at all, and the names of
 * the controls.
 */
#include <gtest/gtest.h>

#include <allegro.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "game_display.h"
#include "input.h"
#include "devices/pad.h"
#include "pad_device.h"

namespace
{

constexpr pad_control button0{0, 0};

/* Every control the common pad layout has. */
std::vector<pad_control> every_control()
{
    std::vector<pad_control> all;
    for (int b = 0; b < 11; b++)
        all.push_back({b, 0});
    for (int a = 0; a < 8; a++) {
        all.push_back({a, -1});
        all.push_back({a, 1});
    }
    return all;
}

std::string name_of(pad_control c)
{
    char text[16];
    pad_control_name(c, text, sizeof text);
    return text;
}

/* The names of the controls held now. */
std::vector<std::string> held_controls()
{
    std::vector<std::string> held;
    for (pad_control c : every_control())
        if (pad_held(c))
            held.push_back(name_of(c));
    return held;
}

class Pad : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(start_game_display()) << "no X display for the game";
        device = std::make_unique<e2e::pad_device>();
        ASSERT_EQ(device->problem(), "");
        set_config_string("joystick", "joystick_device_0", device->path().c_str());
        ASSERT_EQ(pad_install(), 1);
    }
    void TearDown() override
    {
        pad_remove();
        set_config_string("joystick", "joystick_device_0", nullptr);
    }
    std::unique_ptr<e2e::pad_device> device;
};

TEST_F(Pad, TheLibrarysDriverFindsThePadWithItsButtonsAndAxes)
{
    EXPECT_EQ(num_joysticks, 1);
    EXPECT_EQ(joy[0].num_buttons, 11);
    int axes = 0;
    for (int s = 0; s < joy[0].num_sticks; s++)
        axes += joy[0].stick[s].num_axis;
    EXPECT_EQ(axes, 8);
    EXPECT_TRUE(pad_present());
    EXPECT_TRUE(held_controls().empty());
}

TEST_F(Pad, EachButtonAndAxisPositionHoldsItsControlOnly)
{
    struct position {
        const char *what;
        const char *command;
        std::vector<std::string> held;
    };
    const position positions[] = {
        {"A", "button 0 1", {"button0"}},
        {"Start", "button 7 1", {"button7"}},
        {"the last button", "button 10 1", {"button10"}},
        {"stick full left", "axis 0 -32767", {"axis0-"}},
        {"stick full right", "axis 0 32767", {"axis0+"}},
        {"stick full down", "axis 1 32767", {"axis1+"}},
        {"stick full up", "axis 1 -32767", {"axis1-"}},
        {"stick a little right, inside the dead zone", "axis 0 12000", {}},
        {"stick past half way to the left", "axis 0 -20000", {"axis0-"}},
        {"D-pad left", "axis 6 -32767", {"axis6-"}},
        {"D-pad right", "axis 6 32767", {"axis6+"}},
        {"D-pad down", "axis 7 32767", {"axis7+"}},
        {"D-pad up", "axis 7 -32767", {"axis7-"}},
    };
    for (const position &p : positions) {
        SCOPED_TRACE(p.what);
        ASSERT_TRUE(device->send(p.command));
        EXPECT_EQ(pad_poll(), 0);
        EXPECT_EQ(held_controls(), p.held);
        /* Back to rest: released, or centred. */
        std::string rest = p.command;
        rest = rest.substr(0, rest.rfind(' ')) + " 0";
        ASSERT_TRUE(device->send(rest));
        EXPECT_EQ(pad_poll(), 0);
        EXPECT_TRUE(held_controls().empty());
    }
}

TEST_F(Pad, AHoldIgnoredCountsAsUpUntilLetGo)
{
    ASSERT_TRUE(device->button(7, true));
    ASSERT_TRUE(device->axis(6, -32767));
    pad_poll();
    pad_ignore_held();
    EXPECT_TRUE(held_controls().empty());
    pad_poll();
    EXPECT_TRUE(held_controls().empty());
    /* A control pressed after it counts. */
    ASSERT_TRUE(device->button(0, true));
    pad_poll();
    EXPECT_EQ(held_controls(), std::vector<std::string>{"button0"});
    /* Let go and pressed again, Start counts. */
    ASSERT_TRUE(device->button(7, false));
    pad_poll();
    ASSERT_TRUE(device->button(7, true));
    pad_poll();
    EXPECT_EQ(held_controls(), (std::vector<std::string>{"button0", "button7"}));
}

/* A screen that waits for back or choose (the game-over frame, a menu
 * screen) is passed only by a press that begins on it: A held from play
 * on, then let go and pressed again. */
TEST_F(Pad, AWaitingScreenTakesOnlyAPressThatBeganOnIt)
{
    ASSERT_TRUE(device->button(0, true));
    pad_poll();
    ASSERT_TRUE(action_held(action_choose));
    std::atomic<bool> pressed_again{false};
    std::thread player([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        device->button(0, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pressed_again = true;
        device->button(0, true);
    });
    wait_for_back_or_choose(0);
    EXPECT_TRUE(pressed_again) << "the wait ended on the hold it began with";
    player.join();
    /* The press that ended it does not go on choosing. */
    pad_poll();
    EXPECT_FALSE(action_held(action_choose));
}

/* The name entry's wait, with a control pressed a moment after it has
 * begun: what each default control asks of the name. */
TEST_F(Pad, TheNameEntryTakesEachControlAsItsInput)
{
    const struct {
        const char *what;
        const char *down, *up;
        int input;
    } cases[] = {
        {"stick up", "axis 1 -32767", "axis 1 0", name_letter_up},
        {"D-pad up", "axis 7 -32767", "axis 7 0", name_letter_up},
        {"stick down", "axis 1 32767", "axis 1 0", name_letter_down},
        {"D-pad down", "axis 7 32767", "axis 7 0", name_letter_down},
        {"A", "button 0 1", "button 0 0", name_move_on},
        {"stick right", "axis 0 32767", "axis 0 0", name_move_on},
        {"D-pad right", "axis 6 32767", "axis 6 0", name_move_on},
        {"B", "button 1 1", "button 1 0", name_delete},
        {"stick left", "axis 0 -32767", "axis 0 0", name_delete},
        {"D-pad left", "axis 6 -32767", "axis 6 0", name_delete},
        {"Start", "button 7 1", "button 7 0", name_confirm},
        {"Back", "button 6 1", "button 6 0", name_pad_other},
        {"button 3", "button 3 1", "button 3 0", name_pad_other},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::thread player([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            device->send(c.down);
        });
        int typed = 0;
        EXPECT_EQ(wait_for_name_input(typed), c.input);
        player.join();
        /* One press, one input: held on, it counts as up. */
        pad_poll();
        EXPECT_TRUE(held_controls().empty());
        ASSERT_TRUE(device->send(c.up));
        pad_poll();
    }
}

/* A hold from before the wait is no input until pressed again; a pad
 * that goes, or comes, ends the wait, so that the panel can show it. */
TEST_F(Pad, TheNameEntryWaitsForANewPressAndSeesThePadComeAndGo)
{
    ASSERT_TRUE(device->axis(1, 32767));
    pad_poll();
    pad_ignore_held();
    std::thread player([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        device->axis(1, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        device->button(0, true);
    });
    int typed = 0;
    EXPECT_EQ(wait_for_name_input(typed), name_move_on) << "the old hold was taken";
    player.join();
    ASSERT_TRUE(device->button(0, false));
    pad_poll();

    std::thread unplugging([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        device->unplug();
    });
    EXPECT_EQ(wait_for_name_input(typed), name_pad_came_went);
    unplugging.join();
    EXPECT_FALSE(pad_present());

    std::thread plugging([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        device->plug();
    });
    EXPECT_EQ(wait_for_name_input(typed), name_pad_came_went);
    plugging.join();
    EXPECT_TRUE(pad_present());
}

/* Polled as any screen polls it, once a frame, a pad that was not there
 * is found once it is plugged in, and plays; gone again, it is let go. */
TEST_F(Pad, APadPluggedInIsFoundByThePolls)
{
    ASSERT_TRUE(device->unplug());
    ASSERT_EQ(pad_poll(), 1);
    auto poll_until = [](bool present, int frames) {
        for (int frame = 0; frame < frames && (pad_present() != 0) != present; frame++) {
            pad_poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        return (pad_present() != 0) == present;
    };
    EXPECT_FALSE(poll_until(true, 60)) << "a pad found with none plugged in";
    ASSERT_TRUE(device->plug());
    ASSERT_TRUE(poll_until(true, 300)) << "the pad plugged in was not found";
    ASSERT_TRUE(device->axis(7, -32767));
    EXPECT_EQ(pad_poll(), 0);
    EXPECT_EQ(held_controls(), std::vector<std::string>{"axis7-"});
    ASSERT_TRUE(device->unplug());
    EXPECT_EQ(pad_poll(), 1);
    EXPECT_TRUE(held_controls().empty());
}

TEST_F(Pad, AHoldAsThePadArrivesDoesNotActUntilLetGo)
{
    pad_remove();
    ASSERT_TRUE(device->button(1, true));
    ASSERT_TRUE(device->axis(0, 32767));
    ASSERT_EQ(pad_install(), 1);
    pad_poll();
    EXPECT_TRUE(held_controls().empty());
    ASSERT_TRUE(device->axis(0, 0));
    pad_poll();
    ASSERT_TRUE(device->axis(0, 32767));
    pad_poll();
    EXPECT_EQ(held_controls(), std::vector<std::string>{"axis0+"});
}

TEST_F(Pad, APadThatGoesLeavesNothingHeldAndJoinsAgainWhenBack)
{
    ASSERT_TRUE(device->axis(0, -32767));
    ASSERT_TRUE(device->button(0, true));
    ASSERT_EQ(pad_poll(), 0);
    ASSERT_EQ(held_controls().size(), 2u);
    ASSERT_TRUE(device->unplug());
    EXPECT_EQ(pad_poll(), 1);
    EXPECT_FALSE(pad_present());
    EXPECT_TRUE(held_controls().empty());
    /* Gone it stays: no second report, and the device cannot be found. */
    EXPECT_EQ(pad_poll(), 0);
    EXPECT_EQ(pad_install(), 0);
    /* Plugged in again, it is found, as a new pad with nothing held. */
    ASSERT_TRUE(device->plug());
    ASSERT_EQ(pad_install(), 1);
    EXPECT_EQ(pad_poll(), 0);
    EXPECT_TRUE(held_controls().empty());
    ASSERT_TRUE(device->button(1, true));
    EXPECT_EQ(pad_poll(), 0);
    EXPECT_EQ(held_controls(), std::vector<std::string>{"button1"});
}

TEST_F(Pad, APadWhoseServerEndsIsGoneToo)
{
    ASSERT_TRUE(device->axis(6, 32767));
    ASSERT_EQ(pad_poll(), 0);
    device.reset();
    EXPECT_EQ(pad_poll(), 1);
    EXPECT_TRUE(held_controls().empty());
}

TEST(PadAbsent, NoDeviceNoDriver)
{
    ASSERT_TRUE(start_game_display()) << "no X display for the game";
    files::temp_dir empty("no-pad");
    set_config_string("joystick", "joystick_device_0", (empty / "js0").c_str());
    EXPECT_EQ(pad_install(), 0);
    EXPECT_FALSE(pad_present());
    /* The library's joystick driver is not started at all. */
    EXPECT_EQ(joystick_driver, nullptr);
    EXPECT_EQ(pad_poll(), 0);
    EXPECT_FALSE(pad_held(button0));
    set_config_string("joystick", "joystick_device_0", nullptr);
}

TEST(PadControlNames, ReadAndWritten)
{
    struct name_case {
        const char *name;
        bool valid;
        pad_control control;
    };
    const name_case cases[] = {
        {"button0", true, {0, 0}}, {"button31", true, {31, 0}}, {"BUTTON7", true, {7, 0}},
        {"axis0-", true, {0, -1}}, {"axis14+", true, {14, 1}},  {"axis6+", true, {6, 1}},
        {"button32", false, {}},   {"axis15-", false, {}},      {"axis1", false, {}},
        {"button", false, {}},     {"button-1", false, {}},     {"button1x", false, {}},
        {"axis1+-", false, {}},    {"button123", false, {}},    {"", false, {}},
        {"stick0-", false, {}},
    };
    for (const name_case &c : cases) {
        SCOPED_TRACE(c.name);
        pad_control read{-5, -5};
        EXPECT_EQ(pad_control_from_name(c.name, &read), c.valid ? 1 : 0);
        if (!c.valid)
            continue;
        EXPECT_EQ(read.number, c.control.number);
        EXPECT_EQ(read.direction, c.control.direction);
        std::string lower(c.name);
        for (char &ch : lower)
            ch = static_cast<char>(tolower(ch));
        EXPECT_EQ(name_of(read), lower);
    }
}

} // namespace
