#include "programs/cli/StationRecord.h"

#include <iostream>
#include <ostream>

#include "model/FrmMain.h"
#include "programs/cli/CommandLine.h"
#include "record/MeterTestRecord.h"
#include "record/ProductionRecord.h"
#include "record/RecordCsv.h"
#include "record/RecordDatabase.h"
#include "record/RecordTime.h"
#ifdef VELMORA_HAS_PLANT
#include "record/plant/PlantOutbox.h"
#endif

namespace velmora::cli {

// Joined as they are, with no separator added between folder and file name.
std::string defaultRecordPath(const std::string& appDir) { return appDir + RecordDatabase::kFileName; }

std::unique_ptr<ProductionRecord> openStationRecord(TFrmMain& f, const std::optional<std::string>& file) {
  const RecordSettings settings = readRecordSettings(f);
  ProductionRecord::Options options;
  options.path = file ? *file : defaultRecordPath(f.platform.appDir);
  options.stationId = settings.stationId;
  options.server = settings.server;
  // What the operator must know of the file (one set aside, and why).
  // Also from the outbox's thread: one whole line at a time.
  options.report = [](const std::string& text) { std::cerr << (text + '\n') << std::flush; };
#ifdef VELMORA_HAS_PLANT
  options.makeOutbox = makePlantOutbox;
#endif

  return std::make_unique<ProductionRecord>(f, options);
}

std::string lastRecordLine(ProductionRecord& record) {
  // Flushed first, because the newest record is read back from the file through a second database
  // object.
  record.flush();
  try {
    RecordDatabase db(record.path(), RecordDatabase::Mode::ReadOnly);
    const auto last = db.last();
    if (!last) return "";
    std::string line = csvLine(recordCsvFields(*last));
    line.resize(line.size() - 2);  // the CRLF
    return line;
  } catch (const RecordError&) {
    // A file that cannot be read looks the same to the caller as one without records.
    return "";
  }
}

int runExport(const std::vector<std::string>& args, const std::string& appDir, std::ostream& out, std::ostream& err) {
  RecordFilter filter;
  std::optional<std::string> csv, record;
  bool from = false, to = false, tests = false;
  try {
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      auto value = [&]() {
        if (i + 1 >= args.size()) throw UsageError("option " + a + " needs a value");
        return args[++i];
      };
      auto day = [&]() {
        const std::string v = value();
        LocalDateTime d;
        if (!parseDay(v, d)) throw UsageError("not a date (YYYY-MM-DD): " + v);
        return v;
      };
      if (a == "--from") {
        filter.fromDay = day();
        from = true;
      } else if (a == "--to") {
        filter.toDay = day();
        to = true;
      } else if (a == "--address") {
        filter.address = value();
      } else if (a == "--outcome") {
        const std::string v = value();
        if (v == "ok") filter.outcome = RecordFilter::Outcome::Ok;
        else if (v == "failed") filter.outcome = RecordFilter::Outcome::Failed;
        else throw UsageError("--outcome is ok or failed, not " + v);
      } else if (a == "--tests") {
        tests = true;
      } else if (a == "--csv") {
        csv = value();
      } else if (a == "--record") {
        record = value();
      } else {
        throw UsageError("unknown export option: " + a);
      }
    }
    if (!from || !to || !csv) throw UsageError("export needs --from DATE --to DATE and --csv FILE");
    if (filter.fromDay > filter.toDay) throw UsageError("--from is after --to");
  } catch (const UsageError& e) {
    err << "velmora-cli: " << e.what() << '\n' << usageText();
    return kExitUsage;
  }
  try {
    RecordDatabase db(record ? *record : defaultRecordPath(appDir), RecordDatabase::Mode::ReadOnly);
    if (tests) {
      if (!filter.address.empty() || filter.outcome != RecordFilter::Outcome::Any) {
        err << "velmora-cli: --tests exports every meter test of those days; --address and --outcome are for records\n";
        return kExitUsage;
      }
      const long long n = exportMeterTestCsv(db, filter, *csv);
      out << "exported " << n << " meter tests to " << *csv << '\n';
      return kExitOk;
    }
    const long long n = exportRecordCsv(db, filter, *csv);
    out << "exported " << n << " records to " << *csv << '\n';
    return kExitOk;
  } catch (const RecordError& e) {
    err << "velmora-cli: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace velmora::cli
