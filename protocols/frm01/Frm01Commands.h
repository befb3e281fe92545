#pragma once
// The FRM01 page's commands, one click handler per button. A handler called
// by the automatic tick gets no sender.
namespace velmora {

class TFrmMain;
class Control;

void btnKLMddzClick(TFrmMain& f, Control* sender);  // read address
void btnKLMdsjClick(TFrmMain& f, Control* sender);  // read data
void btnKLMsdzClick(TFrmMain& f, Control* sender);  // set address
void btnKLMaddClick(TFrmMain& f, Control* sender);  // "+": step the new address
void btnKLMgdzClick(TFrmMain& f, Control* sender);  // change the address of the meter in hand
void btnKLMkfClick(TFrmMain& f, Control* sender);   // valve open
void btnKLMgfClick(TFrmMain& f, Control* sender);   // valve close
void btnKLMsbjClick(TFrmMain& f, Control* sender);  // set alarm

}  // namespace velmora
