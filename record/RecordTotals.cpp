/*
 * Keeps running tallies for the whole record, each page and each command, so totals() only copies
 * them out.
 */
#include "record/RecordTotals.h"

#include "record/RecordEntry.h"

namespace velmora {

void RecordTotalsBuilder::count(Group& g, const std::pair<std::string, std::string>& meter, bool ok) {
  RecordTally& t = g.tally;
  ++t.exchanges;
  // An entry already there is left as it was, so it->second below is still the meter's previous
  // result.
  auto [it, first] = g.lastOk.try_emplace(meter, ok);
  if (first) {
    ++t.tested;
    t.firstPass += ok;
    t.passed += ok;
  } else {
    // Moves by the change only: failed then good adds 1 - 0, so passed goes 0 to 1 and failed 1 to
    // 0.
    t.passed += static_cast<int>(ok) - static_cast<int>(it->second);
    it->second = ok;
  }
  t.failed = t.tested - t.passed;
}

void RecordTotalsBuilder::add(const RecordEntry& e) {
  // The station gave it up (another request took the line, or it
  // stopped): it says nothing of the meter.
  if (e.outcome == "abandoned") return;
  const std::pair<std::string, std::string> meter{e.page, e.addressAnswered.empty() ? e.addressSent : e.addressAnswered};
  const bool ok = e.ok();
  count(all_, meter, ok);
  count(perPage_[e.page], meter, ok);
  // A meter tested under two commands counts in both, so these can sum to more than all_.
  count(perCommand_[e.command], meter, ok);
}

RecordTotals RecordTotalsBuilder::totals() const {
  RecordTotals out;
  out.all = all_.tally;
  for (const auto& [key, g] : perPage_) {
    out.perPage.push_back(g.tally);
    out.perPage.back().key = key;
  }
  for (const auto& [key, g] : perCommand_) {
    out.perCommand.push_back(g.tally);
    // The key is set on the copy alone; the group's own stays empty.
    out.perCommand.back().key = key;
  }
  return out;
}

}  // namespace velmora
