// zuv installed set-user-ID root and run by another user: every file that user names
// opens with the user's own rights, so a file only root may read is refused as it would
// be without the install. The test makes such an install in a temporary directory and
// runs it as the user "nobody" (uid 65534) through setpriv.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

constexpr const char* NOBODY = "65534";

TEST(SetUserId, FilesNamedByTheUserOpenWithTheUsersRights)
{
    if (geteuid() != 0) GTEST_SKIP() << "a set-user-ID root copy run by another user needs root to make and to switch "
                                        "users; a user namespace maps only the own user";
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to run the copy as another user";
    TempDir dir;
    struct statvfs fs;
    ASSERT_EQ(statvfs(dir.path().c_str(), &fs), 0);
    if (fs.f_flag & ST_NOSUID) GTEST_SKIP() << "the temporary directory's file system ignores set-user-ID";
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    dir.write("zuv", read_file(build_path("zuv")));
    ASSERT_EQ(chmod(dir.file("zuv").c_str(), 04755), 0);
    dir.write("monitor.rom", read_file(test_rom("monitor")));
    // An autoload file: load address $C000, then a marker.
    const std::string marker = std::string("\x00\xC0", 2) + "ROOTONLY";
    dir.write("secret", marker);
    dir.write("readable", marker);
    dir.write("keys", "");
    ASSERT_EQ(chmod(dir.file("secret").c_str(), 0600), 0);
    for (const char* name : {"monitor.rom", "readable", "keys"}) ASSERT_EQ(chmod(dir.file(name).c_str(), 0644), 0);
    dir.write("secret.rom", read_file(test_rom("monitor")));
    dir.write("secret-keys", "");
    for (const char* name : {"secret.rom", "secret-keys"}) ASSERT_EQ(chmod(dir.file(name).c_str(), 0600), 0);

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string keys;
        int status;
        bool marker_shown;
        const char* error;  // a part of what it writes
    };
    const Case cases[] = {
        {"a readable autoload file loads", {"-a", "readable", "-i", "monitor.rom"}, "keys", 0, true, ""},
        {"a root-only autoload file does not", {"-a", "secret", "-i", "monitor.rom"}, "keys", 0, false, ""},
        {"a root-only ROM image", {"-i", "secret.rom"}, "keys", 1, false, "Can't find ZUV ROM images"},
        {"a root-only scan-code file", {"-i", "monitor.rom"}, "secret-keys", 1, false, "can't open the scan-code file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv = {"/usr/bin/setpriv", std::string("--reuid=") + NOBODY,
                                         std::string("--regid=") + NOBODY, "--clear-groups", dir.file("zuv"), "-q"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        ProcessOptions options;
        options.cwd = dir.path();
        options.env = {"ZUVCONSOLE=headless", "ZUVCONSOLEKEYS=" + dir.file(c.keys)};
        // The program stops in the monitor: the dump shows what the autoload file put
        // at $C000.
        options.input = "m c000 c00f\nX\n";
        ProcessResult r = run_process(argv, options);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_EQ(r.out.find("52 4F 4F 54 4F 4E 4C 59") != std::string::npos, c.marker_shown) << r.out;
        EXPECT_NE((r.out + r.err).find(c.error), std::string::npos) << r.out << r.err;
    }
}

}  // namespace
