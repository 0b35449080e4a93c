// The real zuv on the headless console: scan codes from a file, the screen saved as a
// PNG file. Quit keys, the pause, console switching with its signals, the monitor's
// runs without display, the typing of a library text, and the screen's geometry.
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "host/output_failure.h"
#include "png_frame.h"
#include "screen_picture.h"
#include "test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// A stroke of key 85, which does nothing, takes one frame: a press and the release
// after it are never handled in one poll.
std::string frames(int count)
{
    std::string s;
    for (int i = 0; i < count; i++) s += "\x55\xD5";
    return s;
}
const std::string SYSRQ = "\x54\xD4";

struct Picture : ScreenPicture {
    int colour(int x, int y) const { return console_colour_nearest(at(x, y)); }
};

// zuv on the headless console with scan codes `keys`, its screen saved at the end.
struct HeadlessRun {
    ProcessResult result;
    Picture screen;
};

HeadlessRun run_headless(const std::string& rom, const std::string& keys, const std::vector<std::string>& options = {},
                 const std::string& console = "headless", const std::string& input = "")
{
    TempDir dir;
    dir.write("keys", keys);
    ProcessOptions process;
    process.cwd = dir.path();
    process.input = input;
    process.env = {"ZUVCONSOLE=" + console, "ZUVCONSOLEKEYS=" + dir.file("keys"), "ZUVCONSOLEPNG=" + dir.file("screen.png")};
    std::vector<std::string> argv = {build_path("zuv"), "-q"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("-i");
    argv.push_back(rom);
    HeadlessRun run;
    run.result = run_process(argv, process);
    screen_picture_read_png(dir.file("screen.png"), run.screen);
    return run;
}

// A zuv that the test watches while it runs.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd)
    {
        std::string out = cwd + "/out.txt";
        int in[2];
        if (pipe(in) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            if (chdir(cwd.c_str()) != 0) _exit(126);
            std::vector<std::string> environment = environment_with(env);
            std::vector<char*> args, envp;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
            args.push_back(nullptr);
            envp.push_back(nullptr);
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        close(in[0]);
        input_ = in[1];
        out_ = out;
    }
    ~Child()
    {
        if (input_ >= 0) close(input_);
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    void send(int signal_number) { kill(pid_, signal_number); }
    void write_input(const std::string& text)
    {
        if (write(input_, text.data(), text.size()) != ssize_t(text.size())) ADD_FAILURE() << "can't write to zuv";
    }
    // The processor time used so far (clock ticks) and the state letter, from /proc.
    long ticks(char* state = nullptr) const
    {
        std::string stat = read_file("/proc/" + std::to_string(pid_) + "/stat");
        size_t paren = stat.rfind(')');
        if (paren == std::string::npos) return -1;
        std::istringstream fields(stat.substr(paren + 2));
        std::string field;
        long total = 0;
        for (int i = 3; fields >> field; i++) {
            if (i == 3 && state) *state = field[0];
            if (i == 14 || i == 15) total += atol(field.c_str());
        }
        return total;
    }
    // The exit status once ended (-1 when still running after `seconds`, or by a signal).
    int wait(double seconds)
    {
        auto start = Clock::now();
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() - start > std::chrono::duration<double>(seconds)) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool running() { return waitpid(pid_, nullptr, WNOHANG) == 0; }
    std::string out() const { return read_file(out_); }
    // Waits until zuv has written `text`.
    bool wait_for_output(const std::string& text, double seconds) const
    {
        auto start = Clock::now();
        while (out().find(text) == std::string::npos) {
            if (Clock::now() - start > std::chrono::duration<double>(seconds)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    bool ended_ = false;
    std::string out_;
};

TEST(ConsoleProgram, QuitKeysLeaveWithStatusZero)
{
    struct Case {
        const char* name;
        std::string keys;
        bool quits;
    };
    const Case cases[] = {
        {"Ctrl+Alt+Delete", frames(3) + "\x1D\x38\xE0\x53\xE0\xD3", true},
        {"Ctrl+Alt+keypad .", frames(3) + "\x1D\x38\x53\xD3", true},
        {"SysRq", frames(3) + SYSRQ, true},
        {"Alt+Print Screen", frames(3) + "\x38\xE0\x37\xE0\xB7", true},
        {"right Alt+Print Screen", frames(3) + "\xE0\x38\xE0\x37\xE0\xB7", true},
        {"Ctrl+Delete without Alt", frames(3) + "\x1D\xE0\x53\xE0\xD3", false},
        {"Ctrl+Alt+keypad . let go of Alt first", frames(3) + "\x1D\x38\x53\xB8\xD3", false},
        {"right Ctrl+right Alt+Delete", frames(3) + "\xE0\x1D\xE0\x38\xE0\x53\xE0\xD3", false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("keys", c.keys);
        ProcessOptions options;
        options.cwd = dir.path();
        options.env = {"ZUVCONSOLEKEYS=" + dir.file("keys")};
        options.signal_after_ms = 3000;  // one that does not quit is ended from outside
        options.signal_number = SIGTERM;
        ProcessResult r = run_process({build_path("zuv"), "-q", "-i", test_rom("loop")}, options);
        EXPECT_EQ(r.status, c.quits ? 0 : SIGTERM) << c.name << ": " << r.out << r.err;
    }
}

TEST(ConsoleProgram, PauseSaysComeBackAndWaitsForALine)
{
    // Pause, then (beyond what the poll may have read before the pause) SysRq.
    std::string keys = frames(3) + "\xE1\x1D\x45\xE1\x9D\xC5" + frames(40) + SYSRQ;
    HeadlessRun run = run_headless(test_rom("loop"), keys, {}, "headless", "typed while paused\n");
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(run.result.out, "Come back...\n");

    // Standing still until the line comes.
    TempDir dir;
    dir.write("keys", keys);
    Child zuv({build_path("zuv"), "-q", "-i", test_rom("loop")},
              {"ZUVCONSOLE=headless", "ZUVCONSOLEKEYS=" + dir.file("keys")}, dir.path());
    ASSERT_TRUE(zuv.wait_for_output("Come back...\n", 30));
    char state = '?';
    long before = zuv.ticks(&state);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_LE(zuv.ticks(&state) - before, 1) << "the pause does not stand still";
    EXPECT_EQ(state, 'S');
    zuv.write_input("go on\n");
    EXPECT_EQ(zuv.wait(30), 0) << zuv.out();
}

TEST(ConsoleProgram, AnotherConsoleStopsTheEmulationUntilItIsOursAgain)
{
    // Ctrl+Alt+F2: the release request; SysRq far enough behind to be read after it.
    std::string keys = frames(3) + "\x1D\x38\x3C\xBC\xB8\x9D" + frames(40) + SYSRQ;
    for (int way_back : {SIGUSR2, SIGTERM}) {
        TempDir dir;
        dir.write("keys", keys);
        Child zuv({build_path("zuv"), "-q", "-i", test_rom("loop")},
                  {"ZUVCONSOLE=headless", "ZUVCONSOLEKEYS=" + dir.file("keys")}, dir.path());
        // Unpaced, the loop takes all the processor time it gets while shown.
        long start = -1;
        auto until = Clock::now() + std::chrono::seconds(30);
        char state = 'R';
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            long now = zuv.ticks(&state);
            if (state == 'S' && now == start) break;
            start = now;
            ASSERT_LT(Clock::now(), until) << "zuv does not stand still";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        EXPECT_EQ(zuv.ticks(), start) << "zuv went on while another console was shown";
        EXPECT_TRUE(zuv.running());
        zuv.send(way_back);
        EXPECT_EQ(zuv.wait(30), way_back == SIGUSR2 ? 0 : SIGTERM) << zuv.out();
    }
}

TEST(ConsoleProgram, MonitorRunsWithoutDisplayGoOn)
{
    // x11_frames ends after the number of frames in its autoload file; F12 enters the
    // monitor, whose C, G, N and U run on without the display, paced and unpaced.
    struct Case {
        const char* commands;
        std::vector<std::string> options;
        int stops;  // register displays: the monitor's entry and each step
    };
    const Case cases[] = {
        {"C\n", {}, 1},
        {"C\n", {"-v", "400"}, 1},
        {"G\n", {"-v", "400"}, 1},
        {"N\nN\nC\n", {}, 3},
        {"c\n", {"-v", "400"}, 1},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("autoload.zuv", std::vector<uint8_t>{0x40, 0x03, 200, 0});
        dir.write("keys", frames(3) + "\x58\xD8");
        ProcessOptions options;
        options.cwd = dir.path();
        options.input = c.commands;
        options.env = {"ZUVCONSOLEKEYS=" + dir.file("keys")};
        std::vector<std::string> argv = {build_path("zuv"), "-q"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.insert(argv.end(), {"-i", test_rom("x11_frames")});
        ProcessResult r = run_process(argv, options);
        EXPECT_EQ(r.status, 0) << c.commands << r.out << r.err;
        // The program's end, not the end of the monitor's input, ended zuv.
        int stops = 0;
        for (size_t at = r.out.find("PC=$"); at != std::string::npos; at = r.out.find("PC=$", at + 1)) stops++;
        EXPECT_EQ(stops, c.stops) << c.commands << r.out;
    }
}

TEST(ConsoleProgram, LibraryTextIsTypedThroughTheConsoleKeyboard)
{
    // x11_typing ends with PASS only for the key changes that "aa~B" must give.
    for (const char* text : {"aa~B", "aa~b"}) {
        TempDir dir;
        dir.write("lib.zuv", std::string("typing\t.\t") + text + "\n");
        ProcessOptions options;
        options.cwd = dir.path();
        ProcessResult r = run_process({build_path("zuv"), "-q", "-i", test_rom("x11_typing"), "typing"}, options);
        if (std::string(text) == "aa~B")
            EXPECT_TRUE(rom_passed(r)) << r.out << r.err;
        else
            EXPECT_TRUE(rom_failed(r)) << "the program tells the texts apart: " << r.out;
    }
}

TEST(ConsoleProgram, PictureRowsMatchTheHeadlessFrame)
{
    // The frame of the test front end (row k = raster line 19 + k, 4 border pixels, 320,
    // 4 border pixels) lies at x 156, y 108 of the console's screen.
    for (const char* stem : {"vic_text", "vic_sprites", "vic_border"}) {
        HeadlessRun run = run_headless(test_rom(stem), frames(30) + SYSRQ);
        ASSERT_EQ(run.result.status, 0) << stem << run.result.err;
        ASSERT_EQ(run.screen.width, 640) << stem;
        TempDir dir;
        ProcessOptions options;
        options.cwd = dir.path();
        ProcessResult frame = run_process({build_path("zuv-headless"), "-q", "--frames", "30", "--png",
                                           dir.file("frame.png"), "-i", test_rom(stem)}, options);
        ASSERT_EQ(frame.status, 0) << stem << frame.err;
        PngFrame want;
        ASSERT_EQ(png_read_frame(dir.file("frame.png"), want), "") << stem;
        ASSERT_EQ(want.width, 328);
        long differ = 0;
        for (int y = 0; y < want.height; y++)
            for (int x = 0; x < want.width; x++)
                differ += run.screen.colour(156 + x, 108 + y) != (want.pixels[size_t(y * want.width + x)] & 15);
        EXPECT_EQ(differ, 0) << stem;
        // Nothing outside the rows and columns of the picture.
        EXPECT_EQ(run.screen.colour(151, 200), 0) << stem;
        EXPECT_EQ(run.screen.colour(488, 200), 0) << stem;
        EXPECT_EQ(run.screen.colour(300, 107), 0) << stem;
        EXPECT_EQ(run.screen.colour(300, 373), 0) << stem;
    }
}

TEST(ConsoleProgram, ScreensOfEveryDepthAndSizeShowThePictureCentredAndScaled)
{
    // console_keys shows a white border; its picture on the smallest screen is the reference.
    const std::string keys = frames(30) + SYSRQ;
    HeadlessRun base = run_headless(test_rom("console_keys"), keys);
    ASSERT_EQ(base.result.status, 0) << base.result.err;
    ASSERT_EQ(base.screen.width, 640);
    struct Case {
        const char* console;
        int scale, left, top;
    };
    const Case cases[] = {
        {"headless:640x480x16", 1, 0, 0},     {"headless:640x480x32", 1, 0, 0},
        {"headless:800x600x8", 1, 80, 60},    {"headless:1280x1024x24", 2, 0, 32},
        {"headless:1366x768x32", 1, 363, 144}, {"headless:1920x1440x16", 3, 0, 0},
    };
    for (const Case& c : cases) {
        HeadlessRun run = run_headless(test_rom("console_keys"), keys, {}, c.console);
        ASSERT_EQ(run.result.status, 0) << c.console << run.result.err;
        long differ = 0;
        for (int y = 0; y < run.screen.height; y++)
            for (int x = 0; x < run.screen.width; x++) {
                int px = (x - c.left), py = (y - c.top);
                bool inside = px >= 0 && py >= 0 && px < 640 * c.scale && py < 480 * c.scale;
                int want = inside ? base.screen.colour(px / c.scale, py / c.scale) : 1;  // the border: white
                differ += run.screen.colour(x, y) != want;
            }
        EXPECT_EQ(differ, 0) << c.console;
    }
}

TEST(ConsoleProgram, NoUsableScreenIsAOneLineErrorWithStatusOne)
{
    struct Case {
        std::vector<std::string> env;
        const char* message;
    };
    const Case cases[] = {
        {{"ZUVCONSOLE=framebuffer"}, "zuv: standard input is not a virtual console"},
        {{"ZUVCONSOLE="}, "zuv: standard input is not a virtual console"},
        {{"ZUVCONSOLE=svga"}, "zuv: unknown console `svga' in ZUVCONSOLE"},
        {{"ZUVCONSOLE=headless:320x200x8"}, "zuv: the framebuffer (320x200) is smaller than 640x480"},
        {{"ZUVCONSOLE=headless:640x480x12"}, "zuv: the framebuffer's depth of 12 bits per pixel is not supported"},
        {{"ZUVCONSOLE=headless:big"}, "zuv: ZUVCONSOLE=headless:big: the size is WIDTHxHEIGHTxDEPTH"},
        {{"ZUVCONSOLE=headless", "ZUVCONSOLEKEYS=/nonexistent/keys"}, "zuv: can't open the scan-code file `/nonexistent/keys'"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ProcessOptions options;
        options.cwd = dir.path();
        options.env = c.env;
        ProcessResult r = run_process({build_path("zuv"), "-q", "-i", test_rom("loop")}, options);
        EXPECT_EQ(r.status, 1) << c.env[0];
        EXPECT_EQ(r.err.find(c.message), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "") << c.env[0];
    }
}

// The picture goes through a temporary file beside it and a rename: the one it
// replaces is whole until then, one that cannot be written ends the run with its own
// status, and the temporary file a killed save left is removed at the next start
// (only that picture's, only beside it).
TEST(ConsoleProgram, ScreenGoesThroughATemporaryFileAndAFailureEndsWithItsStatus)
{
    TempDir dir;
    ProcessOptions options;
    options.cwd = dir.path();
    options.env = {"ZUVCONSOLE=headless", "ZUVCONSOLEPNG=" + dir.file("missing/screen.png")};
    ProcessResult r = run_process({build_path("zuv"), "-q", "-i", test_rom("smoke")}, options);
    EXPECT_EQ(r.status, EXIT_OUTPUT_FAILED) << r.err;
    EXPECT_EQ(r.err, "zuv: can't write " + dir.file("missing/screen.png") + ": No such file or directory\n");

    // Away from the directory the drive serves, which has temporary files of its own.
    ASSERT_EQ(mkdir(dir.file("pictures").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("elsewhere").c_str(), 0755), 0);
    dir.write("pictures/screen.png", "the picture before");
    dir.write("pictures/.screen.png.zuv-Ab12cd", "left by a killed save");
    dir.write("pictures/.other.png.zuv-Ab12cd", "another file's");
    dir.write("elsewhere/.screen.png.zuv-Ab12cd", "beside another file");
    options.env = {"ZUVCONSOLE=headless", "ZUVCONSOLEPNG=" + dir.file("pictures/screen.png")};
    r = run_process({build_path("zuv"), "-q", "-i", test_rom("smoke")}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    Picture picture;
    ASSERT_TRUE(screen_picture_read_png(dir.file("pictures/screen.png"), picture));
    EXPECT_EQ(picture.width, 640);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("pictures")))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".other.png.zuv-Ab12cd", "screen.png"}));
    EXPECT_TRUE(std::filesystem::exists(dir.file("elsewhere/.screen.png.zuv-Ab12cd")));
}

TEST(ConsoleProgram, ScreenIsSavedWhenAskedFor)
{
    TempDir dir;
    std::string png = dir.file("asked.png");
    Child zuv({build_path("zuv"), "-q", "-i", test_rom("console_keys")}, {"ZUVCONSOLE=headless", "ZUVCONSOLEPNG=" + png},
              dir.path());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    zuv.send(SIGURG);
    Picture picture;
    auto until = Clock::now() + std::chrono::seconds(30);
    while (!screen_picture_read_png(png, picture) && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(zuv.running()) << "the request ended zuv";
    ASSERT_EQ(picture.width, 640);
    EXPECT_EQ(picture.colour(152, 108), 1) << "the white border of the picture";
    zuv.send(SIGTERM);
    EXPECT_EQ(zuv.wait(30), SIGTERM);
}

}  // namespace
