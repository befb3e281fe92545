#include "store/HistoryLog.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "app/Controls.h"
#include "shell/Clock.h"
#include "shell/FileSystem.h"

namespace velmora {

namespace {

// One conversion with glibc iconv. onBadInput is called with the rest of
// the input when a sequence cannot be converted; it returns how many input
// bytes to skip and appends any replacement, or returns 0 to give up.
template <class OnBad>
bool convert(const char* to, const char* from, const std::string& in, std::string& out, OnBad onBadInput) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  std::vector<char> buf(in.size() * 2 + 16);
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  bool ok = true;
  while (srcLeft > 0) {
    char* dst = buf.data();
    std::size_t dstLeft = buf.size();
    const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf.data(), static_cast<std::size_t>(dst - buf.data()));
    if (r != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    const std::size_t skip = onBadInput(src, srcLeft, out);
    if (skip == 0) {
      ok = false;
      break;
    }
    src += skip;
    srcLeft -= skip;
  }
  iconv_close(cd);
  return ok;
}

// Length of the UTF-8 sequence its lead byte announces, at least 1 and at
// most what is left.
std::size_t utf8SequenceLength(const char* p, std::size_t left) {
  const auto lead = static_cast<unsigned char>(*p);
  std::size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  return n > left ? left : n;
}

std::string twoDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

std::string historyDayOf(const LocalDateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d年%02d月%02d日", t.year, t.month, t.day);
  return std::string("历史日志") + buf;
}

std::string lineNumber(std::size_t n) {
  std::string s = std::to_string(n);
  if (s.size() < 4) s.insert(0, 4 - s.size(), '0');
  return s;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    lines.push_back(text.substr(start, stop - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string utf8ToGbk(const std::string& utf8) {
  std::string out;
  convert("GBK", "UTF-8", utf8, out, [](const char* p, std::size_t left, std::string& o) {
    o.push_back('?');
    return utf8SequenceLength(p, left);
  });
  return out;
}

bool gbkToUtf8(const std::string& gbk, std::string& utf8) {
  return convert("UTF-8", "GBK", gbk, utf8, [](const char*, std::size_t, std::string&) { return std::size_t{0}; });
}

HistoryLog::HistoryLog(FileSystem& files, Clock& clock, Control& logMemo)
    : files_(files), clock_(clock), logMemo_(logMemo) {}

bool HistoryLog::enterMonthFolder(const LocalDateTime& now) {
  const std::string root = AppDir_ + "HistoryDaily/";
  const std::string year = root + std::to_string(now.year) + "/";
  const std::string month = year + twoDigits(now.month) + "/";
  if (!files_.makeDirs(root) || !files_.makeDirs(year) || !files_.makeDirs(month)) return false;
  HistoryDir_ = month;
  return true;
}

void HistoryLog::setFileName() { HistoryFileName_ = HistoryDay_ + "_" + std::to_string(HistorySeq_) + ".txt"; }

void HistoryLog::skipToFreeNumber() {
  while (files_.exists(currentPath())) {
    ++HistorySeq_;
    setFileName();
  }
}

void HistoryLog::prepare(const std::string& appDir) {
  AppDir_ = appDir;
  const LocalDateTime now = clock_.now();
  // The month folder is still the right one when creating it fails.
  if (!enterMonthFolder(now)) {
    HistoryDir_ = AppDir_ + "HistoryDaily/" + std::to_string(now.year) + "/" + twoDigits(now.month) + "/";
  }
  HistoryDay_ = historyDayOf(now);
  if (HistoryFileName_.rfind(HistoryDay_, 0) != 0) HistorySeq_ = 0;
  setFileName();

  ownedPath_.clear();
  const std::string path = currentPath();
  if (!files_.exists(path)) return;
  std::string text;
  const auto raw = files_.readFile(path);
  if (raw && gbkToUtf8(*raw, text)) {
    logMemo_.setLines(splitLines(text));
    ownedPath_ = path;
  } else {
    // Not ours to overwrite: the first save moves on to a free number.
    logMemo_.clearLines();
  }
}

void HistoryLog::AppendHistory(const std::string& text) {
  const LocalDateTime now = clock_.now();
  logMemo_.addLine(lineNumber(logMemo_.lines().size() + 1) + "," + formatTimeStamp(now) + "," + text);

  // A failure leaves the lines in logMemo for the next append to save.
  if (!enterMonthFolder(now)) return;
  if (currentPath() != ownedPath_) skipToFreeNumber();

  std::string content;
  for (const std::string& line : logMemo_.lines()) content += line + "\r\n";
  if (!files_.writeFileAtomic(currentPath(), utf8ToGbk(content))) return;
  ownedPath_ = currentPath();

  if (logMemo_.lines().size() > kMaxLinesBeforeRotation) {
    HistoryDay_ = historyDayOf(now);
    if (HistoryFileName_.rfind(HistoryDay_, 0) == 0) {
      ++HistorySeq_;
    } else {
      HistorySeq_ = 0;
    }
    setFileName();
    logMemo_.clearLines();
    ownedPath_.clear();
  }
}

}  // namespace velmora
