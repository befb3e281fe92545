#pragma once
// The internal-protocol page: its commands, its decoder and the test grid.
#include "model/ProtocolPage.h"

namespace velmora {

class TFrmMain;

// Wires the page's handlers into the window; returns its page-table entry.
ProtocolPage internalPage(TFrmMain& f);
// The read and self-test captions that the list mode selects (the check box
// of the mode page's list mode belongs to this page's commands).
void updateListModeCaptions(TFrmMain& f);
void ckAssignSelectedMeterListClick(TFrmMain& f);
// Start-up: the column and row headings of gdTest.
void writeTestGridHeadings(TFrmMain& f);

}  // namespace velmora
