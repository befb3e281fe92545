#pragma once
// The 188 page's command handlers. Each validates the page's inputs, asks
// before it changes a meter, builds the request and sends it through the
// 645 send routine, which returns when the answer is in or the time is up.
#include "platform/Bytes.h"

namespace velmora {

class TFrmMain;
class Control;

void btnDD188Click(TFrmMain& f, Control* sender);             // read address (wildcard)
void btnXd188Click(TFrmMain& f, Control* sender);             // write address
void btnDs188Click(TFrmMain& f, Control* sender);             // read data; the automatic tick's command
void btnXs188Click(TFrmMain& f, Control* sender);             // write reading
void btnFk188Click(TFrmMain& f, Control* sender);             // valve open, default mode
void btnFg188Click(TFrmMain& f, Control* sender);             // valve close, default mode
void btnFk188JDClick(TFrmMain& f, Control* sender);           // valve open, new mode
void btnFg188JDClick(TFrmMain& f, Control* sender);           // valve close, new mode
void btnSetupDateTime188Click(TFrmMain& f, Control* sender);  // meter clock from the PC's
void btnA188Click(TFrmMain& f, Control* sender);              // "+": the next address
void ckShowExtend188DataClick(TFrmMain& f, Control* sender);

}  // namespace velmora
