// The printer on device 4: spool files in the three secondary-address modes, raw jobs,
// and the print command run through the shell once per job with the spool name.
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>

#include "app/settings.h"
#include "chips/vic/frame_output.h"
#include "drive/printer.h"
#include "drive_fixture.h"

namespace {

// Each test gets a print command that records its arguments in "calls" and appends the spool file
// to "printed", and a spool directory inside the test directory. PrintCommand and TMPDIR are
// restored afterwards.
class PrinterTest : public DriveTest {
protected:
    void SetUp() override
    {
        DriveTest::SetUp();
        saved_command_ = PrintCommand;
        const char* tmpdir = getenv("TMPDIR");
        // Whether TMPDIR was set at all is kept, so TearDown can unset it again rather than leave
        // an empty value.
        had_tmpdir_ = tmpdir != nullptr;
        if (tmpdir) saved_tmpdir_ = tmpdir;
        ASSERT_EQ(mkdir(dir_.file("spool").c_str(), 0755), 0);
        setenv("TMPDIR", dir_.file("spool").c_str(), 1);
        // The print command: a real script that records its arguments and the job.
        dir_.write("print.sh",
                   "#!/bin/sh\n"
                   "printf '%s|' \"$@\" >> \"" + dir_.file("calls") + "\"\n"
                   "printf '\\n' >> \"" + dir_.file("calls") + "\"\n"
                   "cat \"$1\" >> \"" + dir_.file("printed") + "\"\n");
        chmod(dir_.file("print.sh").c_str(), 0755);
        // The %s is replaced by the shell-quoted spool name, so the script's $1 is the spool file.
        PrintCommand = dir_.file("print.sh") + " %s";
    }

    void TearDown() override
    {
        // Ends a job a test left open so its spool and command do not reach the next test.
        if (Printer.spool_open) printer_end_job();
        PrintCommand = saved_command_;
        if (had_tmpdir_)
            setenv("TMPDIR", saved_tmpdir_.c_str(), 1);
        else
            unsetenv("TMPDIR");
        DriveTest::TearDown();
    }

    // OPEN 4,4,sa then PRINT#: LISTEN 4, SECOND $6x, the bytes, UNLISTEN.
    void print(int sa, const Bytes& data) { write_channel(sa, data, 4); }
    // CLOSE: LISTEN 4, SECOND $Ex, UNLISTEN.
    void close_printer(int sa) { close_file(sa, 4); }

    // The print commands run on their own: the jobs started so far are waited for.
    void wait_for_jobs()
    {
        // Reaps finished commands and sleeps 1 ms between checks, about ten seconds in all before
        // the assertion fails.
        for (int tries = 0; tries < 10000 && printer_jobs_running(); tries++) {
            printer_reap();
            if (printer_jobs_running()) usleep(1000);
        }
        ASSERT_EQ(printer_jobs_running(), 0u) << "a print command still runs after ten seconds";
    }

    // One line per command run in "calls"; splitting on '|' drops the trailing separator, so
    // "a|b|" gives {"a", "b"}.
    std::vector<std::vector<std::string>> calls()
    {
        wait_for_jobs();
        std::vector<std::vector<std::string>> result;
        // No "calls" file means no command ran yet.
        if (!exists("calls")) return result;
        std::istringstream lines(dir_.read("calls"));
        std::string line;
        while (std::getline(lines, line)) {
            std::vector<std::string> args;
            std::string arg;
            std::istringstream parts(line);
            while (std::getline(parts, arg, '|')) args.push_back(arg);
            result.push_back(args);
        }
        return result;
    }
    std::string printed()
    {
        wait_for_jobs();
        return exists("printed") ? dir_.read("printed") : "";
    }

    std::string saved_command_, saved_tmpdir_;
    bool had_tmpdir_ = false;
};

// Secondary 7 swaps case and turns CR into newline: 0xC8 0x45 0x4C 0x4C 0x4F 13 becomes "Hello\n".
// Secondary 0 keeps every byte but turns CR into newline. Secondaries 1 and 2 print nothing here,
// yet their close still runs one command.
TEST_F(PrinterTest, SecondaryAddressModes)
{
    const struct {
        int sa;
        Bytes data;
        std::string result;
    } cases[] = {
        {7, {0xC8, 0x45, 0x4C, 0x4C, 0x4F, 13}, "Hello\n"},
        {0, {'A', 'b', 0xC1, 13, 13, 0x00, 0xFF}, std::string("Ab\xC1\n\n\0\xFF", 7)},
        {1, {'A', 'B', 13}, ""},
        {2, {'A', 'B', 13}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sa);
        unlink(dir_.file("printed").c_str());
        unlink(dir_.file("calls").c_str());
        clear_st();
        print(c.sa, c.data);
        // Nothing is printed before the close; the data waits in the spool file.
        EXPECT_TRUE(calls().empty());
        close_printer(c.sa);
        EXPECT_EQ(st(), 0);
        ASSERT_EQ(calls().size(), 1u);
        EXPECT_EQ(printed(), c.result);
    }
}

TEST_F(PrinterTest, OneJobPerOpenAndCloseWithTheSpoolName)
{
    // The writes on secondaries 7 and 0 all go to the same job until the close, so one command
    // prints all three lines.
    print(7, {0xC8, 0x49, 13});
    print(7, {0xD4, 0x48, 0x45, 0x52, 0x45, 13});
    print(0, {'X', 13});
    close_printer(7);
    std::vector<std::vector<std::string>> c = calls();
    ASSERT_EQ(c.size(), 1u);
    ASSERT_EQ(c[0].size(), 1u);
    const std::string spool = c[0][0];
    std::string directory = printer_spool_directory();
    EXPECT_EQ(spool.substr(0, directory.size() + 4), directory + "/zuv");
    // The spool name is the directory, '/', "zuv", six characters and ".pr".
    EXPECT_EQ(spool.size(), directory.size() + 1 + 3 + 6 + 3);
    EXPECT_EQ(spool.substr(spool.size() - 3), ".pr");
    EXPECT_EQ(printed(), "Hi\nThere\nX\n");
    // The spool file stays for the print command to deal with.
    EXPECT_EQ(access(spool.c_str(), F_OK), 0);

    // The next job has a new spool file.
    print(0, bytes_of("again\r"));
    close_printer(0);
    c = calls();
    ASSERT_EQ(c.size(), 2u);
    // Each job gets its own spool file, so a command still reading the last one is not disturbed.
    EXPECT_NE(c[1][0], spool);
    EXPECT_EQ(printed(), "Hi\nThere\nX\nagain\n");
}

// Bytes sent after LISTEN 4 with no secondary address stay pending across listens until the UP
// command, which prints them as one job.
TEST_F(PrinterTest, RawDataPrintsAtTheUpCommand)
{
    bus_listen(4);
    for (uint8_t b : bytes_of("raw\r")) bus_send_byte(b);
    bus_unlisten();
    bus_listen(4);
    for (uint8_t b : bytes_of("more\r")) bus_send_byte(b);
    bus_unlisten();
    EXPECT_EQ(st(), 0);
    EXPECT_TRUE(calls().empty());
    command("UP");
    EXPECT_EQ(status(), "00,OK,00,00");
    EXPECT_EQ(calls().size(), 1u);
    EXPECT_EQ(printed(), "raw\nmore\n");
    // Nothing pending: UP prints nothing more.
    command("UP");
    EXPECT_EQ(calls().size(), 1u);
}

TEST_F(PrinterTest, CloseWithoutAJobPrintsNothing)
{
    // A close with no data written starts no command.
    close_printer(4);
    EXPECT_EQ(st(), 0);
    EXPECT_TRUE(calls().empty());
}

TEST_F(PrinterTest, OnlyTheOneSpoolNameIsSubstituted)
{
    // Only the first %s becomes the spool name; the later %d, %x%n, %% and %s reach the script
    // literally.
    PrintCommand = dir_.file("print.sh") + " %s %d %x%n %% %s";
    print(0, bytes_of("x"));
    close_printer(0);
    std::vector<std::vector<std::string>> c = calls();
    ASSERT_EQ(c.size(), 1u);
    ASSERT_EQ(c[0].size(), 5u);
    EXPECT_EQ(c[0][0].substr(c[0][0].size() - 3), ".pr");
    EXPECT_EQ(c[0][1], "%d");
    EXPECT_EQ(c[0][2], "%x%n");
    EXPECT_EQ(c[0][3], "%%");
    EXPECT_EQ(c[0][4], "%s");
    EXPECT_EQ(printer_command_line("lp -s -R %s", "/tmp/zuv123456.pr"), "lp -s -R '/tmp/zuv123456.pr'");
    EXPECT_EQ(printer_command_line("cat", "/tmp/x"), "cat");
    // The name is wrapped in single quotes, and a quote inside it becomes '\'' so the shell still
    // sees one word. A command without %s is left as it is, with no name added.
    EXPECT_EQ(printer_command_line("lp %s", "/a'b;c/x"), "lp '/a'\\''b;c/x'");
}

// A spool directory whose name is shell syntax: the name reaches the print command as
// one argument, and nothing of it runs.
TEST_F(PrinterTest, SpoolNameIsNoShellSyntax)
{
    const std::string spool = dir_.file("a;touch INJECTED;$(touch INJECTED2)'`touch INJECTED3`\" b");
    ASSERT_EQ(mkdir(spool.c_str(), 0755), 0);
    setenv("TMPDIR", spool.c_str(), 1);
    struct stat st;
    // When /usr/tmp exists, spool files go there instead of TMPDIR, so the shell-syntax directory
    // would not be used.
    if (stat("/usr/tmp", &st) == 0) GTEST_SKIP() << "spool files go to /usr/tmp here";
    print(0, bytes_of("job"));
    close_printer(0);
    std::vector<std::vector<std::string>> c = calls();
    ASSERT_EQ(c.size(), 1u);
    ASSERT_EQ(c[0].size(), 1u);
    // The whole spool path, blanks and quotes included, arrives as the first and only argument.
    EXPECT_EQ(c[0][0].substr(0, spool.size() + 1), spool + "/");
    EXPECT_EQ(printed(), "job");
    for (const char* name : {"INJECTED", "INJECTED2", "INJECTED3"}) EXPECT_FALSE(exists(name)) << name;
}

// /usr/tmp wins when it is a directory; otherwise a nonempty TMPDIR is used, and an unset or empty
// one falls back to /tmp.
TEST_F(PrinterTest, SpoolDirectory)
{
    struct stat st;
    bool usr_tmp = stat("/usr/tmp", &st) == 0 && S_ISDIR(st.st_mode);
    setenv("TMPDIR", "/some/where", 1);
    EXPECT_EQ(printer_spool_directory(), usr_tmp ? "/usr/tmp" : "/some/where");
    unsetenv("TMPDIR");
    EXPECT_EQ(printer_spool_directory(), usr_tmp ? "/usr/tmp" : "/tmp");
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(printer_spool_directory(), usr_tmp ? "/usr/tmp" : "/tmp");
}

TEST_F(PrinterTest, UncreatableSpoolLosesOnlyThatJob)
{
    struct stat st;
    if (stat("/usr/tmp", &st) == 0) GTEST_SKIP() << "spool files go to /usr/tmp here";
    setenv("TMPDIR", dir_.file("missing").c_str(), 1);
    testing::internal::CaptureStderr();
    print(0, bytes_of("lost"));
    close_printer(0);
    EXPECT_TRUE(calls().empty());
    // A spool file that cannot be created is reported on stderr and in the status message, and no
    // command runs for that job.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Printer: can't create a spool file in " + dir_.file("missing") + ": No such file or directory\n");
    EXPECT_STREQ(StatusMessage, "Printer: no spool file");
    setenv("TMPDIR", dir_.file("spool").c_str(), 1);
    print(0, bytes_of("kept"));
    close_printer(0);
    EXPECT_EQ(calls().size(), 1u);
    EXPECT_EQ(printed(), "kept");
}

TEST_F(PrinterTest, SpoolFilesAreReadableByTheUserAlone)
{
    // The first %s comes after %a, so stat prints the spool file's mode into "mode" through the
    // shell redirection.
    PrintCommand = "stat -c %a %s > " + dir_.file("mode");
    // With umask 0 the mode can only come from the printer itself, which gives 600.
    umask(0);
    print(0, bytes_of("private"));
    close_printer(0);
    umask(022);
    wait_for_jobs();
    EXPECT_EQ(dir_.read("mode"), "600\n");
}

TEST_F(PrinterTest, ACommandThatCannotStartIsReportedAndTheJobKept)
{
    struct stat st;
    if (stat("/usr/tmp", &st) == 0) GTEST_SKIP() << "spool files go to /usr/tmp here";
    PrintCommand = dir_.file("no-such-lp") + " %s";
    testing::internal::CaptureStderr();
    print(0, bytes_of("kept for later"));
    close_printer(0);
    // The error is reported when the command is reaped, so the jobs are waited for before stderr
    // is read.
    wait_for_jobs();
    std::string err = testing::internal::GetCapturedStderr();
    // The failed job's spool file is the only file in the spool directory and keeps the data.
    std::vector<std::string> spool = names_in(dir_.file("spool"));
    ASSERT_EQ(spool.size(), 1u);
    EXPECT_EQ(dir_.read("spool/" + spool[0]), "kept for later");
    EXPECT_NE(err.find("Printer: the print command `" + PrintCommand + "' could not be started; the job stays in " +
                       dir_.file("spool/" + spool[0]) + "\n"),
              std::string::npos)
        << err;
    EXPECT_STREQ(StatusMessage, "Printer: print command not found");

    // A command that fails says so too.
    PrintCommand = "false %s";
    testing::internal::CaptureStderr();
    print(0, bytes_of("x"));
    close_printer(0);
    wait_for_jobs();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("the print command `false %s' ended with status 1"),
              std::string::npos);
    EXPECT_STREQ(StatusMessage, "Printer: print command failed");
}

// The real program hands a job to a print command that runs twenty seconds unless the
// test lets it go on: a quit signal ends the emulator at once, and the job still prints.
TEST(PrinterProgram, AQuitSignalDoesNotWaitForTheJob)
{
    TempDir dir;
    // The command marks that it has started, waits up to 200 * 0.1 s for "go", then copies the
    // spool file. Moving "printed.part" to "printed" after the copy means "printed" appears only
    // with its full content.
    const std::string command = "touch " + dir.file("started") +
                                "; i=0; while [ ! -e " + dir.file("go") + " ] && [ $i -lt 200 ]; do sleep 0.1; "
                                "i=$((i+1)); done; cat %s > " + dir.file("printed.part") + " && mv " +
                                dir.file("printed.part") + " " + dir.file("printed");
    std::vector<std::string> env = environment_with({"ZUVCONSOLE=headless", "ZUVPRINTCMD=" + command,
                                                     "TMPDIR=" + dir.path()});
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Its output goes to files: the print command keeps what it inherits open.
        int out = open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(out, 1);
        dup2(out, 2);
        // Exit status 127 stands for a child that could not chdir or exec; _exit leaves the
        // parent's handlers out of the child.
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        std::vector<char*> envp;
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        std::string zuv = build_path("zuv"), rom = test_rom("printer_job");
        char* argv[] = {zuv.data(), const_cast<char*>("-q"), const_cast<char*>("-i"), rom.data(), nullptr};
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    // Polls every 10 ms until the condition holds or the time runs out, and returns a last check.
    auto wait_for = [](const std::function<bool()>& done, int ms) {
        for (int waited = 0; waited < ms && !done(); waited += 10) usleep(10000);
        return done();
    };
    struct stat st;
    bool started = wait_for([&] { return stat(dir.file("started").c_str(), &st) == 0; }, 30000);
    // Kills the emulator first so a failed start leaves no process behind.
    if (!started) kill(pid, SIGKILL);
    ASSERT_TRUE(started) << "the print command never started";
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    bool ended = false;
    // Once waitpid has reaped the child, a second call would fail, so the result is latched in
    // ended.
    wait_for([&] { return ended = ended || waitpid(pid, &status, WNOHANG) == pid; }, 1000);
    if (!ended) {
        // An emulator that did not end is killed and reaped so it leaves no zombie.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(ended) << "the emulator waited for the print command";
    // The emulator exits normally with the signal's number as its status, not by the signal
    // itself.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == SIGTERM) << status;
    // The job prints once the command goes on.
    dir.write("go", "");
    EXPECT_TRUE(wait_for([&] { return stat(dir.file("printed").c_str(), &st) == 0; }, 30000));
    EXPECT_EQ(dir.read("printed"), "PRINTED WHILE THE MACHINE RAN ON\n");
}

}  // namespace
