#pragma once
// One meter's test under a test plan, as the plan runner reports it when the
// test ends: who, which plan, what each check measured and the verdict. The
// production record and the test page read this one report.
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace velmora {

struct MeterCheck {
  int step = 0;              // from 1, in the plan's order
  std::string stepName;
  std::string control;       // the control read; "outcome" for the exchange's outcome
  std::string value;         // what it showed
  std::string limits;        // what it had to show, as text: "= 1234", "~ ^12", "1000 .. 2000", "answered"
  bool passed = false;
};

struct MeterTest {
  std::string id;            // unique to this test; the exchange records of the test carry it
  std::string planName;
  std::string planHash;      // of the plan file's text, so a changed plan is told apart
  std::string page;          // the page's name (its tab control)
  std::string meter;         // the meter's number
  int position = 0;          // 1..25 on the rig, 0 for a single meter
  LocalDateTime start;
  LocalDateTime end;
  bool passed = false;
  bool retest = false;       // the meter was tested before in this run of the station
  bool stopped = false;      // the operator stopped it before its last step
  std::string failingStep;   // the first failing step's name; empty when it passed
  std::string failingValue;  // what that step measured
  std::vector<MeterCheck> checks;
};

}  // namespace velmora
