#pragma once
// The record as CSV for a spreadsheet: UTF-8 with a byte-order mark (Excel
// on a Chinese Windows otherwise reads it as GBK), CRLF line ends, fields
// quoted where they hold a comma, a quote or a line end, no field that a
// spreadsheet would run as a formula, addresses kept as text. The columns
// are listed in the README.
#include <iosfwd>
#include <string>
#include <vector>

#include "record/RecordEntry.h"

namespace velmora {

class RecordDatabase;
struct RecordFilter;

const std::vector<std::string>& recordCsvColumns();
// A text field as a spreadsheet may open it: one that would begin a formula
// (=, +, -, @, a tab or a CR first) gets a leading quote.
std::string csvSafeText(const std::string& text);
// An address: digits that Excel would turn into a number (a leading zero,
// or more than 11 digits) as ="digits", kept as text; anything else as
// csvSafeText.
std::string csvAddressText(const std::string& address);
// One record's fields, in the order of recordCsvColumns().
std::vector<std::string> recordCsvFields(const RecordEntry& e);
std::string csvLine(const std::vector<std::string>& fields);

// Writes the byte-order mark, the heading line and every filtered record,
// oldest first; returns the number of records written.
long long writeRecordCsv(RecordDatabase& db, const RecordFilter& filter, std::ostream& out);
// The same into a file; throws RecordError when it cannot be written.
long long exportRecordCsv(RecordDatabase& db, const RecordFilter& filter, const std::string& path);

}  // namespace velmora
