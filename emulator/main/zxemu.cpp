// zxemu: the virtual ZX-7100 analyzer as a program. It listens where it is told, prints where,
// and serves one client at a time until it is interrupted.
#include "emulator/emulator_server.h"
#include "emulator/scenario.h"

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fmt/format.h>
#include <thread>

using namespace quibran;
using namespace quibran::emu;

namespace {

std::atomic<bool> interrupted{false};

void OnSignal(int) {
    interrupted = true;
}

// "PORT" or "PORT,CTRLPORT".
bool ParsePorts(const std::string& text, ServerOptions& o) {
    const size_t comma = text.find(',');
    try {
        const unsigned long data = std::stoul(text.substr(0, comma));
        if (data > 65535) return false;
        o.tcpPort = static_cast<uint16_t>(data);
        if (comma != std::string::npos) {
            const unsigned long control = std::stoul(text.substr(comma + 1));
            if (control > 65535) return false;
            o.controlPort = static_cast<uint16_t>(control);
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    CLI::App app{"zxemu - a virtual ZX-7100 CAN/LIN analyzer that the desktop program and "
                 "libquibranrmt can connect to over TCP, a pseudo terminal (serial line) or "
                 "the USB stand-in. Exit status: 0 after an interrupt, 2 when a listener "
                 "cannot be opened or the scenario file is wrong, 64 usage error.",
                 "zxemu"};
    ServerOptions o;
    std::string tcp, model = "0x20503", firmware = "0x116000", scenarioFile, usb;
    app.add_option("--tcp", tcp, "Listen on TCP PORT (0: any), with ,CTRLPORT a control port");
    app.add_option("--bind", o.bindAddress, "Address to listen on (default 127.0.0.1)");
    app.add_flag("--pty", o.pty, "Open a pseudo terminal and serve it as a serial line");
    app.add_option("--usb", usb, "Register as the USB device with this serial number");
    app.add_option("--model", model, "Model code: 0x20503 (ZX-7100) or 0x20903 (ZX-7100A)")
        ->check(CLI::IsMember({"0x20503", "0x20903"}));
    app.add_option("--firmware", firmware, "Firmware version word (default 0x116000, 1.16)");
    app.add_option("--serial", o.identity.serialNumber, "Serial number the analyzer reports");
    app.add_option("--scenario", scenarioFile, "Scenario file (docs/zxemu.md)");
    FaultSwitches& f = o.faults;
    app.add_option("--drop-every", f.dropEveryNthPacket, "Drop every Nth monitor packet");
    app.add_option("--close-after-seconds", f.closeAfterSeconds, "Cut the link after N seconds");
    app.add_option("--close-after-packets", f.closeAfterPackets,
                   "Cut the link after N monitor packets");
    app.add_flag("--stall", f.stall, "Answer nothing after the handshake");
    app.add_option("--corrupt-every", f.corruptEveryNthFrame, "Damage every Nth frame sent");
    app.add_flag("--refuse-model", f.refuseModel, "Identify as a model no program serves");
    app.add_flag("--old-firmware", f.oldFirmware, "Identify with firmware 1.00");
    app.add_option("--status-error", f.statusErrorCode, "Error code of the status query");
    app.add_option("--overrun-every", f.overrunEverySeconds, "An OVERRUN every N seconds");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);
        fmt::print(stderr, "zxemu: {}\n\n{}", e.what(), app.help());
        return 64;
    }
    if (!tcp.empty() && !ParsePorts(tcp, o)) {
        fmt::print(stderr, "zxemu: --tcp takes PORT or PORT,CTRLPORT, not \"{}\"\n", tcp);
        return 64;
    }
    if (!usb.empty()) o.usbSerial = usb;
    if (!o.tcpPort && !o.pty && !o.usbSerial) o.tcpPort = 0;
    o.identity.model = std::stoul(model, nullptr, 16);
    try {
        o.identity.firmware = static_cast<uint32_t>(std::stoul(firmware, nullptr, 0));
    } catch (const std::exception&) {
        fmt::print(stderr, "zxemu: --firmware takes a number, not \"{}\"\n", firmware);
        return 64;
    }
    if (!scenarioFile.empty()) {
        const ScenarioParse parsed = LoadScenarioFile(scenarioFile);
        for (const std::string& m : parsed.problems)
            fmt::print(stderr, "zxemu: {}: {}\n", scenarioFile, m);
        if (!parsed.problems.empty()) return 2;
        o.scenario = parsed.scenario;
    }

    EmulatorServer server(o);
    if (const HRESULT hr = server.start(); FAILED(hr)) {
        fmt::print(stderr, "zxemu: cannot listen (0x{:08X})\n", static_cast<uint32_t>(hr));
        return 2;
    }
    if (o.tcpPort) {
        fmt::print("tcp {}:{}", o.bindAddress, server.tcpPort());
        if (o.controlPort) fmt::print(" control {}", server.controlPort());
        fmt::print("\n");
    }
    if (o.pty) fmt::print("pty {}\n", server.ptyPath());
    if (o.usbSerial) fmt::print("usb {} {}\n", *o.usbSerial, server.usbPath());
    std::fflush(stdout);

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!interrupted)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.stop();
    return 0;
}
