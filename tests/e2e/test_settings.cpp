// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The player's settings file through the real game: files good and bad,
 * each wrong line said once on standard error while the game plays on with
 * that setting's default; keys of the player's own that play a whole game
 * cycle while the old keys do nothing; and the key repeat, a held key
 * moving the shape and the menu pointer as far as its settings say.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "cycle.h"
#include "harness.h"
#include "menu_pictures.h"
#include "screen_checks.h"

using namespace e2e;

namespace
{

/* A folder standing for the player's configuration folder
 * (XDG_CONFIG_HOME), with the game's settings file in it. */
class config_folder
{
  public:
    config_folder()
    {
        mkdir((dir_ / "quadfall").c_str(), 0755);
    }
    std::string file() const
    {
        return dir_ / "quadfall/quadfall.cfg";
    }
    void write(const std::string &text) const
    {
        dir_.write("quadfall/quadfall.cfg", text);
    }
    std::string read() const
    {
        std::ifstream in(file(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    /* A game that takes this folder for the player's. */
    game::options game_options() const
    {
        game::options o;
        o.env.push_back("XDG_CONFIG_HOME=" + dir_.path());
        return o;
    }

  private:
    files::temp_dir dir_{"config"};
};

/* ---- files good and bad ---- */

struct file_case {
    const char *name;
    enum { text, folder, unreadable, missing, given } kind;
    const char *content;
    /* What follows "quadfall: FILE" on the one line said, or nullptr for
     * nothing on standard error. */
    const char *problem;
    /* The key that moves the menu pointer down afterwards. */
    unsigned long down_key;
};

std::ostream &operator<<(std::ostream &out, const file_case &c)
{
    return out << c.name;
}

const file_case file_cases[] = {
    {"Good", file_case::text, "# keys of my own\n[keys]\nmenu_down = s\n\n[options]\nmusic = off\n",
     nullptr, XK_s},
    {"GivenWithConfig", file_case::given, "[keys]\nmenu_down = s\n", nullptr, XK_s},
    {"Empty", file_case::text, "", nullptr, XK_Down},
    {"Missing", file_case::missing, nullptr, nullptr, XK_Down},
    {"CommentAfterAValue", file_case::text, "[keys]\nmenu_down = s   # mine\n", nullptr, XK_s},
    {"NotASetting", file_case::text, "[keys]\nmenu_down s\n",
     ":2: 'menu_down s' is neither a [section] nor a setting (name = value); the line is ignored",
     XK_Down},
    {"UnknownSection", file_case::text, "[keyz]\nmenu_down = s\n",
     ":1: no section [keyz] in quadfall's settings; the lines under it are ignored", XK_Down},
    {"UnknownName", file_case::text, "[keys]\nmenu_downward = s\n",
     ":2: no setting 'menu_downward' in [keys]; the line is ignored", XK_Down},
    {"UnknownKeyName", file_case::text, "# mine\n[keys]\nmenu_down = s Sideways\n",
     ":3: menu_down: no key is named 'Sideways' (keys are named as the library names them: Left, "
     "Up, j, space, Return, KP_Enter, ...); menu_down keeps its default (Down KP_Down)",
     XK_Down},
    {"KeyBoundTwice", file_case::text, "[keys]\nmenu_down = Return\n",
     ":2: key Return is bound to both menu_down (line 2) and choose (its default), read on the "
     "same screen; both keep their defaults (Down KP_Down; Return KP_Enter)",
     XK_Down},
    {"SetTwice", file_case::text, "[keys]\nmenu_down = s\nmenu_down = w\n",
     ":3: 'menu_down' is set again (first at line 2); the line is ignored", XK_s},
    {"BadRepeat", file_case::text, "[repeat]\nmenu_delay = soon\n",
     ":2: menu_delay: 'soon' is not a whole number from 0 to 1000; using the default 10", XK_Down},
    {"BadOption", file_case::text, "[options]\nmusic = loud\n",
     ":2: music: 'loud' is neither on nor off; using the default on", XK_Down},
    {"Folder", file_case::folder, nullptr,
     ": is a folder, not a settings file; playing with the default settings", XK_Down},
    {"Unreadable", file_case::unreadable, "[keys]\nmenu_down = s\n",
     ": cannot be read (Permission denied); playing with the default settings", XK_Down},
};

class SettingsFile : public ::testing::TestWithParam<file_case>
{
};

} // namespace

/* The game starts, says the one line due (or nothing), and its menu takes
 * the key the file leaves for moving the pointer down. */
TEST_P(SettingsFile, SaysEachProblemOnOneLineAndPlaysOn)
{
    const file_case &c = GetParam();
    config_folder config;
    game::options o = config.game_options();
    std::string named = config.file();
    switch (c.kind) {
    case file_case::text:
        config.write(c.content);
        break;
    case file_case::given: {
        /* The usual file says otherwise: only the one given is read. */
        config.write("[keys]\nmenu_down = x\n");
        named = config.file() + ".mine";
        std::ofstream(named, std::ios::binary) << c.content;
        o.args = {"--config", named};
        break;
    }
    case file_case::folder:
        ASSERT_EQ(mkdir(config.file().c_str(), 0755), 0);
        break;
    case file_case::unreadable:
        config.write(c.content);
        ASSERT_EQ(chmod(config.file().c_str(), 0), 0);
        /* Root reads any file; without these two capabilities it reads
         * as its permissions say. */
        if (geteuid() == 0)
            o.command_prefix = {"setpriv", "--bounding-set=-dac_override,-dac_read_search"};
        break;
    case file_case::missing:
        break;
    }
    game g(o);
    ASSERT_TRUE(wait_for_title_menu()) << "no title menu; stderr: " << g.stderr_text();
    ASSERT_TRUE(wait_until([] { return main_menu_at(0); }, 10000));
    EXPECT_EQ(g.stderr_text(), c.problem ? "quadfall: " + named + c.problem + "\n" : "");
    EXPECT_TRUE(tap_until(c.down_key, [] { return main_menu_at(1); }))
        << "the pointer did not move down";
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsFile, ::testing::ValuesIn(file_cases),
                         [](const auto &test) { return std::string(test.param.name); });

namespace
{

/* The cells that show a block and the box round them. */
struct cells_box {
    int count = 0;
    int left = 99, right = -1, top = 99, bottom = -1;
    int width() const
    {
        return right - left + 1;
    }
    int height() const
    {
        return bottom - top + 1;
    }
};

/* The blocks on the screen but those of `stack`. */
cells_box blocks_now(const cell_set &stack = {})
{
    cells_box b;
    for (const cell &c : without(occupied_cells_now(), stack)) {
        b.count++;
        b.left = std::min(b.left, c.col);
        b.right = std::max(b.right, c.col);
        b.top = std::min(b.top, c.row);
        b.bottom = std::max(b.bottom, c.row);
    }
    return b;
}

/* Waits for a whole shape, nothing but `stack` beside it, in the upper
 * rows of the playfield. */
bool wait_for_shape(cells_box &shape, const cell_set &stack = {})
{
    return wait_until(
        [&] {
            shape = blocks_now(stack);
            return shape.count == 4 && shape.top <= 6;
        },
        10000);
}

/* Nothing changes on the menu or the play screen for half a second after
 * the key: the game took it for no action. */
void expect_ignored(unsigned long keysym, const std::function<bool()> &unchanged, const char *what)
{
    tap(keysym, 120);
    sleep_ms(500);
    EXPECT_TRUE(unchanged()) << what;
}

} // namespace

/* Keys of the player's own through a whole cycle: the menu, a game that
 * moves and turns its shape, the quit prompt answered both ways, and EXIT.
 * The game's own keys for those actions do nothing; s is both the menu's
 * down and the game's drop, which are read on different screens. */
TEST(Settings, ReboundKeysPlayAWholeCycle)
{
    config_folder config;
    config.write("# WASD, Up turns\n[keys]\nmenu_up = w\nmenu_down = s\nchoose = space\n"
                 "back = BackSpace\nleft = a\nright = d\ndrop = s\nturn_clockwise = Up\n"
                 "turn_anticlockwise = e\nquit_prompt = q\nyes = Return\nno = BackSpace\n");
    game g(config.game_options());
    ASSERT_TRUE(wait_for_title_menu()) << "no title menu; stderr: " << g.stderr_text();
    ASSERT_TRUE(wait_until([] { return main_menu_at(0); }, 10000));
    EXPECT_EQ(g.stderr_text(), "");

    /* The menu. */
    expect_ignored(
        XK_Down, [] { return main_menu_at(0); }, "Down moved the pointer");
    ASSERT_TRUE(tap_until(XK_s, [] { return main_menu_at(1); })) << "s did not move down";
    ASSERT_TRUE(tap_until(XK_w, [] { return main_menu_at(0); })) << "w did not move up";
    expect_ignored(
        XK_Return, [] { return main_menu_at(0); }, "Return chose START");
    ASSERT_TRUE(tap_until(XK_space, [] { return !main_menu_shown(menu_box()); }))
        << "space did not choose START";
    ASSERT_TRUE(wait_for_play_screen());

    /* A shape that can turn: squares are dropped with s, and stay below. */
    cell_set stack;
    cells_box shape;
    ASSERT_TRUE(wait_for_shape(shape)) << "no shape at the top";
    for (int tries = 0; shape.width() == 2 && shape.height() == 2 && tries < 6; tries++) {
        const int blocks = blocks_now().count;
        key_down(XK_s);
        const bool next = wait_until([&] { return blocks_now().count >= blocks + 4; }, 10000);
        key_up(XK_s);
        ASSERT_TRUE(next) << "s did not drop the square";
        sleep_ms(300);
        /* The square has landed at the bottom: every block in the lower
         * rows belongs to the stack. */
        for (const cell &c : occupied_cells_now())
            if (c.row >= 12)
                stack.insert(c);
        ASSERT_TRUE(wait_for_shape(shape, stack)) << "no new shape at the top";
    }
    ASSERT_FALSE(shape.width() == 2 && shape.height() == 2) << "only squares came";
    const auto falling = [&stack] { return blocks_now(stack); };

    /* a and d move it, Left does not; Up turns it, J does not. */
    const struct {
        unsigned long key;
        const char *name;
        int dx;
    } moves[] = {{XK_a, "a", -1}, {XK_d, "d", 1}};
    for (const auto &m : moves) {
        SCOPED_TRACE(m.name);
        const cells_box before = falling();
        tap(m.key, 100);
        EXPECT_TRUE(wait_until(
            [&] {
                const cells_box now = falling();
                return now.count == 4 && (now.left - before.left) * m.dx >= 1;
            },
            3000));
        sleep_ms(100);
    }
    const cells_box before_left = falling();
    tap(XK_Left, 150);
    sleep_ms(400);
    EXPECT_EQ(falling().left, before_left.left) << "Left moved the shape";

    const cells_box before_turn = falling();
    tap(XK_j, 150);
    sleep_ms(400);
    EXPECT_EQ(falling().width(), before_turn.width()) << "J turned the shape";
    ASSERT_TRUE(tap_until(XK_Up, [&] {
        const cells_box now = falling();
        return now.count == 4 && now.width() == before_turn.height() &&
               now.height() == before_turn.width();
    })) << "Up did not turn the shape";
    save_screenshot("settings_turned_with_up");

    /* The quit prompt: q opens it, Escape does not; BackSpace says no,
     * y does not answer; Return says yes. */
    expect_ignored(
        XK_Escape, [] { return !quit_prompt_up(); }, "Escape opened the prompt");
    ASSERT_TRUE(tap_until(XK_q, quit_prompt_up)) << "q did not open the prompt";
    sleep_ms(100);
    expect_ignored(XK_y, quit_prompt_up, "y answered the prompt");
    ASSERT_TRUE(tap_until(XK_BackSpace, [] { return !quit_prompt_up(); }))
        << "BackSpace did not answer no";
    ASSERT_TRUE(tap_until(XK_q, quit_prompt_up)) << "q did not open the prompt again";
    sleep_ms(100);
    ASSERT_TRUE(tap_until(XK_Return, [] { return !quit_prompt_up(); }))
        << "Return did not answer yes";
    ASSERT_TRUE(wait_for_title_menu()) << "no title menu after yes";

    /* EXIT: w from START wraps round to it, space chooses it. */
    ASSERT_TRUE(wait_until([] { return main_menu_at(0); }, 10000));
    ASSERT_TRUE(tap_until(XK_w, [] { return main_menu_at(5); }));
    tap(XK_space, 150);
    ASSERT_TRUE(g.wait_exit(20000)) << "EXIT did not end the game";
    EXPECT_TRUE(WIFEXITED(g.exit_status()) && WEXITSTATUS(g.exit_status()) == 0)
        << "status " << g.exit_status();
    EXPECT_EQ(g.stderr_text(), "");
}

namespace
{

struct repeat_case {
    const char *name;
    const char *settings;
    int fewest, most; /* columns moved by the hold */
};

std::ostream &operator<<(std::ostream &out, const repeat_case &c)
{
    return out << c.name;
}

/* A hold of Left long enough for the game's own repeat to carry the shape
 * from where it starts (its leftmost block in column 5 or more) to the
 * wall, and far too short for 1000 passes or 6000 ticks of 10 ms. */
constexpr int hold_ms = 1500;

const repeat_case repeat_cases[] = {
    {"Defaults", "", 4, 13},
    {"NoRepeatBefore1000Passes", "[repeat]\nsideways_delay = 1000\n", 1, 1},
    {"NoRepeatBeforeAMinute", "[repeat]\nsideways_delay = 0\nsideways_interval = 6000\n", 1, 1},
};

class SidewaysRepeat : public ::testing::TestWithParam<repeat_case>
{
};

} // namespace

TEST_P(SidewaysRepeat, AHeldKeyMovesTheShapeAsFarAsTheSettingsSay)
{
    const repeat_case &c = GetParam();
    config_folder config;
    config.write(c.settings);
    game g(config.game_options());
    ASSERT_TRUE(wait_for_title_menu()) << "no title menu; stderr: " << g.stderr_text();
    ASSERT_TRUE(start_from_title());
    cells_box start;
    ASSERT_TRUE(wait_for_shape(start)) << "no shape at the top";
    ASSERT_GE(start.left, 4);

    key_down(XK_Left);
    sleep_ms(hold_ms);
    key_up(XK_Left);
    sleep_ms(200);
    const cells_box after = blocks_now();
    ASSERT_EQ(after.count, 4) << "the shape is not whole in the upper half";
    const int moved = start.left - after.left;
    EXPECT_GE(moved, c.fewest);
    EXPECT_LE(moved, c.most);
    EXPECT_EQ(g.stderr_text(), "");
}

INSTANTIATE_TEST_SUITE_P(Settings, SidewaysRepeat, ::testing::ValuesIn(repeat_cases),
                         [](const auto &test) { return std::string(test.param.name); });

/* The menu pointer's repeat: with no repeat before 1000 frames, a long
 * hold of Down moves it one entry only. */
TEST(Settings, MenuDelayHoldsThePointerBack)
{
    config_folder config;
    config.write("[repeat]\nmenu_delay = 1000\n");
    game g(config.game_options());
    ASSERT_TRUE(wait_for_title_menu()) << "no title menu; stderr: " << g.stderr_text();
    ASSERT_TRUE(wait_until([] { return main_menu_at(0); }, 10000));
    key_down(XK_Down);
    const bool moved = wait_until([] { return main_menu_at(1); }, 3000);
    sleep_ms(hold_ms);
    key_up(XK_Down);
    ASSERT_TRUE(moved) << "Down did not move the pointer";
    sleep_ms(200);
    EXPECT_TRUE(main_menu_at(1)) << "the pointer went on past OPTIONS";
}

namespace
{

/* ---- a settings path that names no plain file ---- */

struct odd_path_case {
    const char *name;
    /* Makes the thing at `path`, in a folder of the test's own. */
    void (*make)(const std::string &folder, const std::string &path);
    const char *read_said;  /* after "quadfall: PATH: " */
    const char *write_said; /* in the brackets of "cannot be written (...)" */
};

std::ostream &operator<<(std::ostream &out, const odd_path_case &c)
{
    return out << c.name;
}

void make_device(const std::string &path)
{
    /* A node of the null device of the test's own, never the system's. */
    ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << path;
}

const odd_path_case odd_paths[] = {
    {"Fifo",
     [](const std::string &, const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); },
     "is not a file, not a settings file; playing with the default settings", "it is a FIFO"},
    {"CharacterDevice", [](const std::string &, const std::string &p) { make_device(p); },
     "is not a file, not a settings file; playing with the default settings", "it is a device"},
    {"LinkToADevice",
     [](const std::string &f, const std::string &p) {
         make_device(f + "/null");
         ASSERT_EQ(symlink("null", p.c_str()), 0);
     },
     "is not a file, not a settings file; playing with the default settings", "it is a device"},
    {"LinksInALoop",
     [](const std::string &f, const std::string &p) {
         ASSERT_EQ(symlink("other.cfg", p.c_str()), 0);
         ASSERT_EQ(symlink(p.c_str(), (f + "/other.cfg").c_str()), 0);
     },
     "cannot be read (Too many levels of symbolic links); playing with the default settings",
     "Too many levels of symbolic links"},
};

/* What a path names, for comparing before and after. */
std::string what_is_at(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return "nothing";
    char to[4096];
    const ssize_t n = readlink(path.c_str(), to, sizeof to);
    return std::to_string(st.st_mode) + " " + std::to_string(st.st_rdev) + " " +
           std::to_string(st.st_ino) +
           (n > 0 ? " -> " + std::string(to, static_cast<size_t>(n)) : "");
}

class OddSettingsPath : public ::testing::TestWithParam<odd_path_case>
{
};

} // namespace

/* --config names a FIFO, a device, a link to one or links in a loop: the
 * game says so once as it starts and once at the first change on the
 * OPTIONS screen, never writes there, and plays on. */
TEST_P(OddSettingsPath, IsNeverWrittenAndTheGamePlaysOn)
{
    const odd_path_case &c = GetParam();
    files::temp_dir folder{"odd-config"};
    const std::string path = folder / "quadfall.cfg";
    c.make(folder.path(), path);
    const std::string before = what_is_at(path);
    const std::string other_before = what_is_at(folder / "other.cfg");

    game::options o;
    o.args = {"--config", path};
    game g(o);
    ASSERT_TRUE(wait_for_title_menu()) << "no title menu; stderr: " << g.stderr_text();
    ASSERT_TRUE(select_menu_entry(1)) << "the pointer did not reach OPTIONS";
    ASSERT_TRUE(tap_until(XK_Return, [] {
        return screen_shows_now(options_picture(0, true, true));
    })) << "no options screen";
    /* NEXT SHAPE off, and on again: two changes, two writes asked for. */
    EXPECT_TRUE(
        tap_until(XK_Right, [] { return screen_shows_now(options_picture(0, false, true)); }));
    EXPECT_TRUE(
        tap_until(XK_Right, [] { return screen_shows_now(options_picture(0, true, true)); }));
    ASSERT_TRUE(tap_until(XK_Escape, [] { return screen_shows_now(title_menu_picture(1)); }))
        << "the options screen stays";

    EXPECT_EQ(what_is_at(path), before) << "the settings path was changed";
    EXPECT_EQ(what_is_at(folder / "other.cfg"), other_before);
    std::set<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(folder.path()))
        names.insert(e.path().filename());
    const std::set<std::string> expected =
        std::string(c.name) == "LinkToADevice"  ? std::set<std::string>{"quadfall.cfg", "null"}
        : std::string(c.name) == "LinksInALoop" ? std::set<std::string>{"quadfall.cfg", "other.cfg"}
                                                : std::set<std::string>{"quadfall.cfg"};
    EXPECT_EQ(names, expected) << "something was left beside it";
    EXPECT_EQ(g.stderr_text(),
              "quadfall: " + path + ": " + c.read_said + "\nquadfall: the settings file " + path +
                  " cannot be written (" + c.write_said + "); the options are not remembered\n");

    /* And the game plays on: a game starts from the menu. */
    ASSERT_TRUE(select_menu_entry(0));
    EXPECT_TRUE(start_from_title()) << "no game after the options";
}

INSTANTIATE_TEST_SUITE_P(Settings, OddSettingsPath, ::testing::ValuesIn(odd_paths),
                         [](const auto &test) { return std::string(test.param.name); });

namespace
{

/* ---- what the messages hold ---- */

struct message_case {
    const char *name;
    std::string content;
    /* The lines said, each after "quadfall: FILE". */
    std::vector<std::string> said;
};

std::ostream &operator<<(std::ostream &out, const message_case &c)
{
    return out << c.name;
}

const char keys_hint[] =
    " (keys are named as the library names them: Left, Up, j, space, Return, KP_Enter, ...)";

std::string many_lines()
{
    std::string text;
    for (int i = 0; i < 300000; i++)
        text += "x\n";
    return text;
}

std::vector<std::string> first_of_many()
{
    std::vector<std::string> said;
    for (int line = 1; line <= 20; line++)
        said.push_back(":" + std::to_string(line) +
                       ": 'x' is neither a [section] nor a setting (name = value); the line is "
                       "ignored");
    said.push_back(": 299980 more problems, not said one by one");
    return said;
}

const message_case message_cases[] = {
    {"AKeyNameOfAMegabyteIsCut",
     "[keys]\nmenu_down = " + std::string(1000000, 'q') + "\n",
     {":2: menu_down: no key is named '" + std::string(32, 'q') + "...'" + keys_hint +
      "; menu_down keeps its default (Down KP_Down)"}},
    {"ManyBadLinesAreCounted", many_lines(), first_of_many()},
    {"ControlBytesAreEscaped",
     "[keys]\nmenu_down = \x1b[2J\x07\n\xff\xfe\x1b]0;x\x07\n",
     {":2: menu_down: no key is named '\\x1b[2J\\x07'" + std::string(keys_hint) +
          "; menu_down keeps its default (Down KP_Down)",
      ":3: '\\xff\\xfe\\x1b]0;x\\x07' is neither a [section] nor a setting (name = value); "
      "the line is ignored"}},
    {"BytesThatAreNotUtf8KeepTheirLine",
     "[keys]\nno = \xe9\nleft = \x1b[2J\n",
     {":2: no: no key is named '\\xe9'" + std::string(keys_hint) + "; no keeps its default (n)",
      ":3: left: no key is named '\\x1b[2J'" + std::string(keys_hint) +
          "; left keeps its default (Left KP_Left)"}},
};

class SettingsMessages : public ::testing::TestWithParam<message_case>
{
};

} // namespace

/* Whatever a settings file holds, what the game says of it is a few short
 * lines of printable text, each naming the line it is about. */
TEST_P(SettingsMessages, AreShortPrintableAndRight)
{
    const message_case &c = GetParam();
    files::temp_dir folder{"messages"};
    folder.write("mine.cfg", c.content);
    const std::string path = folder / "mine.cfg";
    game::options o;
    o.args = {"--config", path};
    game g(o);
    ASSERT_TRUE(wait_for_title_menu()) << "no title menu; stderr: " << g.stderr_text();
    std::string expected;
    for (const std::string &line : c.said)
        expected += "quadfall: " + path + line + "\n";
    const std::string said = g.stderr_text();
    EXPECT_EQ(said, expected);
    std::istringstream lines(said);
    std::string line;
    while (std::getline(lines, line)) {
        /* "quadfall: FILE:LINE: ", then the problem in about 200 bytes. */
        EXPECT_LE(line.size(), std::string("quadfall: :000000: ").size() + path.size() + 200)
            << line;
        for (char b : line)
            EXPECT_GE(static_cast<unsigned char>(b), 0x20) << "a control byte reached the terminal";
    }
    EXPECT_TRUE(tap_until(XK_Down, [] { return main_menu_at(1); })) << "the game does not play on";
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsMessages, ::testing::ValuesIn(message_cases),
                         [](const auto &test) { return std::string(test.param.name); });

/* --config naming a file that is not there: said, and the game plays with
 * the defaults; the file is made there when an option changes. */
TEST(Settings, AConfigFileThatIsNotThereIsSaid)
{
    files::temp_dir folder{"missing-config"};
    const std::string path = folder / "mistyped.cfg";
    game::options o;
    o.args = {"--config", path};
    game g(o);
    ASSERT_TRUE(wait_for_title_menu()) << "no title menu; stderr: " << g.stderr_text();
    EXPECT_EQ(g.stderr_text(), "quadfall: " + path +
                                   ": there is no such file; playing with the default settings (a "
                                   "change on the OPTIONS screen makes it)\n");
    ASSERT_TRUE(select_menu_entry(1));
    ASSERT_TRUE(
        tap_until(XK_Return, [] { return screen_shows_now(options_picture(0, true, true)); }));
    EXPECT_TRUE(
        tap_until(XK_Right, [] { return screen_shows_now(options_picture(0, false, true)); }));
    EXPECT_TRUE(wait_until(
        [&] {
            std::ifstream in(path);
            std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
            return text == "[options]\nnext_shape = off\nmusic = on\n";
        },
        3000))
        << "the options were not written into the file named";
}
