// zxemu as a program: it says where it listens, serves there, and ends cleanly on SIGTERM.
#include "remote/transport/tcp.h"
#include "remote/wire/messages.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace quibran {
namespace {

using namespace test;

TEST(Zxemu, PrintsWhereItListensAndAnswersAHello) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::execl(QUIBRAN_ZXEMU, "zxemu", "--tcp", "0", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    FILE* f = ::fdopen(out[0], "r");
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    const std::string text(line);
    ASSERT_EQ(text.rfind("tcp 127.0.0.1:", 0), 0u) << text;
    const std::string port = text.substr(14, text.find('\n') - 14);

    // A client's HELLO gets IDENTIFY with the default model and firmware.
    transport::StreamResult c = transport::ConnectTcp("127.0.0.1", port, 2000);
    ASSERT_TRUE(c.ok());
    wire::Hello hello;
    hello.name = "test";
    ASSERT_EQ(c.stream->writeAll(wire::EncodeMessage(hello, 0), 1000), S_OK);
    wire::FrameDecoder decoder;
    std::vector<uint8_t> buffer(4096);
    std::optional<wire::Frame> frame;
    while (!frame) {
        const transport::ReadResult r = c.stream->read(buffer, 2000);
        ASSERT_TRUE(r.hasData());
        decoder.feed(std::span(buffer.data(), r.bytes));
        frame = decoder.next();
    }
    const auto id = wire::Identify::Decode(frame->payload);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->modelCode, 0x20503u);
    EXPECT_EQ(id->firmwareVersion, 0x116000u);

    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::fclose(f);
}

TEST(Zxemu, UsageErrorsExit64) {
    TempDir dir;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--tcp", "70000"}, {"--model", "0x12345"}, {"--nonsense"}}) {
        const auto r = RunProgram(QUIBRAN_ZXEMU, args, dir);
        EXPECT_EQ(r.status, 64) << args[0] << ": " << r.err;
    }
    const auto bad = RunProgram(QUIBRAN_ZXEMU, {"--scenario", (dir / "missing.ini").string()}, dir);
    EXPECT_EQ(bad.status, 2) << bad.err;
}

} // namespace
} // namespace quibran
