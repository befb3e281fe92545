#pragma once
// Times of the record: the station's clock gives local time; the record
// keeps UTC beside the local offset, so records of stations in different
// zones (or across a change of summer time) sort and compare.
#include <functional>
#include <string>

#include "platform/Clock.h"

namespace velmora {

// Local time minus UTC, in minutes, at the given local time.
using UtcOffsetSource = std::function<int(const LocalDateTime&)>;

// The computer's time zone.
int systemUtcOffsetMinutes(const LocalDateTime& local);

// "YYYY-MM-DDTHH:NN:SSZ" of local shifted back by offsetMinutes.
std::string utcTimeText(const LocalDateTime& local, int offsetMinutes);

// Parses "YYYY-MM-DD" (a day), true when it is a real date.
bool parseDay(const std::string& text, LocalDateTime& day);
// "YYYY-MM-DD" of the day after.
std::string nextDayText(const LocalDateTime& day);
std::string dayText(const LocalDateTime& day);

}  // namespace velmora
