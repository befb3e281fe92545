#pragma once
// Each page's read as an operator makes it, timed through velmora-cli
// against velmora-sim with the faster line off and on, beside the floor
// the line sets for it. The floor is computed from the frames a traced
// session of one read put on the line:
//   off:  the settle time rule: before the write (internal page) the settle
//         time + the frames' line time + the meter's turnaround; after it (the
//         others) the longer of the settle time and line time + turnaround;
//   on:   the frames' line time + the meter's turnaround + the station's
//         turnaround (stationTurnaroundMs), for each exchange.
#include <string>
#include <vector>

#include "bench/PtyBench.h"

namespace velmora::bench {

struct PageRead {
  std::string page;                 // its folder's name
  std::string tab;                  // its tab control
  std::string meter;                // velmora-sim's --meter
  std::string framing;              // velmora-sim's --framing (empty: 8N2)
  std::vector<std::string> setup;   // steps before the first read, past the tab
  std::string read;                 // the read's click
  bool settlesBeforeWrite = false;  // its send routine settles before the write
  // The silence in characters that ends the page's frames (Modbus RTU: 3.5),
  // which the station keeps before a request too; 0: none.
  double frameSilenceCharacters = 0;
};

// Every page's read, in the order of the pages' folder names: each page's
// own bench/PAGE_read.cpp gives PageRead PAGERead(), and the build lists
// them (bench/PageReadTable.cpp.in).
const std::vector<PageRead>& pageReads();
// The read of the page with this folder name (the first page's when none has it).
const PageRead& pageRead(const std::string& page);

// The steps of a session on the page at the speed, with the faster line on
// or off, before its reads: every answered exchange adds "读表成功" to the
// traffic monitor, which the session shows at its end. holdPort: the port
// stays open between exchanges; else it is reopened for each, as a new
// station has it.
std::vector<std::string> readSetup(const PageRead& read, int baud, bool fastLine, bool holdPort);

// The faster line's wait before a request at the speed: kStationTurnaroundMs,
// or two characters, or the page's frame silence, whichever takes longest.
int stationTurnaroundMs(int baud, double frameSilenceCharacters = 0);

// What a read puts on the line, and its floors.
struct ReadFloor {
  LineTally line;  // of one read
  double settle = 0;
  double fast = 0;
};
ReadFloor readFloor(const LineTally& line, int baud, bool settlesBeforeWrite, double frameSilenceCharacters = 0);

// Per read through the station (kStationRuns sessions of `more` more reads),
// with the faster line off and on; false (said on stderr) when a session
// failed or a read went unanswered.
struct ReadFigures {
  ReadFloor floor;
  Stats settle;
  Stats fast;
};
bool measureReads(PtyBench& bench, const std::string& port, const PageRead& read, int baud, int more,
                  ReadFigures& figures);
// measureReads on a velmora-sim of the page's meter of its own.
bool measurePage(PtyBench& bench, const PageRead& read, int baud, int more, ReadFigures& figures);

}  // namespace velmora::bench
