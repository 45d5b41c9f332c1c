// The remote access library's own rules, with the virtual analyzer on the other end where a
// link is needed: what calls are refused, and what a program may do from inside a callback
// (close, release) without deadlocking or pulling the object from under the library.
#include "quibranrmt/quibranrmt.h"

#include "remote/e2e/link_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <vector>

namespace quibran {
namespace {

using namespace std::chrono_literals;
using test::Completion;
using test::Emulator;
using test::Link;
using test::RecordingCallback;

TEST(LibraryRules, NothingIsSubmittedBeforeOpen) {
    Emulator emu;
    Link link(emu.settings());
    IZXRemoteRequest* r = nullptr;
    ASSERT_EQ(link.remote->CreateRequest(&r), S_OK);
    r->nCommand = kCmdConnect;
    EXPECT_EQ(link.remote->Submit(r), E_UNEXPECTED);
    r->nCommand = kCmdStatusQuery;
    r->nKind = kStatusQueryCode;
    EXPECT_EQ(link.remote->Submit(r), E_UNEXPECTED);
    EXPECT_EQ(link.remote->Submit(nullptr), E_POINTER);
    EXPECT_EQ(link.remote->Cancel(r), S_FALSE);
    EXPECT_EQ(link.remote->Close(), S_FALSE);
    EXPECT_EQ(link.remote->CreateRequest(nullptr), E_POINTER);
    // A refused submit took no reference: ours is the only one.
    EXPECT_EQ(r->AddRef(), 2u);
    EXPECT_EQ(r->Release(), 1u);
    r->Release();
    EXPECT_EQ(link.cb.locked([&] { return link.cb.calls; }), 0) << "no callback at all";

    // Open twice is harmless; a request needing a link before the connect fails with a
    // completion, not with the submit.
    EXPECT_EQ(link.remote->Open(), S_OK);
    EXPECT_EQ(link.remote->Open(), S_FALSE);
    EXPECT_EQ(link.run(kCmdStatusQuery, kStatusQueryCode).hr,
              HRESULT_FROM_WIN32(win32::ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_EQ(link.connectAgain(), S_OK);
}

TEST(LibraryRules, ConnectWithoutSettingsIsInvalid) {
    IZXRemote* remote = nullptr;
    ASSERT_EQ(ZXCreateRemote(&remote), S_OK);
    RecordingCallback cb;
    remote->SetCallback(&cb);
    ConnectionSettings wrongSize = test::TcpSettings(1);
    wrongSize.size = 1000;
    EXPECT_EQ(remote->SetConnection(&wrongSize), E_INVALIDARG);
    EXPECT_EQ(remote->SetConnection(nullptr), E_POINTER);
    ASSERT_EQ(remote->Open(), S_OK);
    IZXRemoteRequest* r = nullptr;
    remote->CreateRequest(&r);
    r->nCommand = kCmdConnect;
    ASSERT_EQ(remote->Submit(r), S_OK);
    r->Release();
    Completion c;
    ASSERT_TRUE(cb.waitCompletion(kCmdConnect, c));
    EXPECT_EQ(c.hr, E_INVALIDARG);
    remote->Close();
    remote->Release();
    EXPECT_EQ(ZXCreateRemote(nullptr), E_POINTER);
}

TEST(LibraryRules, UnknownCommandsAreRefused) {
    Emulator emu;
    Link link(emu.settings());
    ASSERT_EQ(link.connect(), S_OK);
    for (const int32_t command : {0, -1, 7, 10, 11, 13, 0x100}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(link.submit(command), E_INVALIDARG);
    }
    // None of them reached the link or left a completion behind.
    EXPECT_EQ(link.run(kCmdStatusQuery, kStatusQueryCode).hr, S_OK);
    EXPECT_EQ(link.cb.locked([&] { return link.cb.completions.size(); }), 2u)
        << "the connect and the status query";
}

TEST(LibraryRules, ScreenImageRules) {
    Emulator emu;
    Link link(emu.settings());
    std::vector<uint8_t> image(kScreenImageSize, 0xAA);
    EXPECT_EQ(link.remote->GetScreenImage(image.data(), kScreenImageSize), S_FALSE);
    ASSERT_EQ(link.connect(), S_OK);
    // Connected, but images are off until an interval is set.
    EXPECT_EQ(link.remote->GetScreenImage(image.data(), kScreenImageSize), S_FALSE);
    EXPECT_EQ(image[2], 0xAA) << "nothing copied";
    EXPECT_EQ(link.remote->GetScreenImage(image.data(), kScreenImageSize - 1), E_INVALIDARG);
    EXPECT_EQ(link.remote->GetScreenImage(nullptr, kScreenImageSize), E_POINTER);

    link.remote->SetScreenInterval(50);
    ASSERT_TRUE(link.cb.waitFor([&] { return link.cb.screens >= 1; }));
    EXPECT_EQ(link.remote->GetScreenImage(image.data(), kScreenImageSize - 1), E_INVALIDARG);
    EXPECT_EQ(image[2], 0xAA) << "a small buffer gets nothing";
    std::vector<uint8_t> larger(kScreenImageSize + 100, 0xAA);
    EXPECT_EQ(link.remote->GetScreenImage(larger.data(), static_cast<uint32_t>(larger.size())),
              S_OK);
    EXPECT_EQ(larger[2], 'B');
    EXPECT_EQ(larger[kScreenImageSize], 0xAA) << "no byte past the image";
}

TEST(LibraryRules, CancelOfAFinishedRequestIsHarmless) {
    Emulator emu;
    Link link(emu.settings());
    ASSERT_EQ(link.connect(), S_OK);
    IZXRemoteRequest* r = nullptr;
    ASSERT_EQ(link.remote->CreateRequest(&r), S_OK);
    r->nCommand = kCmdStatusQuery;
    r->nKind = kStatusQueryCode;
    ASSERT_EQ(link.remote->Submit(r), S_OK);
    Completion c;
    ASSERT_TRUE(link.cb.waitCompletion(kCmdStatusQuery, c));
    EXPECT_EQ(c.hr, S_OK);
    ASSERT_TRUE(link.cb.waitFor([&] { return link.cb.completionsReturned == 2; }));

    EXPECT_EQ(link.remote->Cancel(r), S_OK);
    EXPECT_EQ(link.remote->Cancel(r), S_OK);
    IZXRemoteRequest* never = nullptr;
    ASSERT_EQ(link.remote->CreateRequest(&never), S_OK);
    EXPECT_EQ(link.remote->Cancel(never), S_OK); // never submitted
    EXPECT_EQ(link.remote->Cancel(nullptr), E_POINTER);
    // Requests after the cancels run as usual; the finished one did not complete again.
    EXPECT_EQ(link.run(kCmdStatusQuery, kStatusQueryCode).hr, S_OK);
    EXPECT_EQ(link.count(kCmdStatusQuery), 2u);
    EXPECT_EQ(link.remote->GetLinkState(), 1);
    EXPECT_EQ(r->hrResult, S_OK);
    // Ours are the only references left.
    EXPECT_EQ(r->Release(), 0u);
    EXPECT_EQ(never->Release(), 0u);
}

TEST(LibraryRules, CloseFromInsideOnLinkLost) {
    auto first = std::make_unique<Emulator>();
    Link link(first->settings());
    std::atomic<HRESULT> closed{E_FAIL};
    std::promise<void> closedInCallback;
    std::atomic<bool> once{false};
    link.cb.onLinkLost = [&] {
        if (once.exchange(true)) return; // the second analyzer goes at the end of the test
        closed = link.remote->Close();
        closedInCallback.set_value();
        // The program's handler goes on for a while (it tells its window, say): meanwhile the
        // program's thread may open the object again.
        std::this_thread::sleep_for(50ms);
    };
    ASSERT_EQ(link.connect(), S_OK);
    first.reset(); // the analyzer goes away
    closedInCallback.get_future().wait();
    EXPECT_EQ(closed.load(), S_OK);
    EXPECT_EQ(link.remote->GetLinkState(), 0);
    EXPECT_EQ(link.submit(kCmdStatusQuery, kStatusQueryCode), E_UNEXPECTED) << "closed";

    // Opening again while the closed I/O thread is on its way out waits for it, no longer.
    auto reopened = std::async(std::launch::async, [&] { return link.remote->Open(); });
    if (reopened.wait_for(5s) != std::future_status::ready) {
        ADD_FAILURE() << "Open deadlocked with the ending I/O thread";
        std::abort(); // the test cannot unwind with a thread stuck in the object
    }
    EXPECT_EQ(reopened.get(), S_OK);
    EXPECT_EQ(link.cb.linkLosses, 1);

    // The object reaches another analyzer.
    Emulator second;
    const ConnectionSettings s = second.settings();
    ASSERT_EQ(link.remote->SetConnection(&s), S_OK);
    ASSERT_EQ(link.connectAgain(), S_OK);
    EXPECT_EQ(link.run(kCmdStatusQuery, kStatusQueryCode).hr, S_OK);
}

// The program closes and drops its last reference from inside a completion callback; the
// completion comes from the I/O thread (connect) or from a reader thread (status query).
TEST(LibraryRules, CloseAndReleaseFromInsideACompletion) {
    for (const int32_t command : {kCmdConnect, kCmdStatusQuery}) {
        SCOPED_TRACE(command);
        Emulator emu;
        RecordingCallback cb;
        IZXRemote* remote = nullptr;
        ASSERT_EQ(ZXCreateRemote(&remote), S_OK);
        const ConnectionSettings s = emu.settings();
        remote->SetConnection(&s);
        remote->SetCallback(&cb);
        std::atomic<bool> released{false};
        cb.onCompleted = [&](IZXRemoteRequest* r) {
            if (r->nCommand != command || released) return;
            EXPECT_EQ(remote->Close(), S_OK);
            EXPECT_EQ(remote->Release(), 1u) << "the I/O thread still holds its reference";
            released = true;
        };
        ASSERT_EQ(remote->Open(), S_OK);
        IZXRemoteRequest* connect = nullptr;
        remote->CreateRequest(&connect);
        connect->nCommand = kCmdConnect;
        ASSERT_EQ(remote->Submit(connect), S_OK);
        connect->Release();
        if (command == kCmdStatusQuery) {
            ASSERT_TRUE(cb.waitFor([&] { return cb.linkChanges == 1; }));
            IZXRemoteRequest* q = nullptr;
            remote->CreateRequest(&q);
            q->nCommand = kCmdStatusQuery;
            q->nKind = kStatusQueryCode;
            ASSERT_EQ(remote->Submit(q), S_OK);
            q->Release();
        }
        // The link ends as with a Close on the program's thread: the analyzer is told, the
        // callback hears the link go down.
        ASSERT_TRUE(cb.waitFor([&] { return released && cb.linkChanges == 2; }));
        ASSERT_TRUE(emu.waitSessionsEnded(1));
        EXPECT_TRUE(test::ClientWentAway(emu.server().lastSessionEnd()))
            << emu::SessionEndText(emu.server().lastSessionEnd());
        EXPECT_EQ(cb.callsOnOwnerThread, 0);
    }
}

// A program that closed from a callback and then closes again on its own thread (before it
// frees the callback) hears nothing from the library after that second Close returned: the
// link is down and the I/O thread has ended by then.
TEST(LibraryRules, CloseOnTheProgramsThreadWaitsForTheEnding) {
    Emulator emu;
    Link link(emu.settings());
    std::promise<void> closedInCallback;
    link.cb.onCompleted = [&](IZXRemoteRequest* r) {
        if (r->nCommand != kCmdStatusQuery) return;
        EXPECT_EQ(link.remote->Close(), S_OK);
        closedInCallback.set_value();
        std::this_thread::sleep_for(50ms); // the handler goes on for a while
    };
    ASSERT_EQ(link.connect(), S_OK);
    EXPECT_EQ(link.submit(kCmdStatusQuery, kStatusQueryCode), S_OK);
    closedInCallback.get_future().wait();
    EXPECT_EQ(link.remote->Close(), S_FALSE); // closed already, but it waits for the ending
    EXPECT_EQ(link.cb.locked([&] { return link.cb.linkChanges; }), 2)
        << "the link went down before Close returned";
    EXPECT_EQ(link.cb.locked([&] { return link.cb.completionsReturned; }), 2);
    ASSERT_TRUE(emu.waitSessionsEnded(1));
    EXPECT_TRUE(test::ClientWentAway(emu.server().lastSessionEnd()))
        << emu::SessionEndText(emu.server().lastSessionEnd());
}

TEST(LibraryRules, ReleaseOfTheRequestInsideItsCompletion) {
    Emulator emu;
    Link link(emu.settings());
    ASSERT_EQ(link.connect(), S_OK);
    IZXRemoteRequest* r = nullptr;
    ASSERT_EQ(link.remote->CreateRequest(&r), S_OK);
    r->nCommand = kCmdStatusQuery;
    r->nKind = kStatusQueryCode;
    std::atomic<uint32_t> left{99};
    link.cb.onCompleted = [&](IZXRemoteRequest* done) {
        if (done == r) left = done->Release(); // the program's only reference
    };
    ASSERT_EQ(link.remote->Submit(r), S_OK);
    ASSERT_TRUE(link.cb.waitFor([&] { return link.cb.completionsReturned == 2; }));
    EXPECT_EQ(left.load(), 1u) << "the library keeps the request until the callback returned";
    link.cb.locked([&] {
        link.cb.onCompleted = nullptr;
        return 0;
    });
    EXPECT_EQ(link.run(kCmdStatusQuery, kStatusQueryCode).hr, S_OK);
}

TEST(LibraryRules, UninitializeClosesOpenObjects) {
    Emulator emu, emuForDropped;
    RecordingCallback connectedCb, openCb, droppedCb;
    IZXRemote* connected = nullptr;
    IZXRemote* open = nullptr;
    IZXRemote* dropped = nullptr;
    ASSERT_EQ(ZXInitializeRemote(), S_OK);
    auto openOne = [&](IZXRemote*& remote, RecordingCallback& cb, Emulator* to) {
        ASSERT_EQ(ZXCreateRemote(&remote), S_OK);
        const ConnectionSettings s = (to ? to : &emu)->settings();
        remote->SetConnection(&s);
        remote->SetCallback(&cb);
        ASSERT_EQ(remote->Open(), S_OK);
        if (!to) return;
        IZXRemoteRequest* r = nullptr;
        remote->CreateRequest(&r);
        r->nCommand = kCmdConnect;
        ASSERT_EQ(remote->Submit(r), S_OK);
        r->Release();
        Completion c;
        ASSERT_TRUE(cb.waitCompletion(kCmdConnect, c));
        ASSERT_EQ(c.hr, S_OK);
    };
    openOne(connected, connectedCb, &emu);
    openOne(open, openCb, nullptr);
    openOne(dropped, droppedCb, &emuForDropped);
    // Released while still open and linked: the object lives on with its link...
    EXPECT_EQ(dropped->Release(), 1u) << "the I/O thread's reference";
    EXPECT_EQ(emuForDropped.server().sessionsEnded(), 0u);

    ZXUninitializeRemote();
    // ...until the library is uninitialised, which closes every open object.
    for (IZXRemote* r : {connected, open}) {
        EXPECT_EQ(r->GetLinkState(), 0);
        EXPECT_EQ(r->Close(), S_FALSE) << "already closed";
        IZXRemoteRequest* q = nullptr;
        r->CreateRequest(&q);
        q->nCommand = kCmdStatusQuery;
        EXPECT_EQ(r->Submit(q), E_UNEXPECTED);
        q->Release();
    }
    EXPECT_EQ(connectedCb.linkChanges, 2);
    EXPECT_EQ(droppedCb.linkChanges, 2);
    for (Emulator* e : {&emu, &emuForDropped}) {
        ASSERT_TRUE(e->waitSessionsEnded(1));
        EXPECT_TRUE(test::ClientWentAway(e->server().lastSessionEnd()))
            << emu::SessionEndText(e->server().lastSessionEnd());
    }
    connected->Release();
    open->Release();
    for (RecordingCallback* cb : {&connectedCb, &openCb, &droppedCb})
        EXPECT_EQ(cb->callsOnOwnerThread, 0);

    // The library works again after a new initialisation.
    ASSERT_EQ(ZXInitializeRemote(), S_OK);
    Link again(emu.settings());
    EXPECT_EQ(again.connect(), S_OK);
}

} // namespace
} // namespace quibran
