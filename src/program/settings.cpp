/*
 * settings.cpp: reads the player's settings file, checks it line by line,
 * applies it, and writes the OPTIONS screen's choices back into it.
 *
 * The file's form is the library's: "[section]" lines, "name = value"
 * lines, comments from a '#' at the start of a line. Names and sections are
 * matched in any case, as the library matches them; where a name is set
 * twice the library reads the first, so the second is reported.
 */
#include "program/settings.h"

#include <allegro.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>
#include <vector>

#include "global.h"
#include "input.h"
#include "devices/pad.h"

namespace
{

std::string settings_file;      /* as load_settings was given it */
bool may_create_folder = false; /* the player's configuration folder */
bool write_failure_said = false;

constexpr int max_delay = 1000;    /* passes or frames */
constexpr int max_interval = 6000; /* ticks of 10 ms: a minute */

/* One line of the file, as read here. */
struct line_form {
    enum kind { blank, comment, section, setting, malformed } what = blank;
    std::string header; /* section: its name */
    std::string name;   /* setting: its name */
    std::string value;  /* setting: its value, as written */
};

std::string trim(const std::string &s)
{
    const char *space = " \t\r\n";
    size_t first = s.find_first_not_of(space);
    if (first == std::string::npos)
        return "";
    size_t last = s.find_last_not_of(space);
    return s.substr(first, last - first + 1);
}

bool same_name(const std::string &a, const std::string &b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool has_space(const std::string &s)
{
    return s.find_first_of(" \t") != std::string::npos;
}

/* What a line is. A section's name is what stands between its brackets,
 * with nothing after them; a setting's name is one word before its '='. */
line_form read_line(const std::string &raw)
{
    line_form f;
    const std::string line = trim(raw);
    if (line.empty()) {
        f.what = line_form::blank;
    } else if (line[0] == '#') {
        f.what = line_form::comment;
    } else if (line[0] == '[') {
        const std::string name = line.size() > 2 ? line.substr(1, line.size() - 2) : "";
        if (line.back() == ']' && !name.empty() && !has_space(name) &&
            name.find_first_of("[]") == std::string::npos) {
            f.what = line_form::section;
            f.header = name;
        } else {
            f.what = line_form::malformed;
        }
    } else {
        const size_t equals = line.find('=');
        const std::string name = equals == std::string::npos ? "" : trim(line.substr(0, equals));
        if (name.empty() || has_space(name)) {
            f.what = line_form::malformed;
        } else {
            f.what = line_form::setting;
            f.name = name;
            f.value = trim(line.substr(equals + 1));
        }
    }
    return f;
}

std::vector<std::string> split_lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::vector<std::string> words(const std::string &s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

/* The problems found in the file, said in the order of its lines once the
 * whole file is read. */
std::vector<std::pair<int, std::string>> problems;

/* One problem with line `line` (0: the whole file). */
void say(int line, const std::string &what)
{
    problems.emplace_back(line, what);
}

/* One line of standard error for each problem, by line. */
void say_problems()
{
    std::stable_sort(problems.begin(), problems.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &p : problems) {
        if (p.first > 0)
            std::fprintf(stderr, "quadfall: %s:%d: %s\n", settings_file.c_str(), p.first,
                         p.second.c_str());
        else
            std::fprintf(stderr, "quadfall: %s: %s\n", settings_file.c_str(), p.second.c_str());
    }
    problems.clear();
}

/* The settings of [repeat]: where each lives, its range and default. */
struct repeat_setting {
    const char *name;
    int *value;
    int low, high, fallback;
};

const repeat_setting repeat_settings[] = {
    {"sideways_delay", &sideways_delay, 0, max_delay, 9},
    {"sideways_interval", &sideways_interval, 1, max_interval, 11},
    {"menu_delay", &menu_delay, 0, max_delay, 10},
    {"menu_interval", &menu_interval, 1, max_interval, 11},
};

/* The settings of [options]. */
struct option_setting {
    const char *name;
    int *flag;
    int fallback;
};

const option_setting option_settings[] = {
    {"next_shape", &next_shape_flag, 1},
    {"music", &music_flag, 1},
};

/* A whole number from low to high written as such, or -1. */
long whole_number(const std::string &text, long low, long high)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 9)
        return -1;
    long n = std::strtol(text.c_str(), nullptr, 10);
    return n >= low && n <= high ? n : -1;
}

/* What the file binds, action by action: the sources (keys, or pad
 * controls), and the line that bound them (0: the default). */
template <typename T> struct binding {
    std::vector<T> sources;
    int line = 0;
};
using key_binding = binding<int>;
using pad_binding = binding<pad_control>;

/* One kind of source: its defaults, its names, its word in messages, and
 * how one is read from its name: false, with what is wrong, for a name
 * that names none the game takes. */
template <typename T> struct source_kind {
    const char *what;
    const std::vector<T> &(*defaults)(int action);
    std::string (*names)(const std::vector<T> &sources);
    bool (*read)(const std::string &name, T &source, std::string &problem);
};

bool read_key(const std::string &name, int &k, std::string &problem)
{
    k = key_by_name(name);
    if (k == 0)
        problem = "no key is named '" + name +
                  "' (keys are named as the library names them: Left, Up, j, space, Return, "
                  "KP_Enter, ...)";
    else if (k == KEY_F11)
        problem = "F11 switches between full screen and the window";
    return problem.empty();
}

bool read_pad_control(const std::string &name, pad_control &c, std::string &problem)
{
    if (pad_control_from_name(name.c_str(), &c))
        return true;
    problem = "no pad control is named '" + name + "' (button0 .. button31, axis0- .. axis14+)";
    return false;
}

const source_kind<int> keys_kind = {"key", default_action_keys, key_names, read_key};
const source_kind<pad_control> pad_kind = {"pad control", default_action_pad, pad_control_names,
                                           read_pad_control};

/* [keys] or [pad] name = value, the value as the library read it. */
template <typename T>
void read_sources_setting(const source_kind<T> &kind, int line, int action,
                          const std::string &value, binding<T> &bound)
{
    const std::string keeps = std::string(action_name(action)) + " keeps its default (" +
                              kind.names(kind.defaults(action)) + ")";
    const std::vector<std::string> names = words(value);
    if (names.empty()) {
        say(line, std::string(action_name(action)) + ": no " + kind.what + " given; " + keeps);
        return;
    }
    std::vector<T> sources;
    for (const std::string &name : names) {
        T source{};
        std::string problem;
        if (!kind.read(name, source, problem)) {
            say(line, std::string(action_name(action)) + ": " + problem + "; " + keeps);
            return;
        }
        if (std::find(sources.begin(), sources.end(), source) == sources.end())
            sources.push_back(source);
    }
    bound.sources = sources;
    bound.line = line;
}

/* The sources the action plays with: the file's, or its default. */
template <typename T>
const std::vector<T> &sources_of(const source_kind<T> &kind, const binding<T> bindings[],
                                 int action)
{
    return bindings[action].line ? bindings[action].sources : kind.defaults(action);
}

/* A source shared by two actions read on one screen: true, with the first
 * such source of the pair in `shared`. */
template <typename T>
bool shared_source(const source_kind<T> &kind, const binding<T> bindings[], int a, int b, T &shared)
{
    if ((action_screens(a) & action_screens(b)) == 0)
        return false;
    for (const T &sa : sources_of(kind, bindings, a))
        for (const T &sb : sources_of(kind, bindings, b))
            if (sa == sb) {
                shared = sa;
                return true;
            }
    return false;
}

template <typename T> std::string bound_where(const binding<T> bindings[], int action)
{
    return bindings[action].line ? "line " + std::to_string(bindings[action].line) : "its default";
}

/* Refuses every source bound to two actions of one screen: both actions go
 * back to their defaults, which never share a source. Each refusal may
 * bring a default into a new clash, so the search starts again until none
 * is left; it ends, as each round takes one binding of the file away. */
template <typename T> void refuse_clashes(const source_kind<T> &kind, binding<T> bindings[])
{
    for (;;) {
        int a = 0, b = 0;
        T k{};
        bool found = false;
        for (int i = 0; i < action_count && !found; i++)
            for (int j = i + 1; j < action_count && !found; j++)
                if ((found = shared_source(kind, bindings, i, j, k))) {
                    a = i;
                    b = j;
                }
        if (!found)
            return;
        const int line = std::max(bindings[a].line, bindings[b].line);
        say(line, std::string(kind.what) + " " + kind.names({k}) + " is bound to both " +
                      action_name(a) + " (" + bound_where(bindings, a) + ") and " + action_name(b) +
                      " (" + bound_where(bindings, b) +
                      "), read on the same screen; both keep their defaults (" +
                      kind.names(kind.defaults(a)) + "; " + kind.names(kind.defaults(b)) + ")");
        bindings[a] = binding<T>();
        bindings[b] = binding<T>();
    }
}

/* A setting of the file: where it stands and what it is. */
struct setting_place {
    int line;
    std::string section; /* as the file spells it */
    std::string name;
};

/* Goes through the lines: reports each that is not a setting of a known
 * section, and returns those that are, the first of each name only. */
std::vector<setting_place> known_settings(const std::vector<std::string> &lines)
{
    static const char *const sections[] = {"keys", "pad", "repeat", "options"};
    std::vector<setting_place> found;
    std::string section; /* the current section, "" before the first */
    bool known_section = false;
    bool section_said = false; /* the current section's header was reported */
    for (size_t i = 0; i < lines.size(); i++) {
        const int line = static_cast<int>(i + 1);
        const line_form f = read_line(lines[i]);
        switch (f.what) {
        case line_form::blank:
        case line_form::comment:
            break;
        case line_form::malformed:
            if (trim(lines[i])[0] == '[') {
                say(line, "'" + trim(lines[i]) +
                              "' is not a section's name in brackets; the lines under it are "
                              "ignored");
                section = "";
                known_section = false;
                section_said = true;
            } else {
                say(line, "'" + trim(lines[i]) +
                              "' is neither a [section] nor a setting (name = value); the line "
                              "is ignored");
            }
            break;
        case line_form::section:
            section = f.header;
            known_section = false;
            for (const char *s : sections)
                known_section = known_section || same_name(s, section);
            section_said = !known_section;
            if (!known_section)
                say(line, "no section [" + section +
                              "] in quadfall's settings; the lines under "
                              "it are ignored");
            break;
        case line_form::setting: {
            if (!known_section) {
                if (!section_said)
                    say(line, "'" + f.name + "' stands outside any section; the line is ignored");
                break;
            }
            bool known_name = false;
            if (same_name(section, "keys") || same_name(section, "pad"))
                known_name = action_by_name(f.name) >= 0;
            for (const repeat_setting &r : repeat_settings)
                known_name =
                    known_name || (same_name(section, "repeat") && same_name(r.name, f.name));
            for (const option_setting &o : option_settings)
                known_name =
                    known_name || (same_name(section, "options") && same_name(o.name, f.name));
            if (!known_name) {
                say(line, "no setting '" + f.name + "' in [" + section + "]; the line is ignored");
                break;
            }
            const setting_place *first = nullptr;
            for (const setting_place &p : found)
                if (same_name(p.section, section) && same_name(p.name, f.name))
                    first = &p;
            if (first) {
                say(line, "'" + f.name + "' is set again (first at line " +
                              std::to_string(first->line) + "); the line is ignored");
                break;
            }
            found.push_back({line, section, f.name});
            break;
        }
        }
    }
    return found;
}

/* Applies one setting, its value as the library read it. */
void apply_setting(const setting_place &p, const std::string &value, key_binding keys[],
                   pad_binding pad[])
{
    if (same_name(p.section, "keys")) {
        const int action = action_by_name(p.name);
        read_sources_setting(keys_kind, p.line, action, value, keys[action]);
        return;
    }
    if (same_name(p.section, "pad")) {
        const int action = action_by_name(p.name);
        read_sources_setting(pad_kind, p.line, action, value, pad[action]);
        return;
    }
    for (const repeat_setting &r : repeat_settings) {
        if (!same_name(p.name, r.name))
            continue;
        const long n = whole_number(value, r.low, r.high);
        if (n < 0)
            say(p.line, std::string(r.name) + ": '" + value + "' is not a whole number from " +
                            std::to_string(r.low) + " to " + std::to_string(r.high) +
                            "; using the default " + std::to_string(r.fallback));
        else
            *r.value = static_cast<int>(n);
        return;
    }
    for (const option_setting &o : option_settings) {
        if (!same_name(p.name, o.name))
            continue;
        if (same_name(value, "on"))
            *o.flag = 1;
        else if (same_name(value, "off"))
            *o.flag = 0;
        else
            say(p.line, std::string(o.name) + ": '" + value +
                            "' is neither on nor off; using the default " +
                            (o.fallback ? "on" : "off"));
        return;
    }
}

/* The whole file as text, or false with one line said. A missing file is
 * no problem and says nothing. */
bool read_whole_file(const std::string &path, std::string &text, bool &missing)
{
    missing = false;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            missing = true;
            return false;
        }
        say(0, std::string("cannot be read (") + std::strerror(errno) +
                   "); playing with the default settings");
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        say(0, std::string(S_ISDIR(st.st_mode) ? "is a folder" : "is not a file") +
                   ", not a settings file; playing with the default settings");
        return false;
    }
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        say(0, std::string("cannot be read (") + std::strerror(errno) +
                   "); playing with the default settings");
        return false;
    }
    text.clear();
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0) {
            say(0, std::string("cannot be read (") + std::strerror(errno) +
                       "); playing with the default settings");
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        text.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

/* Makes `folder` and the folders above it that are missing. */
void make_folders(const std::string &folder)
{
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        mkdir(part.c_str(), 0755);
        if (slash == std::string::npos)
            break;
    }
}

/* Writes `text` to `path` through a temporary file beside it and a rename;
 * "" or what went wrong. */
std::string write_atomically(const std::string &path, const std::string &text, mode_t mode)
{
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0)
        return std::strerror(errno);
    temp = name.data();
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            const std::string problem = std::strerror(errno);
            close(fd);
            unlink(temp.c_str());
            return problem;
        }
        done += static_cast<size_t>(n);
    }
    if (fchmod(fd, mode) != 0 || fsync(fd) != 0 || close(fd) != 0) {
        const std::string problem = std::strerror(errno);
        unlink(temp.c_str());
        return problem;
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        const std::string problem = std::strerror(errno);
        unlink(temp.c_str());
        return problem;
    }
    return "";
}

} // namespace

std::string settings_file_path(const std::string &given, const char *xdg_config_home,
                               const char *home)
{
    if (!given.empty())
        return given;
    if (xdg_config_home && xdg_config_home[0] == '/')
        return std::string(xdg_config_home) + "/quadfall/quadfall.cfg";
    if (home && home[0] == '/')
        return std::string(home) + "/.config/quadfall/quadfall.cfg";
    return "";
}

void load_settings(const std::string &path, bool create_folder)
{
    settings_file = path;
    may_create_folder = create_folder;
    write_failure_said = false;
    if (path.empty())
        return;

    std::string text;
    bool missing = false;
    if (!read_whole_file(path, text, missing)) {
        say_problems();
        return;
    }
    const std::vector<setting_place> settings = known_settings(split_lines(text));

    /* The library reads the values, from its own configuration state: its
     * allegro.cfg is put aside meanwhile and comes back after. */
    push_config_state();
    set_config_file(path.c_str());
    key_binding keys[action_count];
    pad_binding pad[action_count];
    for (const setting_place &p : settings)
        apply_setting(p, get_config_string(p.section.c_str(), p.name.c_str(), ""), keys, pad);
    pop_config_state();

    refuse_clashes(keys_kind, keys);
    refuse_clashes(pad_kind, pad);
    for (int a = 0; a < action_count; a++) {
        bind_action_keys(a, sources_of(keys_kind, keys, a));
        bind_action_pad(a, sources_of(pad_kind, pad, a));
    }
    say_problems();
}

std::string with_options(const std::string &text, bool next_shape, bool music)
{
    const struct {
        const char *name;
        bool on;
    } wanted[] = {{"next_shape", next_shape}, {"music", music}};

    std::vector<std::string> lines = split_lines(text);
    bool done[2] = {false, false};
    int options_end = -1; /* the line after the first [options]' last setting */
    bool in_options = false, first_options = false;
    for (size_t i = 0; i < lines.size(); i++) {
        const line_form f = read_line(lines[i]);
        if (f.what == line_form::section ||
            (f.what == line_form::malformed && trim(lines[i])[0] == '[')) {
            in_options = f.what == line_form::section && same_name(f.header, "options");
            first_options = in_options && options_end < 0;
            if (first_options)
                options_end = static_cast<int>(i + 1);
            continue;
        }
        if (!in_options)
            continue;
        if (f.what == line_form::setting && first_options)
            options_end = static_cast<int>(i + 1);
        for (int w = 0; w < 2; w++) {
            if (f.what != line_form::setting || done[w] || !same_name(f.name, wanted[w].name))
                continue;
            /* The line keeps its indentation and its line ending. */
            const std::string &raw = lines[i];
            const std::string indent = raw.substr(0, raw.find_first_not_of(" \t"));
            const std::string ending = !raw.empty() && raw.back() == '\r' ? "\r" : "";
            lines[i] = indent + f.name + " = " + (wanted[w].on ? "on" : "off") + ending;
            done[w] = true;
        }
    }

    std::vector<std::string> added;
    for (int w = 0; w < 2; w++)
        if (!done[w])
            added.push_back(std::string(wanted[w].name) + " = " + (wanted[w].on ? "on" : "off"));
    if (options_end >= 0) {
        lines.insert(lines.begin() + options_end, added.begin(), added.end());
    } else if (!added.empty()) {
        if (!lines.empty() && !trim(lines.back()).empty())
            lines.push_back("");
        lines.push_back("[options]");
        lines.insert(lines.end(), added.begin(), added.end());
    }

    std::string out;
    for (const std::string &line : lines)
        out += line + "\n";
    return out;
}

void remember_options()
{
    std::string problem;
    std::string path = settings_file;
    if (path.empty()) {
        if (!write_failure_said)
            std::fprintf(stderr, "quadfall: no folder for the settings file (HOME is not set); "
                                 "the options are not remembered\n");
        write_failure_said = true;
        return;
    }

    std::string text;
    mode_t mode = 0644;
    {
        /* A link to the file: the file it leads to is written. */
        char target[PATH_MAX];
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && realpath(path.c_str(), target))
            path = target;
        if (stat(path.c_str(), &st) == 0) {
            mode = st.st_mode & 07777;
            if (S_ISREG(st.st_mode)) {
                std::ifstream in(path, std::ios::binary);
                if (!in.is_open())
                    problem = "it cannot be read";
                text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        } else if (may_create_folder) {
            const size_t slash = path.rfind('/');
            if (slash != std::string::npos && slash > 0)
                make_folders(path.substr(0, slash));
        }
    }
    if (problem.empty())
        problem =
            write_atomically(path, with_options(text, next_shape_flag == 1, music_flag == 1), mode);
    if (problem.empty() || write_failure_said)
        return;
    write_failure_said = true;
    std::fprintf(stderr,
                 "quadfall: the settings file %s cannot be written (%s); the options are not "
                 "remembered\n",
                 settings_file.c_str(), problem.c_str());
}
