// Start-up of the main window against an empty nine-tab Qt window.
//
// The figure that counts is the wait a user has: BM_StartupExecToMap starts
// the real program and, as a program of its own, the empty window, pair by
// pair, and times each from just before exec to its window mapped on the X
// display, as the display server reports it. That includes everything before
// main: the loader mapping and relocating the shared libraries.
//
// BM_StartupRatio times from entering main: the program re-runs itself once
// per sample, alternating the two windows, and each child reports the
// milliseconds from main to the first paint of its window, with the phases
// in between. The parent reports the medians and their ratio as counters.
//
// The in-process benchmarks below it time the same windows built again in a
// warm process (fonts and style already loaded), what start-up leaves for
// later (the tabs built on first need), and the keyring probe.
#include "bare_window.h"
#include "core/storage/secret_store.h"
#include "ui/grant_app.h"
#include "ui/services/keychain_store.h"
#include "ui/style_sheets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QMainWindow>
#include <QSize>
#include <QTabWidget>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#ifdef MIRELDEV_BENCH_XCB
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

extern char** environ;
#endif

namespace {

constexpr int SAMPLES = 9;

// Waits for the first paint of `w` after show().
class PaintWatch final : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted = true;
        return false;
    }
};

void show_until_painted(QWidget& window) {
    PaintWatch watch;
    window.installEventFilter(&watch);
    window.show();
    QElapsedTimer guard;
    guard.start();
    while (!watch.painted && guard.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    window.removeEventFilter(&watch);
}

// The offscreen platform's screen is 800 x 800 unless told otherwise, and the
// main window fits itself to its screen: on it the window would be 900 wide
// against the bare window's 1200. Both get a screen like a laptop's, where
// each is 1200 x 760, so that the two paint the same area.
void use_a_large_offscreen_screen() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::strcmp(platform, "offscreen") != 0) return;
    const auto config = std::filesystem::temp_directory_path() / "mireldev-bench-screen.json";
    FILE* f = std::fopen(config.c_str(), "w");
    // Without the file the sizes differ, and BM_StartupRatio says so.
    if (!f) return;
    const bool written = std::fputs(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1600, "height": 1000,)"
                                    R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})",
                                    f) >= 0;
    if (std::fclose(f) != 0 || !written) return;
    ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.native()).c_str(), 1);
}

void empty_home() {
    const auto home = std::filesystem::temp_directory_path() / "mireldev-bench-home";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    // MIRELDEV_BENCH_LIBRARY=FILE starts with that passage library beside the
    // document: it must cost nothing until it is needed.
    if (const char* library = std::getenv("MIRELDEV_BENCH_LIBRARY")) {
        std::filesystem::create_directories(home / ".corvell_grant_finder");
        std::filesystem::copy_file(library, home / ".corvell_grant_finder" / "library.sqlite3");
    }
}

// ---- one cold start, in a child process --------------------------------

// The main thread's processor time, in ms: on a shared, loaded machine it
// moves far less than the wall clock.
double cpu_ms() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Runs what main() runs, up to the first paint, and prints the phases as
// "name wall_ms cpu_ms" lines, each counted from entering main.
// "app-sheet-first" sets the style sheet before the window, as main once did.
int child_start(const std::string& which, int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    const double cpu0 = cpu_ms();
    struct Mark {
        const char* name;
        double wall, cpu;
    };
    std::vector<Mark> marks;
    auto mark = [&](const char* name) {
        marks.push_back({name, static_cast<double>(clock.nsecsElapsed()) / 1e6, cpu_ms() - cpu0});
    };
    QApplication app(argc, argv);
    mark("application");
    QSize size;
    if (which == "bare") {
        auto w = bare_window();
        mark("window");
        show_until_painted(*w);
        mark("painted");
        size = w->size();
    } else {
        QApplication::setApplicationName("MirelDev");
        // An order main() once had: the style sheet before the window.
        if (which == "app-sheet-first") app.setStyleSheet(mireldev::ui::STYLESHEET());
        mireldev::ui::GrantApp w;
        mark("window");
        show_until_painted(w);
        mark("painted");
        size = w.size();
        // What main() runs once the window is up.
        mireldev::ui::install_secret_store();
        w.attach_key_store();
        mark("keys_after_paint");
    }
    for (const auto& m : marks) std::printf("%s %.3f %.3f\n", m.name, m.wall, m.cpu);
    std::printf("size %d %d\n", size.width(), size.height());
    std::fflush(stdout);
    return 0;
}

struct Sample {
    std::map<std::string, double> wall, cpu;
};

Sample run_child(const std::string& self, const std::string& which) {
    const std::string cmd = "'" + self + "' --startup-child=" + which + " 2>/dev/null";
    Sample out;
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe) return out;
    char name[64];
    double wall = 0, cpu = 0;
    while (std::fscanf(pipe, "%63s %lf %lf", name, &wall, &cpu) == 3) {
        out.wall[name] = wall;
        out.cpu[name] = cpu;
    }
    ::pclose(pipe);
    return out;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string g_self;

struct Samples {
    std::map<std::string, std::vector<double>> wall, cpu;
    void add(const Sample& s) {
        for (const auto& [k, v] : s.wall) wall[k].push_back(v);
        for (const auto& [k, v] : s.cpu) cpu[k].push_back(v);
    }
};

// Counters: the medians of both windows from entering main to first paint,
// wall clock and the main thread's processor time, their ratios (the figure
// to keep under 1.5), and the main window's phases in processor time. The
// credential store is attached after the first paint, as main() does, so
// its phase is reported but not part of the figure.
void BM_StartupRatio(benchmark::State& state) {
    Samples bare, app;
    for (auto _ : state) {
        for (int i = 0; i < SAMPLES; ++i) {
            // Alternating, so that both see the same load on a shared machine.
            bare.add(run_child(g_self, "bare"));
            app.add(run_child(g_self, "app"));
        }
    }
    const double bare_ms = median(bare.wall["painted"]);
    const double app_ms = median(app.wall["painted"]);
    const double bare_cpu = median(bare.cpu["painted"]);
    const double app_cpu = median(app.cpu["painted"]);
    if (bare_ms <= 0 || app_ms <= 0 || bare_cpu <= 0) {
        state.SkipWithError("a child start did not report");
        return;
    }
    // A smaller window paints less: the ratio means something only when
    // both windows have the same size.
    // (A child prints its width and height as the two figures of a "size" line.)
    if (median(bare.wall["size"]) != median(app.wall["size"]) || median(bare.cpu["size"]) != median(app.cpu["size"])) {
        state.SkipWithError("the two windows differ in size");
        return;
    }
    state.counters["bare_ms"] = bare_ms;
    state.counters["app_ms"] = app_ms;
    state.counters["ratio"] = app_ms / bare_ms;
    state.counters["bare_cpu_ms"] = bare_cpu;
    state.counters["app_cpu_ms"] = app_cpu;
    state.counters["cpu_ratio"] = app_cpu / bare_cpu;
    double before = 0;
    for (const char* phase : {"application", "window", "painted", "keys_after_paint"}) {
        const double at = median(app.cpu[phase]);
        state.counters[std::string("cpu_") + phase] = at - before;
        before = at;
    }
}

// ---- from exec to the window on the display ------------------------------

constexpr int EXEC_PAIRS = 15;

#ifdef MIRELDEV_BENCH_XCB
double monotonic_ms() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The X display, told to report every window mapped on its root.
class DisplayWatch final {
public:
    DisplayWatch() : m_conn(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(m_conn)) return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_conn, m_root, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_WM_PID";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, sizeof name - 1, name), nullptr);
        if (atom) m_pid_atom = atom->atom;
        std::free(atom);
        m_ok = m_pid_atom != XCB_ATOM_NONE;
    }
    ~DisplayWatch() { xcb_disconnect(m_conn); }
    DisplayWatch(const DisplayWatch&) = delete;
    DisplayWatch& operator=(const DisplayWatch&) = delete;

    bool ok() const { return m_ok; }

    struct Start {
        double ms = -1;  // from before exec to the map; -1: none within the bound
        int width = 0, height = 0;
    };

    // Starts `program` with an empty home folder and waits, up to 10 s, for
    // the display to map a window that the new process owns (Qt sets
    // _NET_WM_PID on its windows); then ends the process.
    Start start(const char* program) {
        Start out;
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>(program), nullptr};
        pid_t pid = -1;
        const double t0 = monotonic_ms();
        const int spawned = posix_spawn(&pid, program, &files, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&files);
        if (spawned != 0) return out;
        const int fd = xcb_get_file_descriptor(m_conn);
        while (out.ms < 0 && monotonic_ms() - t0 < 10000) {
            xcb_generic_event_t* event = xcb_poll_for_event(m_conn);
            if (!event) {
                pollfd p{fd, POLLIN, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                const double at = monotonic_ms() - t0;
                if (!map->override_redirect && owner(map->window) == pid) {
                    out.ms = at;
                    size_of(map->window, out);
                }
            }
            std::free(event);
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return out;
    }

private:
    pid_t owner(xcb_window_t window) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_conn, xcb_get_property(m_conn, 0, window, m_pid_atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        pid_t pid = -1;
        if (reply && xcb_get_property_value_length(reply) == 4) {
            pid = static_cast<pid_t>(*static_cast<const uint32_t*>(xcb_get_property_value(reply)));
        }
        std::free(reply);
        return pid;
    }

    void size_of(xcb_window_t window, Start& out) {
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, window), nullptr);
        if (g) {
            out.width = g->width;
            out.height = g->height;
        }
        std::free(g);
    }

    xcb_connection_t* m_conn;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pid_atom = XCB_ATOM_NONE;
    bool m_ok = false;
};
#endif

// Counters: the medians of the real program and of the empty window, from
// just before exec to the window mapped, their ratio (the figure to keep
// under 1.5) and the median of the pairs' own ratios.
void BM_StartupExecToMap(benchmark::State& state) {
#ifndef MIRELDEV_BENCH_XCB
    state.SkipWithError("built without libxcb: cannot watch an X display");
#else
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!std::getenv("DISPLAY") || !platform || std::strncmp(platform, "xcb", 3) != 0) {
        state.SkipWithError(
            "needs an X display: run under Xvfb with QT_QPA_PLATFORM=xcb "
            "(xvfb-run -a -s \"-screen 0 1600x1000x24\" env QT_QPA_PLATFORM=xcb ...)");
        return;
    }
    DisplayWatch display;
    if (!display.ok()) {
        state.SkipWithError("cannot open the X display");
        return;
    }
    std::vector<double> app, bare, pair_ratio;
    bool same_size = true;
    for (auto _ : state) {
        for (int i = 0; i < EXEC_PAIRS; ++i) {
            // Alternating, so that both see the same load on a shared machine.
            empty_home();
            const DisplayWatch::Start a = display.start(MIRELDEV_PROGRAM);
            const DisplayWatch::Start b = display.start(BARE_WINDOW_PROGRAM);
            if (a.ms < 0 || b.ms < 0) continue;
            same_size = same_size && a.width == b.width && a.height == b.height;
            app.push_back(a.ms);
            bare.push_back(b.ms);
            pair_ratio.push_back(a.ms / b.ms);
        }
    }
    if (app.size() < EXEC_PAIRS / 2 + 1) {
        state.SkipWithError("most starts did not map a window within 10 s");
        return;
    }
    if (!same_size) {
        state.SkipWithError("the two windows differ in size");
        return;
    }
    const double app_ms = median(app);
    const double bare_ms = median(bare);
    state.counters["app_ms"] = app_ms;
    state.counters["bare_ms"] = bare_ms;
    state.counters["ratio"] = app_ms / bare_ms;
    state.counters["pair_ratio"] = median(pair_ratio);
    state.counters["pairs"] = static_cast<double>(app.size());
#endif
}

// ---- warm, in-process ---------------------------------------------------

void BM_BareNineTabWindow(benchmark::State& state) {
    for (auto _ : state) {
        auto w = bare_window();
        show_until_painted(*w);
    }
}

void BM_MainWindowEmptyDocument(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        empty_home();
        state.ResumeTiming();
        mireldev::ui::GrantApp w;
        show_until_painted(w);
    }
}

// What start-up leaves for later: building the eight tabs the window does not
// build with itself, as when the user opens each one.
void BM_BuildRemainingTabs(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        empty_home();
        auto w = std::make_unique<mireldev::ui::GrantApp>();
        state.ResumeTiming();
        w->build_all_tabs();
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
}

// The credential-store probe that main runs after the first paint: here with no
// session bus, the case of a machine without a keyring.
void BM_KeyringProbe(benchmark::State& state) {
    for (auto _ : state) {
        mireldev::ui::KeychainSecretStore store;
        benchmark::DoNotOptimize(store.probe());
    }
    mireldev::set_secret_store(std::make_shared<mireldev::MemorySecretStore>());
}

BENCHMARK(BM_StartupExecToMap)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StartupRatio)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BareNineTabWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MainWindowEmptyDocument)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BuildRemainingTabs)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_KeyringProbe)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    use_a_large_offscreen_screen();
    for (int i = 1; i < argc; ++i) {
        constexpr const char* flag = "--startup-child=";
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) {
            empty_home();
            return child_start(argv[i] + std::strlen(flag), argc, argv);
        }
    }
    g_self = std::filesystem::read_symlink("/proc/self/exe").native();
    QApplication app(argc, argv);
    app.setStyleSheet(mireldev::ui::STYLESHEET());
    empty_home();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
