/*
 * Checks Unix socket listeners and connects through real socket files, each test in a temporary
 * folder of its own. The file is the centre of it: listening creates it, destroying the listener
 * removes it, and what already stands at the path decides whether a new listener may take the
 * name. Several tests connect without an accept, which works because the system completes a Unix
 * connect as soon as the listen queue has room. The last test uses the same fact to fill the queue
 * and force a wait.
 */
#include "remote/transport/unix_socket.h"

#include "support/temp_dir.h"
#include "transport_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace quibran::transport {
namespace {

using namespace test;
namespace fs = std::filesystem;

/// Leaves a socket file behind with nobody listening on it, as a crashed server does.
void MakeStaleSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // At most one byte less than sun_path holds is copied, and the zeroed struct supplies the
    // terminator that copy does not write.
    path.copy(addr.sun_path, sizeof addr.sun_path - 1);
    // bind creates the file and close does not remove it; with no listen in between, a connect
    // finds the file but is refused. A failed ASSERT leaves only this helper, and the calling test
    // goes on.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

TEST(UnixSocket, ListenConnectAndTheFileGoesWithTheListener) {
    quibran::test::TempDir dir;
    const std::string path = (dir / "dev.sock").string();
    ListenResult l = ListenUnix(path);
    ASSERT_TRUE(l.ok()) << std::hex << l.hr;
    EXPECT_EQ(l.listener->path(), path);
    EXPECT_EQ(l.listener->port(), 0);
    EXPECT_TRUE(fs::is_socket(path));

    Link link = Accepted(*l.listener, [&] { return ConnectUnix(path, 1000); });
    ASSERT_TRUE(link.a && link.b);
    ASSERT_EQ(link.a->writeAll(Bytes{4, 5}, 1000), S_OK);
    EXPECT_EQ(ReadExactly(*link.b, 2), (Bytes{4, 5}));

    l.listener.reset();
    // symlink_status looks at the name itself, so even a dangling link left at the path would
    // count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    // The connection made before lives on.
    ASSERT_EQ(link.b->writeAll(Bytes{6}, 1000), S_OK);
    EXPECT_EQ(ReadExactly(*link.a, 1), Bytes{6});
}

TEST(UnixSocket, AStaleFileIsReplacedButALiveOneOrAnotherFileIsNot) {
    quibran::test::TempDir dir;
    const std::string stale = (dir / "stale.sock").string();
    MakeStaleSocket(stale);
    EXPECT_EQ(ConnectUnix(stale, 100).hr, HRESULT_FROM_WIN32(win32::ERROR_CONNECTION_REFUSED));
    ListenResult taken = ListenUnix(stale);
    ASSERT_TRUE(taken.ok()) << std::hex << taken.hr;
    EXPECT_TRUE(ConnectUnix(stale, 1000).ok());

    // The listener in taken still lives, so the same path that was free to replace a moment ago
    // must now be refused, and the connect after it shows that the refusal left the live socket in
    // place.
    ListenResult second = ListenUnix(stale);
    EXPECT_FALSE(second.ok());
    EXPECT_EQ(second.hr, HRESULT_FROM_WIN32(win32::ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(ConnectUnix(stale, 1000).ok()) << "the live listener was disturbed";

    const std::string plain = (dir / "plain.sock").string();
    quibran::test::write_file(plain, {'k', 'e', 'e', 'p'});
    ListenResult onFile = ListenUnix(plain);
    EXPECT_EQ(onFile.hr, HRESULT_FROM_WIN32(win32::ERROR_FILE_EXISTS));
    EXPECT_EQ(quibran::test::read_file(plain), (quibran::test::Bytes{'k', 'e', 'e', 'p'}));
}

TEST(UnixSocket, AListenerLeavesAFileThatReplacedItsOwnAlone) {
    quibran::test::TempDir dir;
    const std::string path = (dir / "dev.sock").string();
    ListenResult first = ListenUnix(path);
    ASSERT_TRUE(first.ok());
    // Someone removes our file and another server takes the name.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ListenResult second = ListenUnix(path);
    ASSERT_TRUE(second.ok());
    // The path now names the second listener's socket, so the first must not remove it merely
    // because the name matches.
    first.listener.reset();
    EXPECT_TRUE(fs::is_socket(path));
    EXPECT_TRUE(ConnectUnix(path, 1000).ok());
}

TEST(UnixSocket, ConnectFailuresSayWhy) {
    quibran::test::TempDir dir;
    const std::string stale = (dir / "stale.sock").string();
    MakeStaleSocket(stale);
    struct Case {
        std::string path;
        HRESULT hr;
    };
    // A missing file and a file nobody listens on give different errors. The third path is 201
    // characters long, more than sun_path can hold, and must be refused instead of cut short.
    const Case cases[] = {
        {(dir / "missing.sock").string(), HRESULT_FROM_WIN32(win32::ERROR_FILE_NOT_FOUND)},
        {stale, HRESULT_FROM_WIN32(win32::ERROR_CONNECTION_REFUSED)},
        {"/" + std::string(200, 'x'), HRESULT_FROM_WIN32(win32::ERROR_FILENAME_EXCED_RANGE)},
        {"", E_INVALIDARG},
    };
    for (const Case& c : cases) {
        const StreamResult r = ConnectUnix(c.path, 200);
        EXPECT_FALSE(r.ok()) << c.path;
        EXPECT_EQ(r.hr, c.hr) << c.path << ": " << std::hex << r.hr;
    }
    EXPECT_EQ(ListenUnix("/" + std::string(200, 'x')).hr,
              HRESULT_FROM_WIN32(win32::ERROR_FILENAME_EXCED_RANGE));
}

TEST(UnixSocket, ConnectToAFullQueueWaitsForTheTimeout) {
    quibran::test::TempDir dir;
    const std::string path = (dir / "busy.sock").string();
    ListenResult l = ListenUnix(path);
    ASSERT_TRUE(l.ok());
    // Nobody accepts: the queue fills, then a connect has to wait.
    std::vector<StreamResult> queued;
    StreamResult r{S_OK, nullptr};
    // A timeout of 0 ends the loop at the first connect that finds no room. If 200 connects all
    // succeed, r still holds a success and the assert below fails, so the loop cannot run on for
    // ever.
    for (int i = 0; i < 200; ++i) {
        r = ConnectUnix(path, 0);
        if (!r.ok()) break;
        queued.push_back(std::move(r));
    }
    ASSERT_EQ(r.hr, kTimedOut) << std::hex << r.hr;
    const auto start = Clock::now();
    EXPECT_EQ(ConnectUnix(path, 150).hr, kTimedOut);
    EXPECT_GE(MsSince(start), 140);
    // Once one is taken, the waiting connect gets through.
    auto later = std::async(std::launch::async, [&] { return ConnectUnix(path, 3000); });
    // The pause lets the other connect start waiting on the full queue before accept frees a place
    // in it. That connect needs only the place, not an accept of its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(l.listener->accept(1000).ok());
    EXPECT_TRUE(later.get().ok());
}

} // namespace
} // namespace quibran::transport
