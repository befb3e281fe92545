#pragma once
// Every text the record keeps is UTF-8 that a server's text column takes:
// the file, the CSV and the plant's server read it as UTF-8, and one text
// that is not stopped a server from taking any record after it.
#include <string>

namespace velmora {

// UTF-8 as it is; a text that is not UTF-8 but is GBK (a Chinese Windows'
// code page, as typed into the runner or kept in an old settings file)
// converted, and so is each stretch of GBK between UTF-8; anything else
// with each bad byte as U+FFFD, so that what was lost shows. A NUL, which no server's text takes, becomes U+FFFD too.
std::string recordText(const std::string& text);
bool isRecordText(const std::string& text);

}  // namespace velmora
