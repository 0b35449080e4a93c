// The port layer: the programs' ports are granted without the system and reach their
// stand-ins; an unserved port asks the system, and a refusal at start-up gives the
// privilege warning and leaves the sound off.
#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif

#include <cstdio>
#include <vector>

#include "app/startup.h"
#include "host/ports.h"
#include "sid_fixture.h"

namespace {

struct PortAccess {
    bool write;
    uint16_t port;
    uint8_t value;
};
std::vector<PortAccess> Accesses;

uint8_t stand_in_read(uint16_t port)
{
    Accesses.push_back({false, port, 0});
    return uint8_t(port ^ 0x5A);
}
void stand_in_write(uint16_t port, uint8_t value) { Accesses.push_back({true, port, value}); }

// Whether this process could get the ports from the system at all.
bool system_grants_ports()
{
#if defined(__x86_64__) || defined(__i386__)
    return ioperm(0x378, 8, 1) == 0;
#else
    return false;
#endif
}

TEST(Ports, ProgramPortsAreGrantedWithoutTheSystem)
{
    // Here the system refuses (no privilege, or no such call at all), and yet:
    EXPECT_TRUE(ports_request_level());
    EXPECT_TRUE(ports_request_range(0x3B0, 48));
    EXPECT_TRUE(ports_request_range(0x200, 2));
    EXPECT_TRUE(ports_request_range(0x388, 4));
    EXPECT_TRUE(ports_request_range(0x3C0, 1));
    // Before their stand-in takes them they read as nothing connected.
    EXPECT_EQ(port_in(0x388), 0xFF);
    port_out(0x389, 0x20);
}

TEST(Ports, ServedPortsReachTheirStandIn)
{
    Accesses.clear();
    ports_serve(0x3C0, 32, stand_in_read, stand_in_write);
    EXPECT_TRUE(ports_request_range(0x3C0, 32));
    EXPECT_EQ(port_in(0x3DA), uint8_t(0x3DA ^ 0x5A));
    port_out(0x3C0, 0x31);
    port_out(0x3C0, 6);
    ASSERT_EQ(Accesses.size(), 3u);
    EXPECT_FALSE(Accesses[0].write);
    EXPECT_EQ(Accesses[0].port, 0x3DA);
    EXPECT_TRUE(Accesses[1].write);
    EXPECT_EQ(Accesses[1].port, 0x3C0);
    EXPECT_EQ(Accesses[1].value, 0x31);
    EXPECT_EQ(Accesses[2].value, 6);
    // A neighbouring port keeps its own route.
    Accesses.clear();
    EXPECT_EQ(port_in(0x3BF), 0xFF);
    EXPECT_TRUE(Accesses.empty());
    // A new stand-in for part of the range takes over just that part.
    ports_serve(0x3C0, 1, nullptr, stand_in_write);
    EXPECT_EQ(port_in(0x3C0), 0xFF);
    EXPECT_EQ(port_in(0x3C1), uint8_t(0x3C1 ^ 0x5A));
    ports_serve(0x3C0, 32, [](uint16_t) -> uint8_t { return 0xFF; }, [](uint16_t, uint8_t) {});
}

TEST(Ports, UnservedPortsNeedTheSystem)
{
    if (system_grants_ports()) GTEST_SKIP() << "the system grants port access to this process";
    Accesses.clear();
    EXPECT_FALSE(ports_request_range(0x378, 8));
    EXPECT_EQ(port_in(0x378), 0xFF);
    port_out(0x378, 1);
    // Served, the same ports need nothing from the system.
    ports_serve(0x378, 8, stand_in_read, stand_in_write);
    EXPECT_TRUE(ports_request_range(0x378, 8));
    EXPECT_EQ(port_in(0x37A), uint8_t(0x37A ^ 0x5A));
    ports_serve(0x378, 8, nullptr, nullptr);
    EXPECT_FALSE(ports_request_range(0x378, 8));
    EXPECT_FALSE(ports_request_range(0xFFFF, 2)) << "beyond the last port";
}

// A front end like the console's: start-up asks for its ports besides the level.
FrontEnd console_like_front_end()
{
    FrontEnd front = NullFrontEnd;
    front.console_io = true;
    return front;
}

// Start-up in a child process with one of the programs' port ranges left without a
// stand-in; the child ends with SidOff as its status (after the machine reset, which
// forgets the user's bit 0: 2 is "unavailable for the run").
void start_without(uint16_t first, int count, bool console)
{
    ports_serve(first, count, nullptr, nullptr);
    FrontEnd front = console ? console_like_front_end() : NullFrontEnd;
    std::string rom = test_rom("smoke");
    const char* argv[] = {"zuv", "-i", rom.c_str(), nullptr};
    zuv_main(3, const_cast<char**>(argv), front, SilentSidBackend);
    fflush(stdout);
    _exit(SidOff);
}

TEST(PortsDeathTest, RefusedPrivilegeWarnsAndSwitchesSoundOff)
{
    if (system_grants_ports()) GTEST_SKIP() << "the system grants port access to this process";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* warning = "Cannot get IO-Privilege!\nSound and SVGALIB may not work correct\n";
    // The console program asks for the game port: no stand-in, the system refuses.
    EXPECT_EXIT(start_without(0x200, 2, true), testing::ExitedWithCode(2), warning);
    // Both programs ask for the level: the OPL ports without a stand-in need the system.
    EXPECT_EXIT(start_without(0x388, 4, false), testing::ExitedWithCode(2), warning);
    // Every port served: no warning, sound stays on.
    EXPECT_EXIT(start_without(0x378, 8, true), testing::ExitedWithCode(0), "^$");
}

}  // namespace
