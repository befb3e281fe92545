#include "record/RecordCsv.h"

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string_view>

#include "record/RecordDatabase.h"
#include "record/ValueText.h"

namespace velmora {

const std::vector<std::string>& recordCsvColumns() {
  static const std::vector<std::string> columns{
      "seq",          "station_id",   "time_utc",         "utc_offset_min", "local_time", "page",
      "protocol",     "command",      "mode",             "list_entry",     "address_sent",
      "address_answered", "outcome",  "values",           "request",        "answer",     "duration_ms",
      "meter_test"};
  return columns;
}

std::string csvSafeText(const std::string& text) {
  // A spreadsheet runs a cell that begins with one of these as a formula
  // (a tab or CR is dropped first and the rest then read): a leading quote
  // makes it text, shown as it was.
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) return "'" + text;
  return text;
}

std::string csvAddressText(const std::string& address) {
  const bool digits = !address.empty() && address.find_first_not_of("0123456789") == std::string::npos;
  // Excel reads 00012345 as 12345, and 12 digits or more in exponent form
  // (a 645 address 000000123456 as 1.23457E+11): a constant formula keeps
  // them as the text they are. Nothing else in the cell can be run.
  if (digits && (address.front() == '0' || address.size() > 11)) return "=\"" + address + "\"";
  return csvSafeText(address);
}

std::vector<std::string> recordCsvFields(const RecordEntry& e) {
  auto hex = [](const Bytes& b) {
    std::string t = hexText(b);
    if (!t.empty()) t.pop_back();  // no trailing blank in a cell
    return t;
  };
  return {std::to_string(e.seq),
          csvSafeText(e.stationId),
          e.timeUtc,
          std::to_string(e.utcOffsetMinutes),
          e.localTime,
          csvSafeText(e.page),
          std::to_string(e.protocol),
          csvSafeText(e.command),
          e.automatic ? "automatic" : "manual",
          std::to_string(e.listEntry),
          csvAddressText(e.addressSent),
          csvAddressText(e.addressAnswered),
          csvSafeText(e.outcome),
          csvSafeText(valuesToJson(e.values)),
          hex(e.request),
          hex(e.answer),
          std::to_string(e.durationMs),
          csvSafeText(e.meterTest)};
}

std::string csvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ',';
    const std::string& f = fields[i];
    // A plain cell goes out unquoted; an empty one leaves nothing between its commas.
    if (f.find_first_of(",\"\r\n") == std::string::npos) {
      line += f;
      continue;
    }
    line += '"';
    for (const char c : f) {
      // A quote inside a quoted cell is doubled: a"b becomes "a""b".
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  line += "\r\n";
  return line;
}

long long writeRecordCsv(RecordDatabase& db, const RecordFilter& filter, std::ostream& out) {
  out << "\xEF\xBB\xBF" << csvLine(recordCsvColumns());
  long long n = 0;
  db.each(filter, [&](const RecordEntry& e) {
    out << csvLine(recordCsvFields(e));
    ++n;
  });
  return n;
}

long long exportRecordCsv(RecordDatabase& db, const RecordFilter& filter, const std::string& path) {
  // The path's bytes are taken as UTF-8; a plain char string would be read in the system's code
  // page on Windows.
  const std::filesystem::path p(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  if (!out) throw RecordError("record: cannot write " + path);
  const long long n = writeRecordCsv(db, filter, out);
  // Buffered bytes may fail only here, and the stream's destructor would swallow that error, so
  // flush comes before the check.
  out.flush();
  if (!out) throw RecordError("record: cannot write " + path);
  return n;
}

}  // namespace velmora
