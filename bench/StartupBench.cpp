// Start-up benchmark: time from start to the first mapped window, the CPU
// time spent until then, and resident memory once the window has settled,
// for several programs started alternately on one X display.
//
//   bench_startup [--runs N] [--settle MS] [--smaps FILE] [--instructions]
//                 NAME=PROGRAM...
//
// The first program is the baseline: every other one is also given as the
// ratio of its median to the baseline's, and as the median of its ratios to
// the baseline's start in the same round ("paired"). Each round starts every
// program once, in an order that rotates from round to round, so that a
// machine that gets busier or quieter during the run weighs on all of them
// alike.
//
// "Mapped" is taken from the X server itself: this program selects
// SubstructureNotify on the root window before starting a program, and the
// clock stops at the first MapNotify of a top-level window. The server sends
// that event the moment it maps the window, so neither polling nor the
// program's own idea of when it is shown enters the figure. Run it on a
// display of its own (Xvfb) with no window manager: a manager would turn the
// map into a request and add its own time.
//
// The CPU time is the kernel's count for all the program's threads
// (/proc/PID/task/*/schedstat) read when the map is seen. It does not include
// waiting for a busy processor, so on a shared machine it is the steadier of
// the two figures; the wall-clock time is what a user waits.
//
// With --instructions each program is also started once under valgrind's
// callgrind, which writes its count of executed instructions the moment the
// program asks the server to map its window (xcb_map_window), and again when
// it starts its first paint. That count does not depend on the machine's
// load at all, but leaves out what the kernel does for the program (mapping
// libraries, page faults).
//
// No Qt here: the yardstick shares nothing with what it measures beyond what
// the system shares anyway.

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Sample
{
    double startMs;
    double cpuMs;
    double rssMiB;
};

// What a window showed: its pixels as the server holds them.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

struct Program
{
    std::string name;
    std::string path;
    std::vector<Sample> samples;
    Picture picture; // at the last start
};

struct Mapped
{
    Clock::time_point when;
    xcb_window_t window;
};

[[noreturn]] void fail(const std::string &message)
{
    std::fprintf(stderr, "bench_startup: %s\n", message.c_str());
    std::exit(2);
}

std::string procPath(pid_t pid, const std::string &entry)
{
    return "/proc/" + std::to_string(pid) + "/" + entry;
}

// Resident set in MiB, from the kernel's own count.
double residentMiB(pid_t pid)
{
    std::ifstream status(procPath(pid, "status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return -1;
}

// CPU time of every thread so far, in ms; the first field of schedstat is
// the time spent running, in nanoseconds.
double cpuMs(pid_t pid)
{
    double total = 0;
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator(procPath(pid, "task"), error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        unsigned long long running = 0;
        if (schedstat >> running)
            total += static_cast<double>(running) / 1e6;
    }
    return total;
}

void copyFile(const std::string &from, const std::string &to)
{
    std::ifstream in(from);
    std::ofstream out(to);
    out << in.rdbuf();
}

class Display
{
public:
    Display()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            fail("cannot connect to the X display named by DISPLAY");
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t *error = xcb_request_check(
            m_connection,
            xcb_change_window_attributes_checked(m_connection, m_root, XCB_CW_EVENT_MASK, &mask));
        if (error) {
            std::free(error);
            fail("cannot watch the root window");
        }
    }

    ~Display() { xcb_disconnect(m_connection); }

    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    // Drops whatever the previous program left behind (its unmap and destroy
    // notifications), after a round trip so that nothing is still on its way.
    void drain()
    {
        std::free(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
            std::free(event);
    }

    // Waits for the first top-level window to be mapped; nothing if the
    // program ends first or the deadline passes.
    std::optional<Mapped> waitForMap(pid_t pid, Clock::time_point deadline)
    {
        pollfd watched{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                std::optional<Mapped> mapped;
                if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                    const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                    if (map->event == m_root)
                        mapped = Mapped{Clock::now(), map->window};
                }
                std::free(event);
                if (mapped)
                    return mapped;
            }
            if (xcb_connection_has_error(m_connection))
                fail("the X display went away");
            if (waitpid(pid, nullptr, WNOHANG) == pid)
                return std::nullopt;
            poll(&watched, 1, 50);
        }
        return std::nullopt;
    }

    Picture picture(xcb_window_t window)
    {
        Picture picture;
        xcb_get_geometry_reply_t *geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        if (!geometry)
            return picture;
        picture.width = geometry->width;
        picture.height = geometry->height;
        std::free(geometry);

        xcb_get_image_reply_t *image = xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                          uint16_t(picture.width), uint16_t(picture.height), ~0u),
            nullptr);
        if (!image)
            return picture;
        const uint8_t *data = xcb_get_image_data(image);
        picture.pixels.assign(data, data + xcb_get_image_data_length(image));
        std::free(image);
        return picture;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
};

pid_t spawn(const std::vector<std::string> &command)
{
    // The programs' own chatter would only interleave with the figures.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<char *> argv;
    argv.reserve(command.size() + 1);
    for (const std::string &argument : command)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (error)
        fail("cannot start " + command.front() + ": " + std::strerror(error));
    return pid;
}

void stop(pid_t pid)
{
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

Sample runOnce(Display &display, Program &program, std::chrono::milliseconds settle,
               const std::string &smapsFile)
{
    display.drain();
    const Clock::time_point started = Clock::now();
    const pid_t pid = spawn({program.path});

    const auto mapped = display.waitForMap(pid, started + std::chrono::seconds(30));
    if (!mapped) {
        stop(pid);
        fail(program.name + " showed no window");
    }
    Sample sample{std::chrono::duration<double, std::milli>(mapped->when - started).count(),
                  cpuMs(pid), 0};

    std::this_thread::sleep_until(mapped->when + settle);
    sample.rssMiB = residentMiB(pid);
    program.picture = display.picture(mapped->window);
    if (!smapsFile.empty())
        copyFile(procPath(pid, "smaps"), smapsFile);
    stop(pid);
    return sample;
}

// The count of executed instructions in one part of a callgrind output; none
// while the part has not been written.
std::optional<double> callgrindTotal(const std::string &file)
{
    std::ifstream counts(file);
    std::string line;
    while (std::getline(counts, line)) {
        if (line.rfind("totals:", 0) == 0)
            return std::strtod(line.c_str() + 7, nullptr);
    }
    return std::nullopt;
}

struct Instructions
{
    double untilMap = 0;
    double untilPaint = 0;
};

// Instructions executed until the program asks for its window to be mapped,
// and until it starts its first paint (Qt Widgets' paintAndFlush, which both
// the yardstick and the calculator go through).
Instructions instructionsUntilMap(Display &display, const Program &program,
                                  const std::string &folder)
{
    display.drain();
    const std::string output = folder + "/" + program.name + ".callgrind";
    const pid_t pid = spawn({"valgrind", "--tool=callgrind", "--dump-before=xcb_map_window",
                             "--dump-before=QWidgetRepaintManager::paintAndFlush*",
                             "--callgrind-out-file=" + output, program.path});
    const auto mapped = display.waitForMap(pid, Clock::now() + std::chrono::minutes(5));
    if (!mapped) {
        stop(pid);
        fail(program.name + " showed no window under valgrind");
    }
    // The dump made before the map is the first part of the output, the one
    // made before the first paint the second.
    std::optional<double> painted;
    const auto giveUp = Clock::now() + std::chrono::minutes(2);
    while (!(painted = callgrindTotal(output + ".2")) && Clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop(pid);
    const std::optional<double> untilMap = callgrindTotal(output + ".1");
    if (!untilMap || !painted)
        fail("valgrind wrote no count for " + program.name);
    return {*untilMap, *untilMap + *painted};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<double> column(const Program &program, double Sample::*field)
{
    std::vector<double> values;
    for (const Sample &sample : program.samples)
        values.push_back(sample.*field);
    return values;
}

// The median over the rounds of a program's figure divided by the
// baseline's in the same round. Starts of one round lie a few hundred
// milliseconds apart, so a load that comes and goes over the run weighs on
// both sides of each quotient alike; on a busy machine this moves far less
// than the quotient of the two medians.
double pairedRatio(const Program &program, const Program &baseline, double Sample::*field)
{
    std::vector<double> ratios;
    for (std::size_t round = 0; round < program.samples.size(); ++round)
        ratios.push_back(program.samples[round].*field / baseline.samples[round].*field);
    return median(ratios);
}

std::string range(const std::vector<double> &values)
{
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    std::ostringstream text;
    text.precision(1);
    text << std::fixed << *low << "-" << *high;
    return text.str();
}

} // namespace

int main(int argc, char *argv[])
{
    int runs = 15;
    int settleMs = 1000;
    std::string smapsFile;
    bool instructions = false;
    std::vector<Program> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (argument == "--settle" && i + 1 < argc) {
            settleMs = std::atoi(argv[++i]);
        } else if (argument == "--smaps" && i + 1 < argc) {
            smapsFile = argv[++i];
        } else if (argument == "--instructions") {
            instructions = true;
        } else if (const auto equals = argument.find('='); equals != std::string::npos) {
            programs.push_back({argument.substr(0, equals), argument.substr(equals + 1), {}, {}});
        } else {
            fail("usage: bench_startup [--runs N] [--settle MS] [--smaps FILE] [--instructions] "
                 "NAME=PROGRAM...");
        }
    }
    if (programs.size() < 2 || runs < 1)
        fail("give a baseline and at least one program to compare with it, and runs >= 1");

    // Whatever platform the caller's environment chose, the windows are to
    // appear on this display.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    Display display;
    const std::chrono::milliseconds settle(settleMs);

    // One untimed start each, so that every program meets warm file caches.
    for (Program &program : programs)
        runOnce(display, program, std::chrono::milliseconds(0), {});

    for (int round = 0; round < runs; ++round) {
        for (std::size_t k = 0; k < programs.size(); ++k) {
            Program &program = programs[(k + round) % programs.size()];
            // What the last program named has mapped, at its last start.
            const bool keepSmaps = &program == &programs.back() && round == runs - 1;
            program.samples.push_back(
                runOnce(display, program, settle, keepSmaps ? smapsFile : std::string()));
        }
        if (isatty(STDERR_FILENO))
            std::fprintf(stderr, "\rround %d/%d", round + 1, runs);
    }
    if (isatty(STDERR_FILENO))
        std::fprintf(stderr, "\n");

    const double baseWall = median(column(programs.front(), &Sample::startMs));
    const double baseCpu = median(column(programs.front(), &Sample::cpuMs));
    std::printf("%-16s %35s %35s %8s\n", "", "time to mapped window (ms)", "CPU until mapped (ms)",
                "RSS");
    std::printf("%-16s %8s %12s %6s %6s %8s %12s %6s %6s %8s\n", "program", "median", "min-max",
                "ratio", "paired", "median", "min-max", "ratio", "paired", "MiB");
    for (const Program &program : programs) {
        const std::vector<double> wall = column(program, &Sample::startMs);
        const std::vector<double> cpu = column(program, &Sample::cpuMs);
        std::printf("%-16s %8.1f %12s %5.2fx %5.2fx %8.1f %12s %5.2fx %5.2fx %8.1f\n",
                    program.name.c_str(), median(wall), range(wall).c_str(),
                    median(wall) / baseWall,
                    pairedRatio(program, programs.front(), &Sample::startMs), median(cpu),
                    range(cpu).c_str(), median(cpu) / baseCpu,
                    pairedRatio(program, programs.front(), &Sample::cpuMs),
                    median(column(program, &Sample::rssMiB)));
    }
    std::printf("%d starts each, alternating; ratio: of the medians; paired: median of the\n"
                "ratios to the baseline's start in the same round; RSS %d ms after the window\n"
                "was mapped\n",
                runs, settleMs);

    // A yardstick is only one if it shows the same window.
    const Picture &reference = programs.front().picture;
    for (const Program &program : programs) {
        if (&program == &programs.front())
            continue;
        const Picture &picture = program.picture;
        if (picture.width != reference.width || picture.height != reference.height) {
            std::printf("%s's window is %dx%d, %s's %dx%d\n", program.name.c_str(), picture.width,
                        picture.height, programs.front().name.c_str(), reference.width,
                        reference.height);
            continue;
        }
        std::size_t differing = 0;
        for (std::size_t i = 0; i + 3 < picture.pixels.size() && i + 3 < reference.pixels.size();
             i += 4) {
            if (!std::equal(picture.pixels.begin() + i, picture.pixels.begin() + i + 4,
                            reference.pixels.begin() + i))
                ++differing;
        }
        if (differing == 0 && picture.pixels.size() == reference.pixels.size())
            std::printf("%s's window shows the same pixels as %s's\n", program.name.c_str(),
                        programs.front().name.c_str());
        else
            std::printf("%s's window differs from %s's in %zu pixels\n", program.name.c_str(),
                        programs.front().name.c_str(), differing);
    }

    if (instructions) {
        char folder[] = "/tmp/bench_startup-XXXXXX";
        if (!mkdtemp(folder))
            fail("cannot make a temporary folder");
        std::vector<Instructions> counts;
        counts.reserve(programs.size());
        for (const Program &program : programs)
            counts.push_back(instructionsUntilMap(display, program, folder));
        std::filesystem::remove_all(folder);

        std::printf("\n%-16s %28s %28s\n", "", "instructions until mapped", "until first paint");
        std::printf("%-16s %21s %6s %21s %6s\n", "program", "millions", "ratio", "millions",
                    "ratio");
        for (std::size_t k = 0; k < programs.size(); ++k) {
            std::printf("%-16s %21.1f %5.2fx %21.1f %5.2fx\n", programs[k].name.c_str(),
                        counts[k].untilMap / 1e6, counts[k].untilMap / counts.front().untilMap,
                        counts[k].untilPaint / 1e6,
                        counts[k].untilPaint / counts.front().untilPaint);
        }
        std::printf("valgrind's callgrind, one start each\n");
    }
    return 0;
}
