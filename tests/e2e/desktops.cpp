// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * desktops.cpp: a window manager and a compositor, run for real around the
 * game, and the game's window as they show it.
 */
#include "desktops.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "../support/file_bytes.h"
#include "harness.h"
#include "x_server.h"

namespace e2e
{

namespace
{

std::string read_all(const std::string &path)
{
    // Used to poll logs and ready files that may not exist yet. Callers only search the text, so
    // finding nothing just means not yet.
    const files::bytes b = files::read_bytes(path);
    return std::string(b.begin(), b.end());
}

/* The property `name` of window `w`: its atoms, or nothing. */
std::vector<Atom> atoms_of(Display *d, Window w, const char *name)
{
    std::vector<Atom> out;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    // Reads up to 64 items from offset 0, typed XA_ATOM, without deleting the property. A missing
    // property has format 0 and adds nothing to the list.
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        // Format-32 items are held as longs in client memory, which is why they are read as Atom.
        if (format == 32)
            for (unsigned long i = 0; i < count; i++)
                out.push_back(reinterpret_cast<Atom *>(data)[i]);
        XFree(data);
    }
    return out;
}

/* The top-level window of class "quadfall" under `w`, or None. */
Window find_by_class(Display *d, Window w)
{
    XClassHint hint;
    // The window itself is checked first, then its children depth first, and the first match wins.
    // Both hint strings are freed before the result is used.
    if (XGetClassHint(d, w, &hint)) {
        const bool ours = hint.res_class && std::strcmp(hint.res_class, "quadfall") == 0;
        XFree(hint.res_name);
        XFree(hint.res_class);
        if (ours)
            return w;
    }
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    Window found = None;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        // Stops at the first child subtree that holds a match.
        for (unsigned int i = 0; i < n && found == None; i++)
            found = find_by_class(d, children[i]);
        if (children)
            XFree(children);
    }
    return found;
}

game_window look_for_game_window(Display *d)
{
    game_window g;
    Window top = find_by_class(d, DefaultRootWindow(d));
    if (top == None)
        return g;
    XWindowAttributes a;
    // Only a mapped and viewable window counts, so a window that is hidden or not yet mapped is
    // not reported.
    if (!XGetWindowAttributes(d, top, &a) || a.map_state != IsViewable)
        return g;
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, top, &root, &parent, &children, &n) || n == 0)
        return g;
    // The first child is taken as the picture window; a top window with no children gives a
    // not-found result.
    Window picture = children[0];
    XFree(children);
    XWindowAttributes p;
    Window child;
    int x, y;
    // The picture's origin is translated to the root, so x and y are screen coordinates;
    // view_game_window hands these to set_picture_view_size.
    if (!XGetWindowAttributes(d, picture, &p) ||
        !XTranslateCoordinates(d, picture, DefaultRootWindow(d), 0, 0, &x, &y, &child))
        return g;
    // The frame fields come from the top window, while x, y, width and height come from the
    // picture child.
    g.found = true;
    g.id = top;
    g.picture_id = picture;
    int top_x = 0, top_y = 0;
    XTranslateCoordinates(d, top, DefaultRootWindow(d), 0, 0, &top_x, &top_y, &child);
    g.frame_x = top_x;
    g.frame_y = top_y;
    g.frame_width = a.width;
    g.frame_height = a.height;
    g.x = x;
    g.y = y;
    g.width = p.width;
    g.height = p.height;
    const Atom full = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    // Fullscreen is read from the _NET_WM_STATE atoms on the top window.
    for (Atom s : atoms_of(d, top, "_NET_WM_STATE"))
        if (s == full)
            g.fullscreen = true;
    return g;
}

} // namespace

desktop_program::desktop_program(const std::vector<std::string> &argv,
                                 const std::vector<std::string> &env, const std::string &log_path)
    : log_path_(log_path)
{
    // The parent's pid is taken before fork, so the child can tell whether its parent died before
    // PR_SET_PDEATHSIG took effect.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        /* A test that crashes or is killed for its time takes the program
         * with it. */
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent has already gone, the death signal would never come, so the child leaves
        // at once.
        if (getppid() != parent)
            _exit(1);
        // A process group of its own lets one kill on the negated pid reach the program and
        // whatever it starts.
        setpgid(0, 0);
        int null = open("/dev/null", O_RDONLY);
        int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // stdin comes from /dev/null, and stdout and stderr go into the log, so log() holds both,
        // including the message written below if exec fails.
        dup2(null, 0);
        dup2(log, 1);
        dup2(log, 2);
        // putenv keeps the pointer it is given, so each string is copied and never freed. These
        // entries are added to the inherited environment.
        for (const std::string &e : env)
            putenv(strdup(e.c_str()));
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        // execvp searches PATH and returns only on failure; 127 is the shell's code for a command
        // not found.
        execvp(args[0], args.data());
        std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
        _exit(127);
    }
    // The group is also set from the parent, so it exists whichever of the two processes runs
    // first.
    if (pid_ > 0)
        setpgid(pid_, pid_);
}

desktop_program::~desktop_program()
{
    // A pid of zero or below means fork failed or running() has already seen the program end.
    if (pid_ <= 0)
        return;
    ::kill(-pid_, SIGTERM);
    // The group gets 5 seconds to end after SIGTERM, and then gets SIGKILL and a blocking wait.
    if (!wait_until([this] { return !running(); }, 5000)) {
        ::kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    ::kill(-pid_, SIGKILL); /* whatever it started and left behind */
}

bool desktop_program::running()
{
    if (pid_ <= 0)
        return false;
    int status;
    // WNOHANG polls without blocking. The exit is reaped once, and the pid is negated so later
    // calls return false without waiting again.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -pid_; /* the group may live on: the destructor stops it */
        return false;
    }
    return true;
}

std::string desktop_program::log() const
{
    return read_all(log_path_);
}

window_manager::window_manager(const std::string &config)
{
    /* openbox runs its start-up command once it has taken the screen and
     * manages every window mapped from then on. */
    const std::string ready = dir_ / "ready";
    // openbox touches the ready file from its start-up command, so the file appearing is the sign
    // it has the screen. The quotes keep the path as one shell word.
    std::vector<std::string> argv = {"openbox", "--sm-disable", "--startup",
                                     "touch '" + ready + "'"};
    // An empty config leaves openbox on its own configuration; otherwise the text is written to
    // rc.xml and passed with --config-file.
    if (!config.empty()) {
        const std::string rc = dir_ / "rc.xml";
        files::write_bytes(rc, files::bytes(config.begin(), config.end()));
        argv.insert(argv.end(), {"--config-file", rc});
    }
    program_ = new desktop_program(argv, {}, dir_ / "log");
    const bool up =
        wait_until([&] { return access(ready.c_str(), F_OK) == 0 || !program_->running(); }, 30000);
    // If openbox exits early, the wait ends with up true but running() false, so both a timeout
    // and an exit set problem_ with the log.
    if (!up || !program_->running())
        problem_ = "the window manager openbox (package openbox) did not start: " + program_->log();
}

window_manager::~window_manager()
{
    delete program_;
}

compositor::compositor(int width, int height)
{
    /* A folder of mode 0700, as weston wants its XDG_RUNTIME_DIR. */
    const std::string log = runtime_dir_ / "weston.log";
    // weston runs as an X11 client of the test's server, with pixman, the given size, no idle time
    // and Xwayland. Its log goes to weston.log and its own output to weston.out.
    program_ = new desktop_program(
        {"weston", "--backend=x11-backend.so", "--use-pixman", "--width=" + std::to_string(width),
         "--height=" + std::to_string(height), "--xwayland", "--socket=wayland-quadfall",
         "--idle-time=0", "--log=" + log},
        {"XDG_RUNTIME_DIR=" + runtime_dir_.path()}, runtime_dir_ / "weston.out");
    /* Xwayland's display is known once weston says where it listens. */
    const std::string listening = "xserver listening on display :";
    std::string text;
    wait_until(
        [&] {
            text = read_all(log);
            return text.find(listening) != std::string::npos || !program_->running();
        },
        30000);
    const size_t at = text.find(listening);
    if (at == std::string::npos || !program_->running()) {
        problem_ = "the compositor weston (packages weston, xwayland) did not start: " + text +
                   program_->log();
        return;
    }
    size_t end = at + listening.size();
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
        end++;
    // The display name keeps the colon: it starts one character back, at the marker's last
    // character, and takes the digits after it, so "... display :2" gives ":2".
    x_display_ = text.substr(at + listening.size() - 1, end - (at + listening.size() - 1));
    /* weston starts Xwayland for the first X program, and its window
     * manager after it: both are made ready before the game comes. */
    Display *first = XOpenDisplay(x_display_.c_str());
    const bool wm = wait_until(
        [&] {
            text = read_all(log);
            return text.find("created wm") != std::string::npos || !program_->running();
        },
        30000);
    if (first)
        XCloseDisplay(first);
    if (!first || !wm || !program_->running())
        problem_ = "Xwayland (package xwayland) did not start under weston: " + text;
}

compositor::~compositor()
{
    delete program_;
}

namespace
{

/* Who sway runs as: the user nobody where the tests run as root. */
bool as_nobody()
{
    // Only root switches users; when not running as root, every helper below leaves things as they
    // are.
    return geteuid() == 0;
}

} // namespace

tiling_compositor::tiling_compositor(int width, int height)
{
    const std::string ready = runtime_dir_ / "ready";
    const std::string config = runtime_dir_ / "config";
    /* sway sets DISPLAY for the programs it starts once Xwayland listens. */
    const std::string text_of_config = "xwayland enable\n"
                                       "output X11-1 mode " +
                                       std::to_string(width) + "x" + std::to_string(height) +
                                       "\nexec sh -c 'echo \"$DISPLAY\" > " + ready + "'\n";
    // The config is written before hand_over, so the file goes to nobody along with the folder.
    files::write_bytes(config, files::bytes(text_of_config.begin(), text_of_config.end()));
    hand_over(runtime_dir_.path());
    std::vector<std::string> argv = run_as();
    argv.insert(argv.end(), {"sway", "--config", config});
    program_ = new desktop_program(argv,
                                   {"XDG_RUNTIME_DIR=" + runtime_dir_.path(),
                                    "HOME=" + runtime_dir_.path(), "WLR_BACKENDS=x11",
                                    "WLR_RENDERER=pixman", "WLR_X11_OUTPUTS=1"},
                                   runtime_dir_ / "sway.log");
    std::string text;
    wait_until(
        [&] {
            text = read_all(ready);
            // Polls the ready file until it holds a colon or sway ends.
            return text.find(':') != std::string::npos || !program_->running();
        },
        30000);
    // echo leaves a newline, and trailing space is cut, so ":1\n" becomes ":1".
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    // Text that does not start with a colon is a failure even while sway runs.
    if (text.empty() || text[0] != ':' || !program_->running())
        problem_ =
            "the compositor sway (packages sway, xwayland) did not start: " + program_->log();
    else
        x_display_ = text;
}

tiling_compositor::~tiling_compositor()
{
    delete program_;
}

std::vector<std::string> tiling_compositor::run_as() const
{
    if (!as_nobody())
        return {};
    // setpriv switches the uid and gid to nobody and nogroup and drops supplementary groups before
    // running sway.
    return {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
}

void tiling_compositor::hand_over(const std::string &path) const
{
    if (!as_nobody())
        return;
    const passwd *nobody = getpwnam("nobody");
    if (!nobody)
        return;
    // Gives the folder and its direct entries to nobody, but not anything deeper. A failing chown
    // is reported on stderr and does not stop the rest.
    const auto give = [&](const std::string &p) {
        if (chown(p.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
            std::fprintf(stderr, "cannot give %s to nobody: %s\n", p.c_str(), std::strerror(errno));
    };
    give(path);
    for (const auto &entry : std::filesystem::directory_iterator(path))
        give(entry.path().string());
}

std::string tiling_compositor::program_for_user(const std::string &binary) const
{
    if (!as_nobody())
        return binary;
    // Under root, the binary is copied into the runtime folder, made mode 0755 and handed to
    // nobody. If the copy or the chmod fails, the original path is returned.
    const std::string copy = runtime_dir_ / "program";
    if (!files::copy_file(binary, copy) || chmod(copy.c_str(), 0755) != 0)
        return binary;
    hand_over(runtime_dir_.path());
    return copy;
}

game_window find_game_window(const std::string &display, int timeout_ms,
                             const std::function<bool(const game_window &)> &ready)
{
    // Each call opens a connection of its own, and a display that cannot be opened gives a
    // not-found result at once.
    Display *d = XOpenDisplay(display.c_str());
    game_window g;
    if (!d)
        return g;
    wait_until(
        [&] {
            /* The window may go while it is looked at. */
            without_x_errors(d, [&] { g = look_for_game_window(d); });
            // g keeps the last look even after a timeout, so the result may be found but not
            // ready.
            return g.found && (!ready || ready(g));
        },
        timeout_ms);
    XCloseDisplay(d);
    return g;
}

bool has_keyboard_focus(const std::string &display, const game_window &w)
{
    Display *d = XOpenDisplay(display.c_str());
    if (!d)
        return false;
    Window focus = None;
    int revert;
    XGetInputFocus(d, &focus, &revert);
    XCloseDisplay(d);
    // Focus on either the top window or its picture child counts.
    return focus != None && (focus == w.id || focus == w.picture_id);
}

void activate_window(unsigned long id)
{
    // Uses the harness's shared connection; XSync makes the request reach the server before the
    // function returns.
    Display *d = x_connection();
    XEvent e{};
    // Under EWMH, a window manager is asked to activate a window by a _NET_ACTIVE_WINDOW client
    // message sent to the root with the substructure masks.
    e.xclient.type = ClientMessage;
    e.xclient.window = id;
    e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2; /* from a pager or taskbar */
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
    XSync(d, False);
}

void move_window(unsigned long id, int x, int y, int width, int height)
{
    Display *d = x_connection();
    // The window manager may change the geometry; the request is synced, but its result is not
    // checked.
    XMoveResizeWindow(d, id, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(d, False);
}

void move_pointer(int x, int y)
{
    Display *d = x_connection();
    // No source window is given, so x and y are absolute root coordinates.
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
    XSync(d, False);
}

void view_game_window(const game_window &w)
{
    // Only the picture's area, in root coordinates, is viewed, without the frame.
    set_picture_view_size(w.x, w.y, w.width, w.height);
}

} // namespace e2e
