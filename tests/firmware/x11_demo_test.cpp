// The demo in the real xzuv on Xvfb, started by its own library entry: its picture
// against the reference, its tune in a WAV capture of the sampled sound; the run
// command without a display; and the installed files.
#include <gtest/gtest.h>
// Xlib's macros clash with GoogleTest's names: its headers come after.
#include <signal.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "picture.h"
#include "wav_reader.h"
#include "x11_harness.h"

namespace {

// The demo's disk as the build made it, in a directory of the test's own.
void copy_demo_disk(const TempDir& dir)
{
    for (const char* name : {"demo", "lib.zuv"})
        std::filesystem::copy_file(std::string(DEMO_DISK) + "/" + name, dir.file(name));
}

// Waits until the window shows the demo; the last difference when it never does.
std::string wait_for_demo(XClient& client, Window window, double seconds)
{
    Picture reference = read_png(demo_reference_path());
    std::string why = "no picture";
    client.wait_for_picture(
        window,
        [&](const std::vector<int>& colours, int width, int height) {
            why = demo_difference(picture_from_colours(colours, width, height), reference);
            return why.empty();
        },
        seconds);
    return why;
}

// Power of one frequency in a stretch of samples (Goertzel).
double power(const std::vector<uint8_t>& s, size_t from, size_t count, double frequency, double rate)
{
    double k = 2 * std::cos(2 * M_PI * frequency / rate), q1 = 0, q2 = 0;
    for (size_t i = from; i < from + count; i++) {
        double q0 = k * q1 - q2 + (double(s[i]) - 128);
        q2 = q1;
        q1 = q0;
    }
    return q1 * q1 + q2 * q2 - k * q1 * q2;
}

double note_frequency(int note) { return 440.0 * std::pow(2.0, (note - 57) / 12.0); }  // note 57: A4

// The notes (numbers 12 per octave from C0) heard in the 22050 Hz samples: in each
// window the strongest of `notes` when it carries more than half of their power, a
// run of the same note counted once; as "n n n ".
std::string heard(const std::vector<uint8_t>& samples, const std::vector<int>& notes, double window_seconds)
{
    std::string sequence;
    int last = -1;
    size_t size = size_t(22050 * window_seconds);
    for (size_t at = 0; at + size < samples.size(); at += size / 2) {
        int best = -1;
        double best_power = 0, total = 0;
        for (int note : notes) {
            double p = power(samples, at, size, note_frequency(note), 22050);
            total += p;
            if (p > best_power) {
                best_power = p;
                best = note;
            }
        }
        if (best < 0 || best_power <= total / 2 || best == last) continue;
        sequence += std::to_string(best) + " ";
        last = best;
    }
    return sequence;
}

}  // namespace

TEST(DemoX11, LibraryEntryShowsTheDemoAndPlaysItsTune)
{
    Xvfb server;
    TempDir dir;
    copy_demo_disk(dir);
    std::string wav = dir.file("sound.wav");
    Child xzuv({build_path("xzuv"), "-i", build_path("romimage.zuv"), "-c", dir.path(), "demo"},
               {"DISPLAY=" + server.display_name(), "ZUVDSP=" + wav}, dir.path());
    XClient client(server.display_name());
    Window window = client.find_emulator_window();
    ASSERT_NE(window, 0u) << xzuv.err();
    EXPECT_EQ(wait_for_demo(client, window, 60), "");

    // Twelve seconds of sound, then a quit signal ends the recording.
    ASSERT_TRUE(wait_for_file_size(wav, 44 + 22050 * 12, 120)) << xzuv.err();
    kill(xzuv.pid(), SIGTERM);  // a quit signal: the sound output closes its file
    ASSERT_TRUE(xzuv.wait(20));
    WavFile w = read_wav(wav);
    ASSERT_TRUE(w.valid);
    ASSERT_EQ(w.rate, 22050u);

    // Each voice's notes in order: the melody's first bar, the bass's four bars.
    std::string melody = heard(w.samples, {64, 65, 67, 69, 71, 72, 74, 76, 77, 79}, 0.1);
    EXPECT_NE(melody.find("64 67 72 67 64 67 72 76 "), std::string::npos) << "melody heard: " << melody;
    std::string bass = heard(w.samples, {28, 29, 31, 33, 36, 38}, 0.2);
    EXPECT_NE(bass.find("36 31 36 33 28 33 29 36 29 31 38 31 "), std::string::npos) << "bass heard: " << bass;
}

TEST(DemoX11, RunCommandWithoutDisplaySavesAScreenshotOfTheDemo)
{
    TempDir dir;
    ProcessOptions options;
    options.cwd = dir.path();
    options.env = {"DISPLAY=", "ZUV_BUILD=" + build_path(""), "ZUV_DEMO_SECONDS=8",
                   "ZUV_DEMO_SHOT=" + dir.file("shot.png")};
    options.timeout_seconds = 120;
    ProcessResult r = run_process({source_path("tools/run-demo")}, options);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("screenshot saved to " + dir.file("shot.png")), std::string::npos) << r.out;
    EXPECT_EQ(demo_difference(read_png(dir.file("shot.png")), read_png(demo_reference_path())), "");
}

// On a desktop of any depth the run command opens xzuv's window there, the picture
// enlarged by the largest whole factor that fits in two thirds of the desktop's height,
// or by the one ZUVSCALE names; closing the window ends it.
TEST(DemoX11, RunCommandOnTheDesktopEnlargesThePicture)
{
    struct Case {
        int depth;
        const char* scale;
        int factor;
    };
    const Case cases[] = {{24, "", 2}, {24, "3", 3}, {16, "", 2}, {8, "", 2}};
    Picture reference = read_png(demo_reference_path());
    for (const Case& c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.depth) + " ZUVSCALE=" + c.scale);
        Xvfb desktop(c.depth, {}, "1280x800");
        TempDir dir;
        Child demo({source_path("tools/run-demo"), "-q"},
                   {"DISPLAY=" + desktop.display_name(), "ZUV_BUILD=" + build_path(""),
                    std::string("ZUVSCALE=") + c.scale},
                   dir.path());
        XClient client(desktop.display_name());
        Window window = client.find_emulator_window(60);
        ASSERT_NE(window, 0u) << demo.out() << demo.err();
        EXPECT_NE(demo.out().find("depth " + std::to_string(c.depth) + "), the picture " + std::to_string(c.factor) +
                                  " times enlarged"),
                  std::string::npos)
            << demo.out();
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(client.display(), window, &attributes));
        const int width = 328 * c.factor, height = 264 * c.factor;
        EXPECT_EQ(attributes.width, width);
        EXPECT_EQ(attributes.height, height);
        // The window shows the demo in blocks of factor x factor pixels.
        std::string why = "no picture";
        EXPECT_TRUE(client.wait_for_picture(
            window,
            [&](const std::vector<int>& p, int w, int h) {
                if (w != width || h != height) return false;
                std::vector<int> one(328 * 264);
                for (int y = 0; y < h; y++)
                    for (int x = 0; x < w; x++) {
                        int corner = p[size_t((y - y % c.factor) * w + x - x % c.factor)];
                        if (p[size_t(y * w + x)] != corner) return (why = "a block of mixed colours"), false;
                        one[size_t(y / c.factor * 328 + x / c.factor)] = corner;
                    }
                why = demo_difference(picture_from_colours(one, 328, 264), reference);
                return why.empty();
            },
            60))
            << why;

        XEvent close = {};
        close.xclient.type = ClientMessage;
        close.xclient.window = window;
        close.xclient.message_type = XInternAtom(client.display(), "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = long(XInternAtom(client.display(), "WM_DELETE_WINDOW", False));
        XSendEvent(client.display(), window, False, NoEventMask, &close);
        XFlush(client.display());
        ASSERT_TRUE(demo.wait(30));
        EXPECT_EQ(demo.status(), 0) << demo.out() << demo.err();
    }
}

TEST(DemoX11, InstalledFilesRunTheDemo)
{
    TempDir prefix;
    ProcessResult install =
        run_process({"/usr/bin/env", "cmake", "--install", build_path(""), "--prefix", prefix.path()});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    for (const char* file : {"bin/xzuv", "bin/zuv", "share/zuv/romimage.zuv", "share/zuv/demo/demo",
                             "share/zuv/demo/lib.zuv"})
        EXPECT_TRUE(std::filesystem::exists(prefix.file(file))) << file;

    // As the README says: ZUVIMAGE names the firmware, -c the demo's directory.
    Xvfb server;
    TempDir work;
    Child xzuv({prefix.file("bin/xzuv"), "-q", "-c", prefix.file("share/zuv/demo"), "demo"},
               {"DISPLAY=" + server.display_name(), "ZUVIMAGE=" + prefix.file("share/zuv/romimage.zuv")},
               work.path());
    XClient client(server.display_name());
    Window window = client.find_emulator_window();
    ASSERT_NE(window, 0u) << xzuv.err();
    EXPECT_EQ(wait_for_demo(client, window, 60), "");
}
