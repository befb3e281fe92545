#pragma once
// Automatic mode: the tick that repeats the active page's read (or the
// internal self-test), the period and time-out from setTime, the list-mode
// captions.
namespace velmora {

class TFrmMain;

void installAutoCycle(TFrmMain& f);
void cbxTestClick(TFrmMain& f);
void setTimeChange(TFrmMain& f);
void TestTimeTimer(TFrmMain& f);
void ckAssignSelectedMeterListClick(TFrmMain& f);
// The read and self-test captions that the list mode selects.
void updateListModeCaptions(TFrmMain& f);

}  // namespace velmora
