// Start-up: the real zembrio against a bare Qt window (bare_window, one
// QMainWindow), launched in turn on the same X display. Measured for each
// launch: wall time from the spawn to the X server mapping the program's
// top-level window, and the CPU time the program had used by then. The
// window is seen from outside, as a map event on the root window of the
// display, so neither program carries anything for the benchmark.
//
// The display is an Xvfb of its own (a free display number chosen by Xvfb
// itself); without Xvfb, the one in $DISPLAY. Runs alternate between the two
// programs, after one warm-up launch of each. Each program is killed once
// its window is mapped; zembrio's connection dialog comes 100 ms after that.
//
// Usage: bench_startup [--runs N] [--program PATH]
//   --runs N        launches of each program (default 15, at least 10)
//   --program PATH  another zembrio in place of the one built here
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {
using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "bench_startup: %s\n", what.c_str());
    std::exit(1);
}

struct Launch {
    double wallMs = 0;
    double cpuMs = 0;
    double rssMb = 0;
};

// CPU time of every live thread of `pid`, in milliseconds (nanosecond
// counters, where /proc/PID/stat counts 10 ms ticks).
double cpuMsOf(pid_t pid)
{
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR *tasks = opendir(dir.c_str());
    if (!tasks)
        return 0;
    double ns = 0;
    while (dirent *entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream stat(dir + "/" + entry->d_name + "/schedstat");
        double runNs = 0;
        if (stat >> runNs)
            ns += runNs;
    }
    closedir(tasks);
    return ns / 1e6;
}

// Resident set size of `pid` in MB, from /proc/PID/status.
double rssMbOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb / 1024;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

// An Xvfb of our own; the display number is the one Xvfb reports free.
class OwnXvfb
{
public:
    bool start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            pid = -1;
            return false;
        }
        // Xvfb writes the number once it accepts connections.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) {
            stop();
            return false;
        }
        display = ":" + number;
        return true;
    }

    void stop()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }

    ~OwnXvfb() { stop(); }

    std::string display;

private:
    pid_t pid = -1;
};

// Our connection to the display, watching the root window for top-level
// windows being mapped.
class MapWatcher
{
public:
    explicit MapWatcher(const std::string &display)
    {
        conn = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(conn))
            fail("cannot connect to display " + display);
        root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(conn, root, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_WM_PID";
        xcb_intern_atom_reply_t *atom
            = xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, sizeof name - 1, name), nullptr);
        wmPid = atom ? atom->atom : XCB_NONE;
        free(atom);
        drain();
    }

    ~MapWatcher() { xcb_disconnect(conn); }

    // Launches `program`, waits for its top-level window to be mapped, takes
    // the figures and kills it.
    Launch launch(const std::string &program, char **env)
    {
        std::string path = program;
        char *argv[] = {path.data(), nullptr};
        Launch result;
        // Their output (Qt's warnings about the environment) would only
        // get in the way of the figures.
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid;
        const Clock::time_point start = Clock::now();
        const int spawned = posix_spawn(&pid, path.c_str(), &quiet, nullptr, argv, env);
        posix_spawn_file_actions_destroy(&quiet);
        if (spawned != 0)
            fail("cannot start " + program);
        const Clock::time_point deadline = start + std::chrono::seconds(30);
        bool mapped = false;
        while (!mapped) {
            if (Clock::now() > deadline)
                fail(program + " showed no window within 30 s");
            pollfd p{xcb_get_file_descriptor(conn), POLLIN, 0};
            poll(&p, 1, 100);
            while (xcb_generic_event_t *event = xcb_poll_for_event(conn)) {
                if (!mapped && (event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                    auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                    // Menus and tool tips are override-redirect; the main
                    // window is not.
                    if (map->event == root && !map->override_redirect) {
                        result.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                        result.cpuMs = cpuMsOf(pid);
                        result.rssMb = rssMbOf(pid);
                        mapped = windowPid(map->window) == pid;
                    }
                }
                free(event);
            }
            if (xcb_connection_has_error(conn))
                fail("lost the display");
            int status;
            if (!mapped && waitpid(pid, &status, WNOHANG) == pid)
                fail(program + " ended before its window was mapped");
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        drain();
        return result;
    }

private:
    pid_t windowPid(xcb_window_t window)
    {
        xcb_get_property_reply_t *reply
            = xcb_get_property_reply(conn, xcb_get_property(conn, 0, window, wmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        pid_t pid = -1;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = pid_t(*static_cast<uint32_t *>(xcb_get_property_value(reply)));
        free(reply);
        return pid;
    }

    // A round trip, then every event so far is dropped, so that the next
    // launch sees only its own.
    void drain()
    {
        free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
        while (xcb_generic_event_t *event = xcb_poll_for_event(conn))
            free(event);
    }

    xcb_connection_t *conn = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t wmPid = XCB_NONE;
};

// A state folder of the benchmark's own for zembrio's session journal. Each
// launch is killed once its window is mapped, which leaves its journal as a
// session that ended unexpectedly; cleared after every launch, so that each
// start is an ordinary one and not the recovery of the one before.
struct StateFolder {
    std::filesystem::path path;
    StateFolder()
    {
        char name[] = "/tmp/zembrio-bench-state-XXXXXX";
        if (!mkdtemp(name))
            fail(std::string("cannot make a state folder: ") + std::strerror(errno));
        path = name;
    }
    ~StateFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    void clear() const
    {
        std::error_code ignored;
        for (const auto &entry : std::filesystem::directory_iterator(path, ignored))
            std::filesystem::remove_all(entry.path(), ignored);
    }
};

// The environment of both programs: ours, on the chosen display, through
// Qt's X11 platform plugin (scripts/bench sets offscreen for the others),
// with the given state folder.
std::vector<std::string> childEnvironment(const std::string &display, const StateFolder &state)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string var = *e;
        if (var.rfind("DISPLAY=", 0) != 0 && var.rfind("QT_QPA_PLATFORM=", 0) != 0
            && var.rfind("XDG_STATE_HOME=", 0) != 0)
            env.push_back(var);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("XDG_STATE_HOME=" + state.path.string());
    return env;
}

struct Summary {
    double min, median, max;
};

Summary summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

void printRow(const char *what, const char *unit, const std::vector<Launch> &ours, const std::vector<Launch> &bare,
              double Launch::*field)
{
    std::vector<double> a, b;
    for (const Launch &l : ours)
        a.push_back(l.*field);
    for (const Launch &l : bare)
        b.push_back(l.*field);
    const Summary s = summarise(a), r = summarise(b);
    std::printf("%s (%s, min / median / max)\n", what, unit);
    std::printf("  zembrio      %7.1f / %7.1f / %7.1f\n", s.min, s.median, s.max);
    std::printf("  bare_window  %7.1f / %7.1f / %7.1f\n", r.min, r.median, r.max);
    std::printf("  ratio        %.2fx on the medians, %.2fx on the minimums\n", s.median / r.median, s.min / r.min);
}
}

int main(int argc, char *argv[])
{
    int runs = 15;
    std::string ours = ZEMBRIO_PROGRAM;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(10, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc)
            ours = argv[++i];
        else
            fail("usage: bench_startup [--runs N] [--program PATH]");
    }

    OwnXvfb xvfb;
    std::string display;
    std::string platform;
    if (xvfb.start()) {
        display = xvfb.display;
        platform = "its own Xvfb " + display;
    } else if (const char *current = std::getenv("DISPLAY"); current && *current) {
        display = current;
        platform = "no Xvfb; the X display in $DISPLAY, " + display;
    } else {
        fail("needs Xvfb (apt install xvfb) or an X display in $DISPLAY");
    }

    const StateFolder state;
    std::vector<std::string> envStrings = childEnvironment(display, state);
    std::vector<char *> env;
    for (std::string &s : envStrings)
        env.push_back(s.data());
    env.push_back(nullptr);

    MapWatcher watcher(display);
    const std::string bare = BARE_WINDOW_PROGRAM;
    // Warm-up: the page cache, fontconfig's cache and the like.
    auto launchOurs = [&] {
        const Launch l = watcher.launch(ours, env.data());
        state.clear();
        return l;
    };
    watcher.launch(bare, env.data());
    launchOurs();

    std::vector<Launch> ourRuns, bareRuns;
    for (int i = 0; i < runs; ++i) {
        // Alternating which goes first evens out drifts in the machine's load.
        if (i % 2 == 0) {
            bareRuns.push_back(watcher.launch(bare, env.data()));
            ourRuns.push_back(launchOurs());
        } else {
            ourRuns.push_back(launchOurs());
            bareRuns.push_back(watcher.launch(bare, env.data()));
        }
    }

    std::printf("bench_startup: %d interleaved launches each on %s, Qt platform xcb\n", runs, platform.c_str());
    std::printf("program: %s\n", ours.c_str());
    std::printf("reference: bare_window, one QMainWindow (810 x 540)\n\n");
    printRow("Spawn to main window mapped", "ms", ourRuns, bareRuns, &Launch::wallMs);
    printRow("CPU time used by then", "ms", ourRuns, bareRuns, &Launch::cpuMs);
    printRow("Resident memory at that moment", "MB", ourRuns, bareRuns, &Launch::rssMb);
    return 0;
}
