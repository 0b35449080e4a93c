// The serial bus as the Kernel's trapped routines see it: each handler decides at
// once whether a byte belongs to the drive, the printer or nobody.
#include "drive/bus.h"

#include "core/cpu.h"
#include "core/memory.h"
#include "core/traps.h"
#include "drive/drive.h"
#include "drive/printer.h"

// Starts idle with device and channel 0.
BusRecord Bus = {BUS_IDLE, 0, 0};

namespace {

// Compared on every call, because the U0> command can change DriveDevice.
bool drive_addressed() { return Bus.device == DriveDevice; }

bool is_command_marker(int descriptor)
{
    return descriptor == CHANNEL_COMMAND || descriptor == CHANNEL_COMMAND_BUS;
}

// Channel 15 opened for the length of one bus transaction.
void open_command_channel_implicitly(int flags)
{
    // An explicitly opened channel 15 keeps its descriptor and flags. Otherwise the bus marker
    // lets close_implicit_command_channel tell this opening apart.
    DriveChannel& c = DriveChannels[DRIVE_COMMAND_CHANNEL];
    if (c.flags & CHANNEL_OPEN) return;
    c.descriptor = CHANNEL_COMMAND_BUS;
    c.flags = flags;
}

void close_implicit_command_channel()
{
    // Looks at the current channel, and only a bus-marked descriptor is closed, so channels opened
    // by OPEN stay open.
    DriveChannel& c = DriveChannels[Bus.channel];
    if (c.descriptor != CHANNEL_COMMAND_BUS) return;
    c.descriptor = CHANNEL_CLOSED;
    c.flags = 0;
}

}  // namespace

void bus_reset()
{
    Bus.state = BUS_IDLE;
}

void bus_talk(uint8_t a)
{
    // The device is recorded even when nothing answers. The state then stays as it was, and ST
    // gets $80.
    Bus.device = a;
    if (drive_addressed())
        Bus.state = BUS_DRIVE_TALK;
    else
        kernel_status_or(0x80);  // the printer cannot talk
}

void bus_talk_secondary(uint8_t a)
{
    // A TALK secondary address is honoured only after the drive itself was told to TALK.
    if (!drive_addressed() || Bus.state != BUS_DRIVE_TALK) {
        kernel_status_or(0x80);
        return;
    }
    // Only the low four bits pick the channel. For example, $6F selects channel 15.
    Bus.channel = a & 15;
    DriveChannel& c = DriveChannels[Bus.channel];
    if (Bus.channel == DRIVE_COMMAND_CHANNEL) {
        // The reader gets the status as it stood before this TALK; the drive says OK again.
        open_command_channel_implicitly(CHANNEL_OPEN | CHANNEL_READ);
        // Copies the status for reading before resetting it to 0, so the reader sees the earlier
        // message.
        drive_load_status(Bus.channel);
        drive_set_status(0);
    } else if (!(c.flags & CHANNEL_OPEN)) {
        // An existing error code is kept. Code 61 is set only when the status was OK.
        if (Status.code == 0) drive_set_status(61);
        kernel_status_or(0x02);
    }
}

void bus_untalk()
{
    if (Bus.state == BUS_DRIVE_TALK)
        Bus.state = BUS_IDLE;
    else
        kernel_status_or(0x02);
    // Ends a status read: a channel 15 that the TALK opened implicitly closes again.
    close_implicit_command_channel();
}

uint8_t bus_receive_byte()
{
    if (Bus.state == BUS_DRIVE_TALK) return drive_read_byte(Bus.channel);
    kernel_status_or(0x02);
    // Without a talking drive, the reader gets 13 and ST gets $02.
    return 13;
}

void bus_listen(uint8_t a)
{
    Bus.device = a;
    // When the drive and the printer share a number, the drive wins because it is tested first.
    if (drive_addressed())
        Bus.state = BUS_DRIVE_LISTEN;
    else if (Bus.device == PrinterDevice)
        Bus.state = BUS_PRINTER_LISTEN;
    else
        kernel_status_or(0x80);
}

void bus_listen_secondary(uint8_t a)
{
    // The high nibble is the command and the low nibble the channel. For example, $F2 opens
    // channel 2, $E2 closes it and $62 sends it data.
    int command = a >> 4;
    // The printer is handled first. Any command other than data or close leaves the bus idle.
    if (Bus.device == PrinterDevice && Bus.state == BUS_PRINTER_LISTEN) {
        PrinterSecondary = a & 15;
        if (command == 0x6) {
            printer_begin_job();
            Bus.state = BUS_PRINTER_DATA;
        } else if (command == 0xE) {
            Bus.state = BUS_PRINTER_CLOSE;
        } else {
            Bus.state = BUS_IDLE;
        }
        return;
    }
    if (!drive_addressed() || Bus.state != BUS_DRIVE_LISTEN) {
        kernel_status_or(0x80);
        return;
    }
    Bus.channel = a & 15;
    DriveChannel& c = DriveChannels[Bus.channel];
    switch (command) {
    case 0x6:  // data
        // A new command to channel 15 starts from an empty buffer.
        if (Bus.channel == DRIVE_COMMAND_CHANNEL) {
            open_command_channel_implicitly(CHANNEL_OPEN);
            c.flags |= CHANNEL_WRITE;
            c.buffer_index = 0;
            c.position = 0;
            c.size = 0;
        }
        break;
    case 0xE:  // close
        Bus.state = BUS_DRIVE_CLOSE;
        break;
    case 0xF:  // open: the name follows
        // The file name is rebuilt from the bytes that follow, up to UNLISTEN.
        c.name_length = 0;
        c.name[0] = 0;
        Bus.state = BUS_DRIVE_OPEN;
        break;
    default:
        break;
    }
}

void bus_unlisten()
{
    DriveChannel& c = DriveChannels[Bus.channel];
    switch (Bus.state) {
    case BUS_DRIVE_OPEN:
        Bus.state = BUS_IDLE;
        // The name is terminated at its collected length. The channel is marked open only when
        // drive_open_channel accepts it.
        c.name[c.name_length] = 0;
        if (drive_open_channel(Bus.channel)) c.flags |= CHANNEL_OPEN;
        break;
    case BUS_DRIVE_LISTEN:
        // A command sent without a final carriage return runs here.
        if (is_command_marker(c.descriptor) && c.buffer_index) {
            int length = c.buffer_index;
            c.buffer_index = 0;
            drive_execute_command(c.buffer, length);
        }
        close_implicit_command_channel();
        Bus.state = BUS_IDLE;
        break;
    case BUS_DRIVE_CLOSE:
        drive_close_channel(Bus.channel);
        Bus.state = BUS_IDLE;
        break;
    case BUS_PRINTER_CLOSE:
        printer_end_job();
        Bus.state = BUS_IDLE;
        break;
    case BUS_PRINTER_DATA:
        Bus.state = BUS_IDLE;
        break;
    default:
        // An UNLISTEN with nothing listening only sets ST $02.
        kernel_status_or(0x02);
        break;
    }
}

void bus_send_byte(uint8_t b)
{
    DriveChannel& c = DriveChannels[Bus.channel];
    switch (Bus.state) {
    case BUS_DRIVE_OPEN:
        // Name bytes beyond DRIVE_NAME_BYTES are dropped without a report.
        if (c.name_length < DRIVE_NAME_BYTES) c.name[c.name_length++] = b;
        break;
    case BUS_DRIVE_LISTEN:
        if (c.flags & CHANNEL_OPEN)
            drive_write_byte(Bus.channel, b);
        else
            kernel_status_or(0x02);
        break;
    case BUS_PRINTER_DATA:
        printer_put_byte(b);
        break;
    // Data with no secondary address starts a raw print job on its first byte. Later bytes then go
    // straight to the printer.
    case BUS_PRINTER_LISTEN:
        printer_raw_job();
        Bus.state = BUS_PRINTER_DATA;
        printer_put_byte(b);
        break;
    default:
        kernel_status_or(0x02);
        break;
    }
}

bool bus_trap(uint8_t number)
{
    // The handlers leave A, X, Y and the flags alone; the Kernel's own code goes on
    // at the resume address.
    switch (number) {
    case 1: bus_talk(Cpu.a); Cpu.pc = RESUME_BUS; return true;
    // The secondary address is also stored in the Kernel's zero-page cell, before the handler
    // runs.
    case 2: Ram[ZP_SECONDARY] = Cpu.a; bus_talk_secondary(Cpu.a); Cpu.pc = RESUME_BUS; return true;
    case 3: bus_untalk(); Cpu.pc = RESUME_BUS; return true;
    // The received byte reaches the Kernel through ZP_RECEIVED, and the Kernel resumes at
    // RESUME_ACPTR.
    case 4: Ram[ZP_RECEIVED] = bus_receive_byte(); Cpu.pc = RESUME_ACPTR; return true;
    case 5: bus_listen(Cpu.a); Cpu.pc = RESUME_BUS; return true;
    case 6: Ram[ZP_SECONDARY] = Cpu.a; bus_listen_secondary(Cpu.a); Cpu.pc = RESUME_BUS; return true;
    case 7: bus_unlisten(); Cpu.pc = RESUME_BUS; return true;
    case 8: bus_send_byte(Cpu.a); Cpu.pc = RESUME_CIOUT; return true;
    default: return false;
    }
}
