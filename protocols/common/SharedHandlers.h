#pragma once
// The names under which a page lends a handler to other pages' controls
// (ProtocolPage::sharedHandlers, TFrmMain::runSharedHandler).

namespace velmora {

// The 645 page's read-identifier click: it re-applies the read button's
// caption and hint for the chosen identifier and changes nothing else. The
// 188 page's meter-type groups run it as their click.
inline constexpr const char* kReadIdentifierClick = "readIdentifierClick";

}  // namespace velmora
