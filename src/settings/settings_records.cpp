#include "settings/settings_records.h"

#include "setup/setup_defaults.h"

namespace quibran {

ConnectionSettings DefaultLiveConnection() {
    ConnectionSettings c{};
    c.size = sizeof(ConnectionSettings);
    c.method = kMethodUsb;
    SetField(c.port, "COM1");
    c.reserved1360 = -1;
    c.bitRate = 115200;
    return c;
}

DeviceModelInfo DefaultModelInfo() {
    DeviceModelInfo m{};
    m.size = sizeof(DeviceModelInfo);
    m.modelCode = kModelZx7100;
    m.boardCode = kBoardCanLin;
    return m;
}

} // namespace quibran
