#include "host/ports.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define ZUV_HAVE_PORT_IO 1
#endif

#include <array>
#include <cerrno>
#include <cstddef>

namespace {

struct PortStandIn {
    PortInFn in;
    PortOutFn out;
};

struct PortRange {
    uint16_t first;
    int count;
};

// The ports the programs use: VGA registers, game port, OPL2/OPL3 registers.
constexpr PortRange ProgramPorts[] = {{0x3B0, 48}, {0x200, 2}, {0x388, 4}};

uint8_t port_read_idle(uint16_t) { return 0xFF; }
void port_write_idle(uint16_t, uint8_t) {}

// Stand-in 0 is "none"; stand-in 1 holds the programs' ports until their owner comes.
constexpr int MaxStandIns = 32;
// ports_serve fills a null handler with these same functions, so (in, nullptr) is stored as (in,
// port_write_idle) and both nulls map to entry 1.
PortStandIn StandIns[MaxStandIns] = {{nullptr, nullptr}, {port_read_idle, port_write_idle}};
int StandInCount = 2;

constexpr int PortCount = 0x10000;

constexpr std::array<uint8_t, PortCount> program_routes()
{
    std::array<uint8_t, PortCount> routes{};
    for (const PortRange& r : ProgramPorts)
        for (int p = r.first; p < r.first + r.count; p++) routes[size_t(p)] = 1;
    return routes;
}

// The stand-in of each port.
std::array<uint8_t, PortCount> Route = program_routes();
// Ports the system has opened to this process (ioperm, or all of them through iopl).
bool SystemGranted[PortCount];
bool SystemGrantedAll = false;

bool range_served(int first, int count)
{
    for (int p = first; p < first + count; p++)
        if (!Route[size_t(p)]) return false;
    return true;
}

// iopl(3) opens every port at once; off x86 the request fails with ENOSYS.
bool system_request_level()
{
#ifdef ZUV_HAVE_PORT_IO
    if (iopl(3) != 0) return false;
    SystemGrantedAll = true;
    return true;
#else
    errno = ENOSYS;
    return false;
#endif
}

bool system_request_range(int first, int count)
{
#ifdef ZUV_HAVE_PORT_IO
    if (ioperm(unsigned(first), unsigned(count), 1) != 0) return false;
    for (int p = first; p < first + count; p++) SystemGranted[p] = true;
    return true;
#else
    (void)first;
    (void)count;
    errno = ENOSYS;
    return false;
#endif
}

}  // namespace

void ports_serve(uint16_t first, int count, PortInFn in, PortOutFn out)
{
    // For example first 0xFFFF with count 2 reaches 0x10001, past the table: ignored without a
    // change.
    if (count <= 0 || first + count > PortCount) return;
    uint8_t index = 0;
    if (in || out) {
        PortStandIn stand_in = {in ? in : port_read_idle, out ? out : port_write_idle};
        // Entry 0 is skipped, so a match always gives a nonzero index.
        for (int i = 1; i < StandInCount && !index; i++)
            if (StandIns[i].in == stand_in.in && StandIns[i].out == stand_in.out) index = uint8_t(i);
        if (!index) {
            // With all 32 slots taken, the call changes no route.
            if (StandInCount == MaxStandIns) return;
            index = uint8_t(StandInCount);
            StandIns[StandInCount++] = stand_in;
        }
    }
    // Both handlers null leave index 0, handing the ports back to the system's grant.
    for (int p = first; p < first + count; p++) Route[size_t(p)] = index;
}

bool ports_request_level()
{
    // The level opens every port; what the programs need of it is their own ports.
    for (const PortRange& r : ProgramPorts)
        if (!range_served(r.first, r.count)) return SystemGrantedAll || system_request_level();
    return true;
}

bool ports_request_range(uint16_t first, int count)
{
    if (count <= 0 || first + count > PortCount) {
        errno = EINVAL;
        return false;
    }
    if (range_served(first, count) || SystemGrantedAll) return true;
    return system_request_range(first, count);
}

uint8_t port_in(uint16_t port)
{
    if (uint8_t index = Route[port]) return StandIns[index].in(port);
#ifdef ZUV_HAVE_PORT_IO
    if (SystemGrantedAll || SystemGranted[port]) return inb(port);
#endif
    return 0xFF;
}

void port_out(uint16_t port, uint8_t value)
{
    if (uint8_t index = Route[port]) {
        StandIns[index].out(port, value);
        return;
    }
#ifdef ZUV_HAVE_PORT_IO
    if (SystemGrantedAll || SystemGranted[port]) outb(value, port);
#endif
}
