// Times full-screen captures to every format with our capture tool and, in
// the same run, with the capture tools of the system (scrot, maim,
// ImageMagick's import) where installed, on an Xvfb screen of each size
// showing a realistic desktop. Every process is started and timed directly
// (fork, exec, wait4): wall time, CPU time (user + system), peak memory.
// The order of the tools rotates from round to round; a tool that fails is
// an error, except in the first (warm-up) round, where a system tool that
// cannot write a format is left out of it. The grab floor is a process that
// only has the X server copy the screen into shared memory (MIT-SHM) and
// writes nothing: the least any capture costs. Beside it, "ours: grab" is our
// tool's own grab path alone, also writing nothing. FENNROW_BENCH_BASELINE may
// name an earlier build of our tool to time beside it.
//
// The system's tools are run with the settings of our files wherever they
// have an option for it (JPEG quality and chroma, bit depth, compression,
// no pointer in the picture); what cannot be made the same is printed
// beside the figures, so that sizes and times are read for what they are.
//
//   capture_bench TOOL DESKTOP GRAB OUR_GRAB [RUNS] [SIZES] [FORMATS]
//   e.g. capture_bench ... 15 1920x1080,3840x2160 png,jpg

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Sample {
    double wallMs = 0;
    double cpuMs = 0;
    double maxRssMb = 0;
};

struct Outcome {
    bool ok = false;
    Sample sample;
    std::string log;
    std::string status; // how it ended, when it failed
};

std::string readFile(const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Runs `argv` to its end, its output in `logPath`.
Outcome run(const std::vector<std::string>& argv, const std::string& logPath)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const double start = now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(log, 1);
        dup2(log, 2);
        execvp(args[0], args.data());
        std::perror(args[0]);
        _exit(127);
    }
    close(log);
    Outcome outcome;
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) {
        outcome.log = "cannot start";
        return outcome;
    }
    outcome.sample.wallMs = now() - start;
    outcome.sample.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
                           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    outcome.sample.maxRssMb = usage.ru_maxrss / 1024.0;
    outcome.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!outcome.ok) {
        outcome.log = readFile(logPath);
        outcome.status = WIFEXITED(status) ? "(exit status " + std::to_string(WEXITSTATUS(status)) + ")"
                                         : "(signal " + std::to_string(WTERMSIG(status)) + ")";
    }
    return outcome;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

// The last line a tool wrote, which is where its reason for failing is.
std::string lastLine(const std::string& log)
{
    const std::vector<std::string> lines = split(log, '\n');
    return lines.empty() ? std::string() : lines.back().substr(0, 120);
}

bool onPath(const std::string& program)
{
    for (const std::string& dir : split(std::getenv("PATH") ? std::getenv("PATH") : "", ':'))
        if (access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

// An Xvfb server of the given size and the bench desktop on it.
struct Screen {
    pid_t server = -1;
    pid_t desktop = -1;

    ~Screen()
    {
        for (pid_t pid : {desktop, server})
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
    }
};

bool startScreen(Screen& screen, const std::string& size, const std::string& desktopProgram)
{
    int displayPipe[2];
    if (pipe(displayPipe) != 0)
        return false;
    const std::string geometry = size + "x24";
    screen.server = fork();
    if (screen.server == 0) {
        close(displayPipe[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        const std::string fd = std::to_string(displayPipe[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", geometry.c_str(), "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(displayPipe[1]);
    char number[32] = {};
    const ssize_t n = read(displayPipe[0], number, sizeof number - 1);
    close(displayPipe[0]);
    if (n <= 0)
        return false;
    const std::string display = ":" + std::to_string(std::atoi(number));
    setenv("DISPLAY", display.c_str(), 1);

    int ready[2];
    if (pipe(ready) != 0)
        return false;
    screen.desktop = fork();
    if (screen.desktop == 0) {
        close(ready[0]);
        dup2(ready[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        execl(desktopProgram.c_str(), desktopProgram.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    char word[16] = {};
    const ssize_t got = read(ready[0], word, sizeof word - 1);
    close(ready[0]);
    return got > 0 && std::strncmp(word, "ready", 5) == 0;
}

struct Tool {
    std::string name;
    std::vector<std::string> argv; // "{out}" stands for the output file
    std::string extension;
    bool writesFile = true;
    // How its file is made to match ours, or how it still differs.
    std::string note;
};

// What our tool writes; the system's tools are set to the same where they can be.
constexpr const char* oursWrites =
    "ours writes: PNG deflate level 2; JPEG quality 92, 4:2:0 chroma; BMP 24 bits; TIFF 8 bits, deflate level 1 "
    "with the horizontal predictor; GIF 256 colours, dithered; PDF and PS flate; JPEG 2000 lossless; no pointer";

std::vector<Tool> toolsFor(const std::string& format, const std::string& ours, const std::string& grab,
                           const std::string& ourGrab)
{
    const std::string ext = format;
    std::vector<Tool> tools;
    tools.push_back({"ours", {ours, "-x", "-t", format, "{out}"}, ext, true, ""});
    // An earlier build of ours to compare with, e.g. before a change.
    if (const char* baseline = std::getenv("FENNROW_BENCH_BASELINE"); baseline && *baseline)
        tools.push_back({"baseline", {baseline, "-x", "-t", format, "{out}"}, ext, true, ""});
    if (onPath("scrot")) {
        // No pointer unless asked (-p). Its -q is JPEG quality, and for PNG
        // sets the deflate level to 9 - q / 10: its default of 75 is our 2.
        Tool scrot{"scrot", {"scrot", "-o"}, ext, true, "as ours"};
        if (format == "jpg") {
            scrot.argv.insert(scrot.argv.end(), {"-q", "92"});
            scrot.note = "as ours (-q 92)";
        } else if (format == "tif") {
            scrot.note = "differs: deflate without a predictor (no option for one)";
        }
        scrot.argv.push_back("{out}");
        tools.push_back(scrot);
    }
    if (onPath("maim")) {
        // -u leaves the pointer out, as ours does unless asked. Its quality
        // goes in steps of 1 to 10: for JPEG about 11 of JPEG quality each
        // (7, its default, is 66; 10 is 100), so 9, which is 88, comes
        // nearest to 92; for PNG the deflate level plus one.
        Tool maim{"maim", {"maim", "-u", "-f", format == "tif" ? "tiff" : format}, ext, true, "as ours"};
        if (format == "jpg") {
            maim.argv.insert(maim.argv.end(), {"-m", "9"});
            maim.note = "differs: quality 88 (-m 9, its nearest step to 92)";
        } else if (format == "png") {
            maim.argv.insert(maim.argv.end(), {"-m", "3"});
            maim.note = "differs: RGBA, with an alpha channel (no option against it); -m 3 for deflate level 2";
        }
        maim.argv.push_back("{out}");
        tools.push_back(maim);
    }
    if (onPath("import")) {
        // -depth 8: left to itself it writes the 16 bits a channel it
        // works in (TIFF, JPEG 2000).
        Tool import{"import", {"import", "-silent", "-window", "root", "-depth", "8"}, ext, true, "as ours"};
        if (format == "jpg") {
            import.argv.insert(import.argv.end(), {"-quality", "92", "-sampling-factor", "2x2"});
            import.note = "as ours (-quality 92 -sampling-factor 2x2)";
        } else if (format == "tif") {
            // Its -quality is the deflate level times ten for TIFF.
            import.argv.insert(import.argv.end(),
                               {"-compress", "zip", "-quality", "10", "-define", "tiff:predictor=2"});
            import.note = "as ours (-depth 8 -compress zip -quality 10 -define tiff:predictor=2)";
        } else if (format == "png") {
            // Tens: the deflate level; 5: each row's filter chosen as ours are.
            import.argv.insert(import.argv.end(), {"-quality", "25"});
            import.note = "as ours (-depth 8 -quality 25)";
        } else if (format == "gif") {
            import.note = "differs: its own palette and dithering";
        } else if (format == "jp2") {
            // Lossy unless told.
            import.argv.insert(import.argv.end(), {"-quality", "100"});
            import.note = "as ours (-depth 8 -quality 100)";
        }
        import.argv.push_back("{out}");
        tools.push_back(import);
    }
    tools.push_back({"ours: grab", {ourGrab}, "", false, "our grab path alone, writes nothing"});
    tools.push_back({"grab floor", {grab}, "", false, "bare MIT-SHM grab of the screen, writes nothing"});
    return tools;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s TOOL DESKTOP GRAB OUR_GRAB [RUNS] [SIZES] [FORMATS]\n", argv[0]);
        return 2;
    }
    const std::string ours = argv[1], desktopProgram = argv[2], grab = argv[3], ourGrab = argv[4];
    const int runs = argc > 5 ? std::max(1, std::atoi(argv[5])) : 9;
    const std::vector<std::string> sizes = split(argc > 6 ? argv[6] : "1920x1080,3840x2160", ',');
    const std::vector<std::string> formats = split(argc > 7 ? argv[7] : "png,jpg,bmp,tif,gif,pdf,ps,jp2", ',');

    char outTemplate[] = "/tmp/capture-bench-XXXXXX";
    const char* out = mkdtemp(outTemplate);
    if (!out) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = out;
    const std::string logPath = folder + "/log";
    int failures = 0;

    std::printf("%s\n", oursWrites);
    std::printf("%-10s %-6s %-10s %9s %9s %8s %12s %9s %9s  %s\n", "screen", "format", "tool", "wall ms", "cpu ms",
                "rss MB", "file bytes", "wall/ours", "cpu/ours", "file settings");
    for (const std::string& size : sizes) {
        // A server now and then fails to come up right after another ended.
        std::unique_ptr<Screen> screen;
        for (int attempt = 0; attempt < 3 && !screen; ++attempt) {
            screen = std::make_unique<Screen>();
            if (!startScreen(*screen, size, desktopProgram)) {
                screen.reset();
                sleep(1);
            }
        }
        if (!screen) {
            std::fprintf(stderr, "cannot start a %s screen with the bench desktop\n", size.c_str());
            return 1;
        }
        for (const std::string& format : formats) {
            std::vector<Tool> tools = toolsFor(format, ours, grab, ourGrab);
            std::map<std::string, std::vector<Sample>> samples;
            std::map<std::string, long long> fileBytes;
            std::vector<bool> included(tools.size(), true);
            std::vector<std::optional<std::string>> unsupported(tools.size()); // and the tool's reason
            for (int round = 0; round <= runs; ++round) {
                for (size_t k = 0; k < tools.size(); ++k) {
                    const size_t index = (k + size_t(round)) % tools.size(); // rotate the order
                    if (!included[index])
                        continue;
                    const Tool& tool = tools[index];
                    const std::string file = folder + "/shot." + tool.extension;
                    unlink(file.c_str());
                    std::vector<std::string> command = tool.argv;
                    for (std::string& a : command)
                        if (a == "{out}")
                            a = file;
                    const Outcome outcome = run(command, logPath);
                    struct stat info {};
                    const bool wrote = !tool.writesFile || (stat(file.c_str(), &info) == 0 && info.st_size > 0);
                    if (!outcome.ok || !wrote) {
                        if (round == 0 && index != 0 && tool.writesFile) {
                            included[index] = false; // a system tool without this format
                            unsupported[index] = lastLine(outcome.ok ? "no file written" : outcome.log);
                            continue;
                        }
                        std::fprintf(stderr, "%s %s %s failed: %s\n", size.c_str(), format.c_str(), tool.name.c_str(),
                                     outcome.ok ? "no file written" : (outcome.log + outcome.status).c_str());
                        ++failures;
                        included[index] = false;
                        continue;
                    }
                    if (round == 0)
                        continue; // warm-up: caches, not counted
                    samples[tool.name].push_back(outcome.sample);
                    fileBytes[tool.name] = tool.writesFile ? info.st_size : -1;
                }
            }
            auto medianOf = [&](const std::string& name, double Sample::*field) {
                std::vector<double> values;
                for (const Sample& s : samples[name])
                    values.push_back(s.*field);
                return median(values);
            };
            const double oursWall = medianOf("ours", &Sample::wallMs), oursCpu = medianOf("ours", &Sample::cpuMs);
            for (size_t index = 0; index < tools.size(); ++index) {
                const std::string& name = tools[index].name;
                if (!included[index] || samples[name].empty()) {
                    if (unsupported[index])
                        std::printf("%-10s %-6s %-10s  cannot write this format here: %s\n", size.c_str(),
                                    format.c_str(), name.c_str(), unsupported[index]->c_str());
                    else
                        std::printf("%-10s %-6s %-10s  failed\n", size.c_str(), format.c_str(), name.c_str());
                    continue;
                }
                const double wall = medianOf(name, &Sample::wallMs), cpu = medianOf(name, &Sample::cpuMs);
                const std::string bytes = fileBytes[name] >= 0 ? std::to_string(fileBytes[name]) : "-";
                std::printf("%-10s %-6s %-10s %9.1f %9.1f %8.1f %12s %8.2fx %8.2fx  %s\n", size.c_str(),
                            format.c_str(), name.c_str(), wall, cpu, medianOf(name, &Sample::maxRssMb), bytes.c_str(),
                            oursWall > 0 ? wall / oursWall : 0.0, oursCpu > 0 ? cpu / oursCpu : 0.0,
                            tools[index].note.c_str());
            }
            std::fflush(stdout);
        }
    }
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    std::printf("(medians of %d rotated rounds after one warm-up, %ld cores; ratios > 1 mean slower or costlier "
                "than ours)\n"
                "(\"differs\": that tool has no option to write the file as ours does, so its size and times are not "
                "like for like)\n",
                runs, cores);
    std::string cleanup = folder;
    for (const char* leaf : {"/log", "/shot.png", "/shot.jpg", "/shot.bmp", "/shot.tif", "/shot.gif", "/shot.pdf",
                             "/shot.ps", "/shot.jp2"})
        unlink((folder + leaf).c_str());
    rmdir(folder.c_str());
    return failures ? 1 : 0;
}
