/*
 * Converts between local time, UTC and day texts by counting seconds from 1970-01-01. Dates become
 * day numbers and back by pure calendar arithmetic, which carries over month and year ends. Only
 * the offset lookup asks the C library for the computer's time zone.
 */
#include "record/RecordTime.h"

#include <cstdio>
#include <ctime>

namespace velmora {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
long long daysFromCivil(int y, int m, int d) {
  // Years are counted from March, so a leap day falls at the end and shifts no later month.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1970-01-01 gives era 4 and day 135080 within it: 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

LocalDateTime civilFromSeconds(long long s) {
  long long days = s / 86400;
  long long rest = s % 86400;
  // Division truncates toward zero, so -1 second needs this step to become 23:59:59 of the day
  // before.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  LocalDateTime t;
  // January and February belong to the next calendar year.
  t.year = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (m <= 2));
  t.month = static_cast<int>(m);
  t.day = static_cast<int>(d);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

long long secondsOf(const LocalDateTime& t) {
  return daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

}  // namespace

int systemUtcOffsetMinutes(const LocalDateTime& local) {
  std::tm tm{};
  tm.tm_year = local.year - 1900;
  tm.tm_mon = local.month - 1;
  tm.tm_mday = local.day;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  // Lets mktime decide whether summer time applies.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return 0;
  // Called on the window's thread only.
  const std::tm* utc = std::gmtime(&t);
  if (!utc) return 0;
  LocalDateTime u{utc->tm_year + 1900, utc->tm_mon + 1, utc->tm_mday, utc->tm_hour, utc->tm_min, utc->tm_sec};
  // Local 10:00 against UTC 02:00 gives 480.
  return static_cast<int>((secondsOf(local) - secondsOf(u)) / 60);
}

std::string utcTimeText(const LocalDateTime& local, int offsetMinutes) {
  const LocalDateTime u = civilFromSeconds(secondsOf(local) - offsetMinutes * 60LL);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", u.year, u.month, u.day, u.hour, u.minute,
                u.second);
  return text;
}

bool parseDay(const std::string& text, LocalDateTime& day) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // A count of 3 means that %c found nothing after the day.
  if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return false;
  if (text[4] != '-' || text[7] != '-') return false;
  if (m < 1 || m > 12 || d < 1) return false;
  // An impossible day rolls over: 2023-02-30 comes back as March 2 and is refused, leaving day
  // untouched.
  const LocalDateTime back = civilFromSeconds(daysFromCivil(y, m, d) * 86400);
  if (back.day != d || back.month != m) return false;
  day = LocalDateTime{y, m, d, 0, 0, 0};
  return true;
}

std::string dayText(const LocalDateTime& day) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year, day.month, day.day);
  return text;
}

std::string nextDayText(const LocalDateTime& day) {
  return dayText(civilFromSeconds(daysFromCivil(day.year, day.month, day.day) * 86400 + 86400));
}

}  // namespace velmora
