// The rows of the OBD-II report in its text and CSV forms: message blocks, error rows with
// their hex dumps, lost-data rows and the column headers.
#pragma once

#include "convert/report_line.h"
#include "convert/report_writer.h"
#include "obd/obd_assembler.h"
#include "obd/obd_row_decoder.h"

#include <string>
#include <string_view>

namespace quibran {

inline constexpr std::string_view kObdTextColumnHeader =
    "---Time---------ID--Type--ECU#--Len------SID------------------PID etc.------------Desc."
    "-----------Value-----------------------I1234-ANALOG CH1---ANALOG CH2---ANALOG CH3---ANALOG "
    "CH4";
inline constexpr std::string_view kObdCsvColumnHeader =
    "Time,ID,Type,ECU#,Len,SID,PID etc.,Desc.,Value,Unit,DI1234,Analog ch1,Analog ch2,Analog "
    "ch3,Analog ch4";
static_assert(kObdTextColumnHeader.size() == 181);

/// The 10-character time column: the clock texts without their padding; counters as seconds
/// and all their fraction digits ("001.234567" at 1 µs, "00123.4567" at 100 µs, "0012.34567"
/// at 10 µs), at 1 µs from 1000 s on with five decimals, so the column keeps its width.
std::string ObdTimeText(uint32_t dwTime, uint8_t timeMode);

/// The text form's identifier column (10 characters).
std::string ObdIdText(const CAPTURE_RECORD& frame);

/// Writes one message block (text or CSV) through the decoder; lines between rows end with
/// the writer's plain line end; the caller ends the block.
void WriteObdMessageBlock(ReportWriter& w, ObdRowDecoder& decoder, const ObdMessageSlot& slot,
                          const ReportLineContext& context, bool csv);

/// The error row of a frame (the first error bit of result), with its data bytes dumped.
void WriteObdErrorRow(ReportWriter& w, const CAPTURE_RECORD& frame, uint32_t result,
                      const ReportLineContext& context, bool csv);

/// The row of an overrun or lost-data record.
void WriteObdLostDataRow(ReportWriter& w, const CAPTURE_RECORD& record,
                         const ReportLineContext& context, bool csv);

} // namespace quibran
