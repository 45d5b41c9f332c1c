#include "remote/transport/connect.h"

#include "remote/transport/usb_registry.h"
#include "support/temp_dir.h"
#include "transport_test_support.h"

#include <gtest/gtest.h>

namespace quibran::transport {
namespace {

using namespace test;

ConnectionSettings Record(uint32_t method) {
    ConnectionSettings s = DefaultLiveConnection();
    s.method = method;
    return s;
}

ConnectionSettings Lan(std::string_view host, std::string_view data,
                       std::string_view control = {}) {
    ConnectionSettings s = Record(kMethodLanConverter);
    SetField(s.host, host);
    SetField(s.dataService, data);
    SetField(s.controlService, control);
    return s;
}

/// Accepts one connection and says which listener it came to by its first byte.
void ExpectConnectedTo(Stream& client, Listener& server, uint8_t mark) {
    StreamResult accepted = server.accept(2000);
    ASSERT_TRUE(accepted.ok());
    ASSERT_EQ(client.writeAll(Bytes{mark}, 1000), S_OK);
    EXPECT_EQ(ReadExactly(*accepted.stream, 1), Bytes{mark});
}

TEST(ConnectBySettings, LanConverterOpensTheDataAndTheControlConnection) {
    ListenResult data = ListenTcp("127.0.0.1", 0);
    ListenResult control = ListenTcp("127.0.0.1", 0);
    ASSERT_TRUE(data.ok() && control.ok());
    const std::string dataPort = std::to_string(data.listener->port());
    const std::string controlPort = std::to_string(control.listener->port());

    DeviceLink both = ConnectBySettings(Lan("127.0.0.1", dataPort, controlPort), 2000);
    ASSERT_EQ(both.hr, S_OK);
    ASSERT_TRUE(both.data && both.control);
    ExpectConnectedTo(*both.data, *data.listener, 'D');
    ExpectConnectedTo(*both.control, *control.listener, 'C');

    DeviceLink dataOnly = ConnectBySettings(Lan("localhost", dataPort), 2000);
    ASSERT_EQ(dataOnly.hr, S_OK);
    ASSERT_TRUE(dataOnly.data);
    EXPECT_FALSE(dataOnly.control);
    ExpectConnectedTo(*dataOnly.data, *data.listener, 'd');
}

TEST(ConnectBySettings, AControlConnectionThatFailsTakesTheDataConnectionWithIt) {
    ListenResult data = ListenTcp("127.0.0.1", 0);
    ListenResult gone = ListenTcp("127.0.0.1", 0);
    ASSERT_TRUE(data.ok() && gone.ok());
    const std::string refusedPort = std::to_string(gone.listener->port());
    gone.listener.reset();

    DeviceLink link = ConnectBySettings(
        Lan("127.0.0.1", std::to_string(data.listener->port()), refusedPort), 2000);
    EXPECT_EQ(link.hr, HRESULT_FROM_WIN32(win32::ERROR_CONNECTION_REFUSED));
    EXPECT_FALSE(link.data);
    EXPECT_FALSE(link.control);
    // The data connection that was made is closed again.
    StreamResult accepted = data.listener->accept(1000);
    ASSERT_TRUE(accepted.ok());
    uint8_t buf[4];
    EXPECT_TRUE(accepted.stream->read(buf, 1000).closed());
}

TEST(ConnectBySettings, SerialLineOpensThePortOfTheRecord) {
    PtyPair pty = OpenPtyPair();
    ASSERT_EQ(pty.hr, S_OK);
    ConnectionSettings s = Record(kMethodSerial);
    SetField(s.port, pty.slavePath);
    s.bitRate = 38400;
    s.parity = kParityEven;
    s.flowControl = kFlowSoftware;

    DeviceLink link = ConnectBySettings(s, 1000);
    ASSERT_EQ(link.hr, S_OK) << std::hex << link.hr;
    ASSERT_TRUE(link.data);
    EXPECT_FALSE(link.control);
    const Bytes flowBytes = {0x11, 0x13, 0x7D, 0x00};
    ASSERT_EQ(link.data->writeAll(flowBytes, 1000), S_OK);
    EXPECT_EQ(ReadExactly(*pty.master, flowBytes.size()), flowBytes);
}

TEST(ConnectBySettings, UsbConnectsToTheRegisteredSerialNumber) {
    const quibran::test::TempDir runtime;
    const ScopedRuntimeDir registry(runtime.path().string());

    ListenResult device = ListenUsb("QB0001");
    ASSERT_TRUE(device.ok()) << std::hex << device.hr;
    ConnectionSettings s = Record(kMethodUsb);
    SetField(s.serialNumber, "QB0001");
    DeviceLink link = ConnectBySettings(s, 1000);
    ASSERT_EQ(link.hr, S_OK);
    ASSERT_TRUE(link.data);
    EXPECT_FALSE(link.control);
    ExpectConnectedTo(*link.data, *device.listener, 'U');

    SetField(s.serialNumber, "QB0002");
    EXPECT_EQ(ConnectBySettings(s, 200).hr, HRESULT_FROM_WIN32(win32::ERROR_DEVICE_NOT_CONNECTED));
}

TEST(ConnectBySettings, ARecordThatCannotBeUsedSaysWhy) {
    struct Case {
        const char* what;
        ConnectionSettings settings;
        HRESULT hr;
    };
    ConnectionSettings noPort = Record(kMethodSerial);
    SetField(noPort.port, "");
    ConnectionSettings badRate = Record(kMethodSerial);
    SetField(badRate.port, "/dev/null");
    badRate.bitRate = 12345;
    ConnectionSettings badSerial = Record(kMethodUsb);
    SetField(badSerial.serialNumber, "no/such");
    ConnectionSettings noSerial = Record(kMethodUsb);
    SetField(noSerial.serialNumber, "");
    const Case cases[] = {
        {"method 1", Record(1), HRESULT_FROM_WIN32(win32::ERROR_NOT_SUPPORTED)},
        {"method 3", Record(3), HRESULT_FROM_WIN32(win32::ERROR_NOT_SUPPORTED)},
        {"method 0xFFFFFFFF", Record(0xFFFFFFFFu), HRESULT_FROM_WIN32(win32::ERROR_NOT_SUPPORTED)},
        {"no host", Lan("", "5000"), E_INVALIDARG},
        {"no data service", Lan("127.0.0.1", "", "5001"), E_INVALIDARG},
        {"unknown host", Lan("no-such-analyzer.invalid", "5000"),
         HRESULT_FROM_WIN32(win32::WSAHOST_NOT_FOUND)},
        {"no serial port", noPort, E_INVALIDARG},
        {"unsupported bit rate", badRate, E_INVALIDARG},
        {"invalid serial number", badSerial, E_INVALIDARG},
        {"empty serial number", noSerial, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        const DeviceLink link = ConnectBySettings(c.settings, 1000);
        EXPECT_EQ(link.hr, c.hr) << c.what << ": " << std::hex << link.hr;
        EXPECT_FALSE(link.data) << c.what;
        EXPECT_FALSE(link.control) << c.what;
    }
}

} // namespace
} // namespace quibran::transport
