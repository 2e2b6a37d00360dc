// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * A name entered with the gamepad: the run of the letter at the cursor,
 * what each of the pad's inputs does to the name and its cursor (with
 * letters typed on the keyboard among them, as the name entry takes
 * them), a name that is only spaces, and the full field.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "devices/pad_name.h"
#include "input.h"

namespace
{

TEST(PadName, TheLetterRunsThroughTheLettersTheDigitsAndASpaceAndGoesRound)
{
    struct step_case {
        const char *what;
        char from;
        int step;
        char to;
    };
    const step_case cases[] = {
        {"up from no letter", '\0', 1, 'A'},
        {"down from no letter", '\0', -1, ' '},
        {"up from A", 'A', 1, 'B'},
        {"up from Z", 'Z', 1, '0'},
        {"up from 9", '9', 1, ' '},
        {"up from the space", ' ', 1, 'A'},
        {"down from A", 'A', -1, ' '},
        {"down from 0", '0', -1, 'Z'},
        {"down from the space", ' ', -1, '9'},
        {"up from a letter typed in lower case", 'q', 1, 'A'},
    };
    for (const step_case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(next_pad_letter(c.from, c.step), c.to);
    }

    /* Round once from A: every letter, digit and the space, each once. */
    std::string run;
    char letter = 'A';
    do {
        run += letter;
        letter = next_pad_letter(letter, 1);
    } while (letter != 'A' && run.size() < 100);
    EXPECT_EQ(run, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ");
}

/* One input of the name entry: the pad's, or a letter or Backspace typed
 * on the keyboard as highscore_entry takes them. */
struct step {
    int input; /* name_letter_up ... name_confirm, or name_key */
    char typed = '\0';
};
constexpr int backspace = '\b';

step pad(int input)
{
    return {input, '\0'};
}
step typed(char c)
{
    return {name_key, c};
}

/* Runs the steps on an empty field of 12 bytes, as the name entry does. */
struct outcome {
    std::string name;
    int cursor = 0;
    bool confirmed = false;
};
outcome run(const std::vector<step> &steps)
{
    char name[12] = {};
    int cursor = 0;
    outcome out;
    for (const step &s : steps) {
        if (s.input != name_key) {
            out.confirmed = pad_edit_name(s.input, name, sizeof name, cursor) == 1;
        } else if (s.typed == backspace) {
            delete_last_letter(name, cursor);
        } else if (static_cast<size_t>(cursor) < sizeof name - 1) {
            name[cursor++] = s.typed;
            name[cursor] = '\0';
        }
    }
    out.name = name;
    out.cursor = cursor;
    return out;
}

TEST(PadName, EachInputActsOnTheNameAtTheCursor)
{
    const step up = pad(name_letter_up), down = pad(name_letter_down), on = pad(name_move_on),
               del = pad(name_delete), done = pad(name_confirm), other = pad(name_pad_other);
    struct edit_case {
        const char *what;
        std::vector<step> steps;
        std::string name;
        int cursor;
        bool confirmed;
    };
    const edit_case cases[] = {
        {"up shows A at the cursor, which stays", {up}, "A", 0, false},
        {"up and down change it", {up, up, up, down}, "B", 0, false},
        {"down first gives the space", {down}, " ", 0, false},
        {"moving on keeps the letter", {up, on}, "A", 1, false},
        {"moving on with no letter at the cursor does nothing", {on, up, on, on}, "A", 1, false},
        {"the next letter starts again at A", {up, up, on, up}, "BA", 1, false},
        {"a digit and a space", {down, down, on, down, on, up}, "9 A", 2, false},
        {"delete takes the letter at the cursor", {up, on, up, up, del}, "A", 1, false},
        {"then the one before", {up, on, up, on, del}, "A", 1, false},
        {"and so on to nothing", {up, on, up, del, del, del, del}, "", 0, false},
        {"another control does nothing", {up, other}, "A", 0, false},
        {"done with a name", {up, on, up, done}, "AA", 1, true},
        {"done with the letter at the cursor in it", {up, done}, "A", 0, true},
        {"done with no name is refused", {done}, "", 0, false},
        {"done with spaces only is refused", {down, on, down, done}, "  ", 1, false},
        {"a letter typed takes the pad's letter's place", {up, typed('q')}, "q", 1, false},
        {"the pad goes on after letters typed", {typed('q'), typed('w'), up, on}, "qwA", 3, false},
        {"Backspace takes the pad's letter only",
         {typed('q'), up, typed(backspace)},
         "q",
         1,
         false},
        {"Backspace with none takes the letter before",
         {typed('q'), typed(backspace)},
         "",
         0,
         false},
        {"done after a typed name", {typed('z'), done}, "z", 1, true},
    };
    for (const edit_case &c : cases) {
        SCOPED_TRACE(c.what);
        const outcome out = run(c.steps);
        EXPECT_EQ(out.name, c.name);
        EXPECT_EQ(out.cursor, c.cursor);
        EXPECT_EQ(out.confirmed, c.confirmed);
    }
}

TEST(PadName, AFullFieldTakesNoMoreLetters)
{
    /* Eleven letters moved on from: the cursor stands past the last, and
     * up, down and moving on change nothing; delete takes the eleventh. */
    std::vector<step> steps;
    for (int i = 0; i < 11; i++) {
        steps.push_back(pad(name_letter_up));
        steps.push_back(pad(name_move_on));
    }
    const outcome full = run(steps);
    EXPECT_EQ(full.name, "AAAAAAAAAAA");
    EXPECT_EQ(full.cursor, 11);
    for (int input : {name_letter_up, name_letter_down, name_move_on}) {
        std::vector<step> more = steps;
        more.push_back(pad(input));
        const outcome after = run(more);
        EXPECT_EQ(after.name, "AAAAAAAAAAA") << "input " << input;
        EXPECT_EQ(after.cursor, 11) << "input " << input;
    }
    steps.push_back(pad(name_delete));
    const outcome deleted = run(steps);
    EXPECT_EQ(deleted.name, "AAAAAAAAAA");
    EXPECT_EQ(deleted.cursor, 10);

    /* The eleventh chosen but not moved on from: a letter typed takes its
     * place, and the field is full. */
    std::vector<step> typed_last(steps.begin(), steps.end() - 1);
    typed_last.pop_back();
    typed_last.push_back(typed('x'));
    const outcome typed_full = run(typed_last);
    EXPECT_EQ(typed_full.name, "AAAAAAAAAAx");
    EXPECT_EQ(typed_full.cursor, 11);
}

TEST(PadName, ANameIsBlankWithoutALetterOrDigit)
{
    const struct {
        const char *name;
        bool blank;
    } cases[] = {{"", true},   {" ", true},    {"   ", true},
                 {"A", false}, {" 7 ", false}, {"q", false}};
    for (const auto &c : cases)
        EXPECT_EQ(name_blank(c.name) != 0, c.blank) << '"' << c.name << '"';
}

} // namespace
