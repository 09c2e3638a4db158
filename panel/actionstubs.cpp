// Empty workflow actions so the panel links before the actions land; each
// definition here is deleted when its action is implemented in actions/.
#include "instructionmanagerpanel.h"

void InstructionManagerPanel::slotPushButtonPress_algorithm(int) {}
void InstructionManagerPanel::slotdoubleClicked(QModelIndex) {}
void InstructionManagerPanel::slotExcuteForPutEvent(QModelIndex) {}
void InstructionManagerPanel::popupMenuWindow(int) {}
void InstructionManagerPanel::refuseForInstructionExcute() {}
void InstructionManagerPanel::passForInstructionExcute() {}
void InstructionManagerPanel::slotInstructionBatchExecute() {}
