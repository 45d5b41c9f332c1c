/*
 * Checks the registry of emulated USB devices, where a device is a listening Unix socket named
 * after its serial number in a private folder under the runtime folder. The fixture points
 * XDG_RUNTIME_DIR at a temporary folder, so each test starts with an empty registry and leaves the
 * user's own alone. ListenUsb adds a device, EnumUsbDevices finds the live ones by connecting to
 * them, and ConnectUsb opens one by serial number. The tests also spoil the folder in various ways
 * and expect these calls to refuse it.
 */
#include "remote/transport/usb_registry.h"

#include "support/temp_dir.h"
#include "transport_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quibran::transport {
namespace {

using namespace test;
namespace fs = std::filesystem;

constexpr HRESULT kDenied = HRESULT_FROM_WIN32(win32::ERROR_ACCESS_DENIED);
constexpr HRESULT kNotConnected = HRESULT_FROM_WIN32(win32::ERROR_DEVICE_NOT_CONNECTED);

/// Points the registry at a fresh runtime folder for the test, and back afterwards.
class UsbRegistry : public ::testing::Test {
protected:
    fs::path quibranDir() const { return runtime_ / "quibran"; }
    fs::path usbDir() const { return runtime_ / "quibran" / "usb"; }
    // lstat reports a symbolic link itself and not its target. The mask drops the file type but
    // keeps the setuid, setgid and sticky bits, so comparing with 0700 also proves that none of
    // those is set.
    static mode_t ModeOf(const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    }

    // The order of these two members matters. runtime_ must exist before its path is passed to
    // registry_, and on the way out registry_ restores the variable before the folder is deleted.
    const quibran::test::TempDir runtime_;
    const ScopedRuntimeDir registry_{runtime_.path().string()};
};

// Binds a socket file and closes it without ever listening. The folder must already exist, or bind
// fails.
void MakeStaleSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    path.copy(addr.sun_path, sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

TEST_F(UsbRegistry, TheFolderIsCreatedPrivateUnderTheRuntimeFolder) {
    const RegistryFolder r = UsbRegistryFolder();
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.path, usbDir().string());
    EXPECT_TRUE(fs::is_directory(usbDir()));
    EXPECT_EQ(ModeOf(usbDir()), 0700u);
    EXPECT_EQ(ModeOf(quibranDir()), 0700u);
    // Asking again finds it as it is.
    EXPECT_EQ(UsbRegistryFolder().path, r.path);
}

TEST_F(UsbRegistry, AFolderOthersCouldPlantADeviceInIsRefused) {
    struct Case {
        const char* what;
        std::function<void()> spoil;
        bool needsRoot = false; ///< only root can give a folder away
    };
    const Case cases[] = {
        {"usb writable by group", [&] { fs::permissions(usbDir(), fs::perms(0770)); }},
        {"usb writable by others", [&] { fs::permissions(usbDir(), fs::perms(0703)); }},
        {"parent writable by others", [&] { fs::permissions(quibranDir(), fs::perms(0777)); }},
        {"usb a link to a private folder",
         [&] {
             fs::remove(usbDir());
             fs::create_directory(runtime_ / "elsewhere");
             fs::permissions(runtime_ / "elsewhere", fs::perms(0700));
             // The target is a 0700 folder of the test's own user, so only the link itself can be
             // the reason for refusing it.
             fs::create_directory_symlink(runtime_ / "elsewhere", usbDir());
         }},
        {"usb a plain file",
         [&] {
             fs::remove(usbDir());
             quibran::test::write_file(usbDir(), {1});
         }},
        {"usb owned by another user",
         [&] { ASSERT_EQ(::chown(usbDir().c_str(), 65534, 65534), 0); }, true},
        {"parent owned by another user",
         [&] { ASSERT_EQ(::chown(quibranDir().c_str(), 65534, 65534), 0); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Giving a folder to another user needs root, so without it these rows are passed over and
        // the others still run.
        if (c.needsRoot && ::geteuid() != 0) continue;
        // Each row starts from a newly made registry that is accepted, so the refusal after spoil
        // comes from that row's change alone.
        fs::remove_all(quibranDir());
        ASSERT_EQ(UsbRegistryFolder().hr, S_OK);
        c.spoil();
        EXPECT_EQ(UsbRegistryFolder().hr, kDenied);
        EXPECT_EQ(ListenUsb("SN1").hr, kDenied);
        EXPECT_EQ(EnumUsbDevices().hr, kDenied);
        EXPECT_EQ(ConnectUsb("SN1", 100).hr, kDenied);
    }
}

TEST_F(UsbRegistry, SerialNumbersAreShortPlainNames) {
    for (const char* good : {"A", "SN12345", "abc_DEF-09", "ABCDEFGHIJKLMNO"}) {
        EXPECT_TRUE(IsValidUsbSerialNumber(good)) << good;
    }
    // The longest good name above has 15 characters and the second entry here has 16, which puts
    // the limit between them. The entry with an embedded NUL needs its explicit length of 3, or
    // the view would end after the single letter a.
    const std::string_view bad[] = {
        "",          "ABCDEFGHIJKLMNOP",          "a/b", "..", "a.b", "a b",
        "x\xC3\xA9", std::string_view("a\0b", 3), "a*"};
    for (const std::string_view s : bad) {
        SCOPED_TRACE(std::string(s));
        EXPECT_FALSE(IsValidUsbSerialNumber(s));
        EXPECT_EQ(ListenUsb(s).hr, E_INVALIDARG);
        EXPECT_EQ(ConnectUsb(s, 100).hr, E_INVALIDARG);
    }
    // Nothing was created for them.
    EXPECT_TRUE(!fs::exists(usbDir()) || fs::is_empty(usbDir()));
}

TEST_F(UsbRegistry, DevicesAreListedWhileTheyListenAndConnectedTo) {
    ListenResult b = ListenUsb("SN-B");
    ListenResult a = ListenUsb("SN_A");
    ASSERT_TRUE(a.ok() && b.ok()) << std::hex << a.hr << " " << b.hr;
    EXPECT_EQ(a.listener->path(), (usbDir() / "SN_A.sock").string());

    // What is not a live device is not listed: a stale socket, a plain file, a socket under
    // a name no device can have, a file without the suffix.
    MakeStaleSocket((usbDir() / "GONE.sock").string());
    quibran::test::write_file(usbDir() / "FILE.sock", {1});
    MakeStaleSocket((usbDir() / "bad.name.sock").string());
    // This one is a live listener, so only the missing suffix can keep it out of the list.
    ListenResult odd = ListenUnix((usbDir() / "NOSUFFIX").string());
    ASSERT_TRUE(odd.ok());

    UsbDeviceList list = EnumUsbDevices();
    ASSERT_EQ(list.hr, S_OK);
    // The comparison depends on order. SN-B comes first by byte value, as '-' is 0x2D and '_' is
    // 0x5F, and it was also registered first.
    EXPECT_EQ(list.serialNumbers, (std::vector<std::string>{"SN-B", "SN_A"}));

    // The listing's probe reached the device as a connection that ends without a word.
    StreamResult probe = a.listener->accept(1000);
    ASSERT_TRUE(probe.ok());
    uint8_t buf[4];
    EXPECT_TRUE(probe.stream->read(buf, 1000).closed());

    Link link = Accepted(*a.listener, [] { return ConnectUsb("SN_A", 1000); });
    ASSERT_TRUE(link.a && link.b);
    ASSERT_EQ(link.a->writeAll(Bytes{'h', 'i'}, 1000), S_OK);
    EXPECT_EQ(ReadExactly(*link.b, 2), (Bytes{'h', 'i'}));

    // The same serial number twice is refused while the first one lives.
    EXPECT_EQ(ListenUsb("SN_A").hr, HRESULT_FROM_WIN32(win32::ERROR_ALREADY_EXISTS));

    // A device that goes takes its socket with it.
    b.listener.reset();
    EXPECT_FALSE(fs::exists(fs::symlink_status(usbDir() / "SN-B.sock")));
    list = EnumUsbDevices();
    EXPECT_EQ(list.serialNumbers, std::vector<std::string>{"SN_A"});
}

TEST_F(UsbRegistry, AbsentAndStaleDevicesAreNotConnected) {
    // An absent device and a stale one give the same error here, whereas ConnectUnix tells a
    // missing file from a refused connection.
    EXPECT_EQ(ConnectUsb("NOBODY", 200).hr, kNotConnected);
    // The bind in MakeStaleSocket needs the usb folder, and in this test only the ConnectUsb call
    // above can have created it, so the two lines cannot be swapped.
    MakeStaleSocket((usbDir() / "GONE.sock").string());
    EXPECT_EQ(ConnectUsb("GONE", 200).hr, kNotConnected);
    // A device may register over a stale socket of its own name.
    ListenResult back = ListenUsb("GONE");
    ASSERT_TRUE(back.ok()) << std::hex << back.hr;
    EXPECT_TRUE(ConnectUsb("GONE", 1000).ok());
}

// Nothing has registered before this call, so a registry with no devices must count as success and
// not as a missing folder.
TEST_F(UsbRegistry, AnEmptyRegistryListsNoDevices) {
    const UsbDeviceList list = EnumUsbDevices();
    EXPECT_EQ(list.hr, S_OK);
    EXPECT_TRUE(list.serialNumbers.empty());
}

} // namespace
} // namespace quibran::transport
