#include "convert/report_header.h"

#include "capture/chunk_walk.h"
#include "setup/setup_defaults.h"
#include "setup/setup_derived.h"
#include "setup/setup_value_text.h"

#include <array>
#include <fmt/format.h>

namespace quibran {

std::string ReportBanner(const std::tm& t) {
    std::string banner = "*=[ZXDATCNV]========================]=*\n";
    const std::string date = fmt::format("{}-{:02d}-{:02d} {}:{:02d}:{:02d}", t.tm_year + 1900,
                                         t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    const size_t n = date.size();
    // The date fits between the tag and the closing "]=*" for any four-digit year.
    if (n <= 22) {
        banner.replace(36 - n, n, date);
        banner[35 - n] = '[';
    }
    return banner;
}

namespace {

constexpr std::array<const char*, 9> kBaudNames{"CUSTOM", "33.3k", "50k",  "83.3k", "100k",
                                                "125k",   "250k",  "500k", "1M"};

std::string BaudLine(std::string_view rate) {
    return fmt::format("*      BAUDRATE:{:<6}                *\n", rate);
}

} // namespace

std::string ReportSetupBox(const DeviceInfoBlock& info, int channel, uint32_t dataTag) {
    const int ch = channel == 2 ? 1 : 0;
    const uint8_t protocol = info.setup.protocol.protocol.protocol[ch];
    std::string box;
    if (protocol == kProtocolLin && dataTag != kTagDataRead) {
        const LinChannelSetup& lin = info.setup.channels.lin.channel[ch];
        box += fmt::format("*  CH{} PROTOCOL: LIN                  *\n", channel);
        box += BaudLine(RateAndClockText(lin.baud));
        return box;
    }
    const CanChannelSetup& can = info.setup.channels.can.channel[ch];
    box += fmt::format("*  CH{} PROTOCOL: CAN                  *\n", channel);
    if (can.baudChoice != 0) {
        // A choice the editor never stores shows the out-of-range form.
        box += BaudLine(can.baudChoice < kBaudNames.size() ? kBaudNames[can.baudChoice] : "------");
        return box;
    }
    // Custom timing: a timing without a bit rate (quanta adding up to zero or less) shows the
    // out-of-range form instead of dividing by it.
    const auto rate = CanCustomBitRate(can);
    box += BaudLine((!rate || *rate > 10000000) ? std::string("------") : CanRateText(*rate));
    box += fmt::format("*        BASEFREQ:{:<6}              *\n", RateAndClockText(can.baseClock));
    box += fmt::format("*        PTS     :{}                   *\n", can.pts);
    box += fmt::format("*        PBS1    :{}                   *\n", can.pbs1);
    box += fmt::format("*        PBS2    :{}                   *\n", can.pbs2);
    box += fmt::format("*        SJW     :{}                   *\n", can.sjw);
    return box;
}

} // namespace quibran
