#pragma once
// The record as CSV for a spreadsheet: UTF-8 with a byte-order mark (Excel
// on a Chinese Windows otherwise reads it as GBK), CRLF line ends, fields
// quoted where they hold a comma, a quote or a line end. The columns are
// listed in the README.
#include <iosfwd>
#include <string>
#include <vector>

#include "record/RecordEntry.h"

namespace velmora {

class RecordDatabase;
struct RecordFilter;

const std::vector<std::string>& recordCsvColumns();
// One record's fields, in the order of recordCsvColumns().
std::vector<std::string> recordCsvFields(const RecordEntry& e);
std::string csvLine(const std::vector<std::string>& fields);

// Writes the byte-order mark, the heading line and every filtered record,
// oldest first; returns the number of records written.
long long writeRecordCsv(RecordDatabase& db, const RecordFilter& filter, std::ostream& out);
// The same into a file; throws RecordError when it cannot be written.
long long exportRecordCsv(RecordDatabase& db, const RecordFilter& filter, const std::string& path);

}  // namespace velmora
