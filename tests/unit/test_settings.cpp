// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The settings file: where the game looks for it, what it makes of real
 * files read through the library (the keys by the library's own names, a
 * key bound twice, the pad's controls by their names, the repeat's
 * ranges), the library's allegro.cfg left in force around it, and the
 * [options] lines rewritten with every other line kept. The library runs
 * on the test program's X server, its keyboard installed, as in the game.
 */
#include <gtest/gtest.h>

#include <allegro.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game_display.h"
#include "global.h"
#include "input.h"
#include "program/settings.h"
#include "program/settings_options.h"
#include "temp_dir.h"

namespace
{

// settings_file_path takes a given path as it stands. Otherwise an absolute XDG_CONFIG_HOME gets
// quadfall/quadfall.cfg appended, and failing that an absolute HOME gets
// .config/quadfall/quadfall.cfg. An unset, empty or relative value is passed over, and with no
// usable value the result is empty, meaning there is no file.
TEST(SettingsFile, ThePlayersConfigurationFolderOrTheFileGiven)
{
    const struct {
        const char *what;
        std::string given;
        const char *xdg, *home;
        std::string path;
    } cases[] = {
        {"--config wins", "my.cfg", "/x", "/h", "my.cfg"},
        {"XDG_CONFIG_HOME", "", "/x/conf", "/h", "/x/conf/quadfall/quadfall.cfg"},
        {"unset: HOME's .config", "", nullptr, "/h", "/h/.config/quadfall/quadfall.cfg"},
        {"empty: HOME's .config", "", "", "/h", "/h/.config/quadfall/quadfall.cfg"},
        {"relative: HOME's .config", "", "conf", "/h", "/h/.config/quadfall/quadfall.cfg"},
        {"no HOME: none", "", nullptr, nullptr, ""},
        {"relative HOME: none", "", "conf", "h", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(settings_file_path(c.given, c.xdg, c.home), c.path);
    }
}

// with_options rewrites music and next_shape only in sections named options, in any case, each at
// the first line with that name, also matched in any case. It keeps the line's indent, the name's
// spelling, any trailing comment and the line ending. A name not found goes after the section's
// last setting, before any blank line. With no such section, one is added after a blank line, in
// the file's own line endings. A last line with no newline gains one.
TEST(SettingsFile, OptionsAreWrittenWhereTheGameReadsThemAndEveryOtherLineIsKept)
{
    const struct {
        const char *what;
        std::string before;
        bool next_shape, music;
        std::string after;
    } cases[] = {
        {"no file", "", true, false, "[options]\nnext_shape = on\nmusic = off\n"},
        {"no section: added after a blank line", "# mine\n[keys]\nleft = a\n", false, true,
         "# mine\n[keys]\nleft = a\n\n[options]\nnext_shape = off\nmusic = on\n"},
        {"values replaced in place, comments kept",
         "[options]\n# shown?\n  MUSIC=on   \nnext_shape = maybe\n[repeat]\nmenu_delay = 3\n", true,
         false, "[options]\n# shown?\n  MUSIC = off\nnext_shape = on\n[repeat]\nmenu_delay = 3\n"},
        {"a missing one goes after the section's last setting",
         "[options]\nmusic = on\n\n[keys]\nleft = a\n", false, false,
         "[options]\nmusic = off\nnext_shape = off\n\n[keys]\nleft = a\n"},
        {"only the first of a name, which the library reads",
         "[Options]\nmusic = on\n[options]\nmusic = on\nnext_shape = off\n", true, false,
         "[Options]\nmusic = off\n[options]\nmusic = on\nnext_shape = on\n"},
        {"a name of another section is not touched", "[keys]\nmusic = on\n", true, true,
         "[keys]\nmusic = on\n\n[options]\nnext_shape = on\nmusic = on\n"},
        {"line endings and a missing last newline", "[options]\r\nmusic = on\r\n# end", true, false,
         "[options]\r\nmusic = off\r\nnext_shape = on\r\n# end\n"},
        {"a comment after a value stays after the new value", "[options]\nmusic = on   # loud\n",
         true, false, "[options]\nmusic = off   # loud\nnext_shape = on\n"},
        {"a file of Windows line endings gets its section added with them",
         "[keys]\r\nleft = a\r\n", false, true,
         "[keys]\r\nleft = a\r\n\r\n[options]\r\nnext_shape = off\r\nmusic = on\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(with_options(c.before, c.next_shape, c.music), c.after);
    }
}

/* Loads a settings file written for the test and tells what it said on
 * standard error. Every setting goes back to its default afterwards. */
class LoadedSettings : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Without the game display started the settings cannot be loaded, so the test stops here.
        ASSERT_TRUE(start_game_display()) << "no X display for the game";
    }
    // Puts every setting back to its default for the next test. The values 9, 11, 10 and 11 are
    // the repeat defaults named in the repeat test's messages, and loading an empty path returns
    // per-load state such as the scaling to automatic.
    void TearDown() override
    {
        reset_action_keys();
        sideways_delay = 9;
        sideways_interval = 11;
        menu_delay = 10;
        menu_interval = 11;
        next_shape_flag = 1;
        music_flag = 1;
        load_settings("", false);
    }

    // Writes text as quadfall.cfg in the test's folder, loads it, and returns everything the load
    // printed on standard error. An empty string means the file raised no complaint.
    std::string load(const std::string &text)
    {
        dir_.write("quadfall.cfg", text);
        ::testing::internal::CaptureStderr();
        load_settings(dir_ / "quadfall.cfg", false);
        return ::testing::internal::GetCapturedStderr();
    }

    // The same path that load writes, used to build expected messages, which start with it.
    std::string path() const
    {
        return dir_ / "quadfall.cfg";
    }

    files::temp_dir dir_{"settings"};
};

// Names match in any case, and some have a second spelling (Return and ENTER, esc). An unknown
// name, a raw KEYnn form or an empty name gives 0. In the file, a key named twice for one action,
// or one key used for actions of different screens, is accepted without a word, and an action not
// listed keeps its defaults.
TEST_F(LoadedSettings, KeysAreTheLibrarysNamesInAnyCase)
{
    EXPECT_EQ(key_by_name("Up"), KEY_UP);
    EXPECT_EQ(key_by_name("UP"), KEY_UP);
    EXPECT_EQ(key_by_name("J"), KEY_J);
    EXPECT_EQ(key_by_name("space"), KEY_SPACE);
    EXPECT_EQ(key_by_name("KP_Enter"), KEY_ENTER_PAD);
    EXPECT_EQ(key_by_name("Return"), KEY_ENTER);
    EXPECT_EQ(key_by_name("ENTER"), KEY_ENTER);
    EXPECT_EQ(key_by_name("esc"), KEY_ESC);
    EXPECT_EQ(key_by_name("PGUP"), KEY_PGUP);
    EXPECT_EQ(key_by_name("DEL"), KEY_DEL);
    EXPECT_EQ(key_by_name("KEY60"), 0);
    EXPECT_EQ(key_by_name("Jay"), 0);
    EXPECT_EQ(key_by_name(""), 0);
    EXPECT_EQ(key_names({KEY_LEFT, KEY_J}),
              std::string(scancode_to_name(KEY_LEFT)) + " " + scancode_to_name(KEY_J));

    const std::string said =
        load("[keys]\nturn_clockwise = J UP\nleft = a\n  RIGHT=d d\ndrop = s\nmenu_down = s\n");
    EXPECT_EQ(said, "");
    EXPECT_EQ(action_keys(action_turn_clockwise), (std::vector<int>{KEY_J, KEY_UP}));
    EXPECT_EQ(action_keys(action_left), std::vector<int>{KEY_A});
    EXPECT_EQ(action_keys(action_right), std::vector<int>{KEY_D})
        << "a key named twice counts once";
    /* One key for two actions of different screens: both have it. */
    EXPECT_EQ(action_keys(action_drop), std::vector<int>{KEY_S});
    EXPECT_EQ(action_keys(action_menu_down), std::vector<int>{KEY_S});
    EXPECT_EQ(action_keys(action_turn_anticlockwise),
              default_action_keys(action_turn_anticlockwise));
}

TEST_F(LoadedSettings, AKeyOfTwoActionsOfOneScreenLeavesBothOnTheirDefaults)
{
    /* left takes turn_clockwise's j: left goes back to Left, which right
     * has taken: right goes back too. */
    const std::string said = load("[keys]\nleft = j\nright = Left\nyes = Return\n");
    const std::string file = path();
    // Each clash is reported at the line that caused it. The message names both actions, tells
    // where each binding came from (a line or the default), and lists both sets of default keys
    // separated by "; ".
    EXPECT_EQ(said, "quadfall: " + file +
                        ":2: key j is bound to both left (line 2) and "
                        "turn_clockwise (its default), read on the same screen; both keep their "
                        "defaults (Left KP_Left; j)\n"
                        "quadfall: " +
                        file +
                        ":3: key Left is bound to both left (its default) and "
                        "right (line 3), read on the same screen; both keep their defaults (Left "
                        "KP_Left; Right KP_Right)\n");
    // Because both clashes sent their actions back, every action except yes ends on its defaults,
    // right's line included.
    for (int a = 0; a < action_count; a++) {
        if (a != action_yes) {
            EXPECT_EQ(action_keys(a), default_action_keys(a)) << action_name(a);
        }
    }
    EXPECT_EQ(action_keys(action_yes), std::vector<int>{KEY_ENTER})
        << "the quit prompt is a screen of its own";
}

// Controls are named buttonN for 0 to 31 and axisN- or axisN+ for 0 to 14, in any case. A bad or
// empty value, a clash on one screen, or an unknown action is reported at its line and leaves the
// defaults in place. Comparing by names keeps the check apart from how a control is stored.
TEST_F(LoadedSettings, PadControlsAreBoundByTheirNamesAndCheckedAsKeysAre)
{
    const std::string file = path();
    const struct {
        const char *what;
        const char *lines;
        int action;
        std::vector<pad_control> controls;
        std::string said; /* after "quadfall: FILE:" */
    } cases[] = {
        {"buttons and axis directions",
         "turn_clockwise = button2 BUTTON3\nleft = axis3-\n",
         action_turn_clockwise,
         {{2, 0}, {3, 0}},
         ""},
        {"an action of another screen may share a control (Back leaves menus)",
         "turn_clockwise = button6\n",
         action_turn_clockwise,
         {{6, 0}},
         ""},
        {"a control named twice counts once", "drop = axis7+ axis7+\n", action_drop, {{7, 1}}, ""},
        {"no such control", "drop = axis7\n", action_drop, default_action_pad(action_drop),
         "2: drop: no pad control is named 'axis7' (button0 .. button31, axis0- .. axis14+); "
         "drop keeps its default (axis1+ axis7+)\n"},
        {"none given", "yes =\n", action_yes, default_action_pad(action_yes),
         "2: yes: no pad control given; yes keeps its default (button0)\n"},
        {"a control of two actions of one screen", "drop = button0\n", action_drop,
         default_action_pad(action_drop),
         "2: pad control button0 is bound to both drop (line 2) and turn_clockwise (its "
         "default), read on the same screen; both keep their defaults (axis1+ axis7+; "
         "button0)\n"},
        {"no such action", "jump = button4\n", action_left, default_action_pad(action_left),
         "2: no setting 'jump' in [pad]; the line is ignored\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from the defaults, whatever the previous case bound.
        reset_action_keys();
        const std::string said = load(std::string("[pad]\n") + c.lines);
        // An empty expectation means nothing at all was printed; otherwise the message carries the
        // program name and the file path before the line number.
        EXPECT_EQ(said, *c.said.c_str() ? "quadfall: " + file + ":" + c.said : "");
        EXPECT_EQ(pad_control_names(action_pad(c.action)), pad_control_names(c.controls));
    }
    /* The keys are not touched by [pad], nor the pad by [keys]. */
    reset_action_keys();
    // A [pad] line leaves that action's keys alone, and a [keys] line leaves its pad controls
    // alone.
    EXPECT_EQ(load("[pad]\nleft = button5\n[keys]\nright = d\n"), "");
    EXPECT_EQ(action_keys(action_left), default_action_keys(action_left));
    EXPECT_EQ(pad_control_names(action_pad(action_right)),
              pad_control_names(default_action_pad(action_right)));
}

TEST_F(LoadedSettings, RepeatValuesInTheirRangesAndNoOthers)
{
    const struct {
        const char *line;
        int *value;
        int wanted;
        const char *problem; /* "" for none */
    } cases[] = {
        {"sideways_delay = 0", &sideways_delay, 0, ""},
        {"sideways_delay = 1000", &sideways_delay, 1000, ""},
        {"sideways_delay = 1001", &sideways_delay, 9,
         "sideways_delay: '1001' is not a whole number from 0 to 1000; using the default 9"},
        {"sideways_interval = 0", &sideways_interval, 11,
         "sideways_interval: '0' is not a whole number from 1 to 6000; using the default 11"},
        {"sideways_interval = 6000", &sideways_interval, 6000, ""},
        {"menu_delay = -1", &menu_delay, 10,
         "menu_delay: '-1' is not a whole number from 0 to 1000; using the default 10"},
        {"menu_delay = 5x", &menu_delay, 10,
         "menu_delay: '5x' is not a whole number from 0 to 1000; using the default 10"},
        {"menu_interval =", &menu_interval, 11,
         "menu_interval: '' is not a whole number from 1 to 6000; using the default 11"},
        {"MENU_INTERVAL = 3", &menu_interval, 3, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // Every value is set to its default first, so a rejected line shows up as the default.
        sideways_delay = 9;
        sideways_interval = 11;
        menu_delay = 10;
        menu_interval = 11;
        const std::string said = load(std::string("[repeat]\n") + c.line + "\n");
        EXPECT_EQ(*c.value, c.wanted);
        EXPECT_EQ(said, *c.problem ? "quadfall: " + path() + ":2: " + c.problem + "\n" : "");
    }
}

/* [display] scaling names the way of scaling, in any case; anything else
 * is said and leaves auto, as does a file without it. */
TEST_F(LoadedSettings, DisplayScalingNamesTheWayOfScaling)
{
    // A second scaling line is reported and ignored, so the first value holds. Outside [display],
    // scaling is an unknown setting. A trailing # comment is not part of the value.
    const struct {
        const char *text;
        scaling_mode wanted;
        const char *problem; /* "" for none */
    } cases[] = {
        {"[display]\nscaling = fill\n", scaling_mode::fill, ""},
        {"[display]\nscaling = whole\n", scaling_mode::whole, ""},
        {"[display]\nscaling = auto\n", scaling_mode::automatic, ""},
        {"[Display]\nSCALING = Fill # sharp, please\n", scaling_mode::fill, ""},
        {"[display]\nscaling = stretch\n", scaling_mode::automatic,
         ":2: scaling: 'stretch' is none of auto, whole and fill; using the default auto"},
        {"[display]\nscaling =\n", scaling_mode::automatic,
         ":2: scaling: '' is none of auto, whole and fill; using the default auto"},
        {"[display]\nscale = 2\n", scaling_mode::automatic,
         ":2: no setting 'scale' in [display]; the line is ignored"},
        {"[display]\nscaling = whole\nscaling = fill\n", scaling_mode::whole,
         ":3: 'scaling' is set again (first at line 2); the line is ignored"},
        {"[options]\nscaling = fill\n", scaling_mode::automatic,
         ":2: no setting 'scaling' in [options]; the line is ignored"},
        {"[options]\nmusic = off\n", scaling_mode::automatic, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string said = load(c.text);
        EXPECT_EQ(settings_scaling(), c.wanted);
        EXPECT_EQ(said, *c.problem ? "quadfall: " + path() + c.problem + "\n" : "");
    }
    /* The next file, or none, starts from auto again. */
    load("[display]\nscaling = fill\n");
    // Loading with no file right after one that set fill shows the mode is not carried from one
    // load to the next.
    load_settings("", false);
    EXPECT_EQ(settings_scaling(), scaling_mode::automatic);
}

// Reads the whole file in binary, so line endings arrive unchanged; a missing file gives an empty
// string.
std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(LoadedSettings, OptionsAreWrittenIntoTheFileOrItsNewFolder)
{
    /* The player's configuration folder is made where it is missing. */
    const std::string fresh = dir_ / "config/quadfall/quadfall.cfg";
    // None of the folders in this path exist yet. Saving must create them and write a file holding
    // only [options], with next_shape at its default of on.
    load_settings(fresh, true);
    music_flag = 0;
    ::testing::internal::CaptureStderr();
    remember_options();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(file_text(fresh), "[options]\nnext_shape = on\nmusic = off\n");

    /* A link to the file stays a link, and the file it leads to is
     * written; no temporary file is left beside it. */
    const std::string link = dir_ / "link.cfg";
    // The link points at the file just written. Loading through it and saving must change that
    // file, while the link itself stays a link.
    ASSERT_EQ(symlink(fresh.c_str(), link.c_str()), 0);
    load_settings(link, false);
    next_shape_flag = 0;
    remember_options();
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(file_text(fresh), "[options]\nnext_shape = off\nmusic = off\n");
    // Any entry other than quadfall.cfg adds 100, so the count is 1 only when the folder holds
    // that file alone.
    int entries = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir_ / "config/quadfall"))
        entries += e.path().filename() == "quadfall.cfg" ? 1 : 100;
    EXPECT_EQ(entries, 1) << "a temporary file was left";
}

TEST_F(LoadedSettings, AFileThatCannotBeWrittenIsSaidOnceAndTheGameGoesOn)
{
    // A folder stands where the file should be. Loading reports it once, and of the two saves only
    // the first reports that the file cannot be written, giving the system's error text.
    const std::string folder = dir_ / "folder.cfg";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ::testing::internal::CaptureStderr();
    load_settings(folder, false);
    remember_options();
    remember_options();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "quadfall: " + folder +
                  ": is a folder, not a settings file; playing with the "
                  "default settings\n"
                  "quadfall: the settings file " +
                  folder +
                  " cannot be written (Is a directory); "
                  "the options are not remembered\n");

    /* With no HOME there is no file to write: said once too. */
    ::testing::internal::CaptureStderr();
    // With an empty path and true, the expected message is the one for an unset HOME, printed once
    // across two saves.
    load_settings("", true);
    remember_options();
    remember_options();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "quadfall: no folder for the settings file (HOME is not set); the options are not "
              "remembered\n");
}

/* The example file says nothing as it comes; with the first line of each
 * setting it shows taken out of its comment, it gives every default. */
TEST_F(LoadedSettings, TheExampleFileShowsTheDefaults)
{
    // The example file is read from packaging/ under QUADFALL_SOURCE_DIR and must not be empty.
    const std::string example = file_text(QUADFALL_SOURCE_DIR "/packaging/quadfall.cfg");
    ASSERT_NE(example, "");
    EXPECT_EQ(load(example), "");

    std::istringstream in(example);
    std::string text, line, section;
    std::set<std::string> shown; /* section/name */
    // Uncomments a line only when it reads "# name = value" with a one-word name, since the first
    // space after "# " must be the one before " = ". Only the first such line for that name in its
    // section is uncommented, so "# left = a" becomes "left = a", while prose containing an equals
    // sign stays a comment.
    while (std::getline(in, line)) {
        const size_t equals = line.find(" = ");
        if (line.rfind("[", 0) == 0)
            section = line;
        if (line.rfind("# ", 0) == 0 && equals != std::string::npos &&
            line.find(' ', 2) == equals &&
            shown.insert(section + line.substr(2, equals - 2)).second)
            line = line.substr(2);
        text += line + "\n";
    }
    // The file must show one keys setting and one pad setting per action, the four repeat values,
    // the two options and the display scaling.
    EXPECT_EQ(shown.size(), static_cast<size_t>(2 * action_count + 4 + 2 + 1)) << "settings shown";
    // -1 lies outside every allowed range, so the checks below pass only if the uncommented lines
    // set each value.
    sideways_delay = sideways_interval = menu_delay = menu_interval = -1;
    next_shape_flag = music_flag = -1;
    EXPECT_EQ(load(text), "");
    for (int a = 0; a < action_count; a++) {
        EXPECT_EQ(action_keys(a), default_action_keys(a)) << action_name(a);
        EXPECT_EQ(pad_control_names(action_pad(a)), pad_control_names(default_action_pad(a)))
            << action_name(a);
    }
    EXPECT_EQ(sideways_delay, 9);
    EXPECT_EQ(sideways_interval, 11);
    EXPECT_EQ(menu_delay, 10);
    EXPECT_EQ(menu_interval, 11);
    EXPECT_EQ(next_shape_flag, 1);
    EXPECT_EQ(music_flag, 1);
    EXPECT_EQ(settings_scaling(), scaling_mode::automatic);
}

/* The library's own set-up stays its current configuration: what it holds
 * is still read after the game's file, and a section of it with the name of
 * one of the game's binds no key. */
TEST_F(LoadedSettings, TheLibrarysOwnSetUpStaysInForce)
{
    // A library configuration of the test's own, whose [keys] section names left; it is made
    // current after saving the library's configuration state, which is restored at the end.
    files::temp_dir library{"allegro-cfg"};
    library.write("allegro.cfg", "[sound]\nquadfall_probe = 7\n[keys]\nleft = w\n");
    push_config_state();
    set_config_file((library / "allegro.cfg").c_str());

    // Loading the game's file must leave the library's configuration in place: its probe value is
    // still read, and the game's music option does not appear in it. The library's left = w binds
    // nothing, while the game's own right = d does.
    const std::string said = load("[keys]\nright = d\n[options]\nmusic = off\n");
    EXPECT_EQ(said, "");
    EXPECT_EQ(get_config_int("sound", "quadfall_probe", 0), 7);
    EXPECT_EQ(get_config_string("options", "music", nullptr), nullptr);
    EXPECT_EQ(action_keys(action_right), std::vector<int>{KEY_D});
    EXPECT_EQ(action_keys(action_left), default_action_keys(action_left));
    EXPECT_EQ(music_flag, 0);

    // Restores the library configuration saved by push_config_state, so later tests see the
    // earlier one.
    pop_config_state();
}

} // namespace

namespace
{

/* A settings file is a few lines: one over 1 MB is said once, read for
 * nothing, and never rewritten, however often the options change. */
TEST_F(LoadedSettings, AFileOverAMegabyteIsSaidOnceAndLeftAlone)
{
    // A few real lines followed by 1 MiB of '#', just over the limit; the left = a line must not
    // take effect.
    const std::string big = "[keys]\nleft = a\n" + std::string(1024 * 1024, '#') + "\n";
    const std::string said = load(big);
    EXPECT_EQ(said, "quadfall: " + path() +
                        ": is larger than 1 MB, too large for a settings file; playing with the "
                        "default settings, and the options are not remembered\n");
    EXPECT_EQ(action_keys(action_left), default_action_keys(action_left));
    ::testing::internal::CaptureStderr();
    // Four saves, with next_shape changing each time. None may print anything, and the file must
    // stay byte for byte as it was written.
    for (int i = 0; i < 4; i++) {
        next_shape_flag = i % 2;
        remember_options();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(file_text(path()), big) << "the file was rewritten";
}

} // namespace
