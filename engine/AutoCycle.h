#pragma once
// Automatic mode: the tick that repeats the shown page's read (the command
// its page-table entry names), the period and time-out from setTime.
namespace velmora {

class TFrmMain;

void installAutoCycle(TFrmMain& f);
void cbxTestClick(TFrmMain& f);
void setTimeChange(TFrmMain& f);
void TestTimeTimer(TFrmMain& f);

}  // namespace velmora
