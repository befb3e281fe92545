#pragma once
// The production record in the program entries: opened beside the history
// (or in the file --record names), fed by every exchange, shown by
// show:record.last and exported by "velmora-cli export".
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
class TFrmMain;
class ProductionRecord;
}  // namespace velmora

namespace velmora::cli {

std::string defaultRecordPath(const std::string& appDir);
// Reads [Record] of the settings and opens the record; a file that cannot
// be opened leaves a closed record that says so when testing begins.
std::unique_ptr<ProductionRecord> openStationRecord(TFrmMain& f, const std::optional<std::string>& file);
// The newest record in the CSV's columns, as one line; empty when none.
std::string lastRecordLine(ProductionRecord& record);

// "export" and its options; returns the exit status.
int runExport(const std::vector<std::string>& args, const std::string& appDir, std::ostream& out, std::ostream& err);

}  // namespace velmora::cli
