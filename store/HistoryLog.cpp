#include "store/HistoryLog.h"

#include "app/Controls.h"
#include "shell/Clock.h"
#include "shell/FileSystem.h"

namespace velmora {

HistoryLog::HistoryLog(FileSystem& files, Clock& clock, Control& logMemo)
    : files_(files), clock_(clock), logMemo_(logMemo) {}

void HistoryLog::prepare(const std::string& appDir) { AppDir_ = appDir; }

void HistoryLog::AppendHistory(const std::string&) {}

}  // namespace velmora
