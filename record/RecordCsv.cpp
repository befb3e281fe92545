/*
 * Turns filtered records into CSV text, one at a time, so an export never holds the whole record
 * in memory. The database calls back with each entry, which is split into cells, joined into one
 * escaped line and written to the stream. The heading passes through the same line builder, so
 * heading and rows must list their cells in the same order. The file variant only opens the target
 * and checks that the stream took everything.
 */
#include "record/RecordCsv.h"

#include <filesystem>
#include <fstream>
#include <ostream>

#include "record/RecordDatabase.h"
#include "record/ValueText.h"

namespace velmora {

const std::vector<std::string>& recordCsvColumns() {
  static const std::vector<std::string> columns{
      "seq",          "station_id",   "time_utc",         "utc_offset_min", "local_time", "page",
      "protocol",     "command",      "mode",             "list_entry",     "address_sent",
      "address_answered", "outcome",  "values",           "request",        "answer",     "duration_ms"};
  return columns;
}

std::vector<std::string> recordCsvFields(const RecordEntry& e) {
  auto hex = [](const Bytes& b) {
    std::string t = hexText(b);
    if (!t.empty()) t.pop_back();  // no trailing blank in a cell
    return t;
  };
  return {std::to_string(e.seq),
          e.stationId,
          e.timeUtc,
          std::to_string(e.utcOffsetMinutes),
          e.localTime,
          e.page,
          std::to_string(e.protocol),
          e.command,
          e.automatic ? "automatic" : "manual",
          std::to_string(e.listEntry),
          e.addressSent,
          e.addressAnswered,
          e.outcome,
          valuesToJson(e.values),
          hex(e.request),
          hex(e.answer),
          std::to_string(e.durationMs)};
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
