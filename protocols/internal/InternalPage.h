#pragma once
// The internal-protocol page: its commands, its decoder and the test grid.
namespace velmora {

class TFrmMain;

// Wires the page's handlers and its decoder into the window.
void installInternalPage(TFrmMain& f);
// Start-up: the column and row headings of gdTest.
void writeTestGridHeadings(TFrmMain& f);

}  // namespace velmora
