#include "mount/MoveExecutor.h"

namespace orrinel {

void MoveExecutor::StartMovements() {
    ++startMovementsCalls_;
}
void MoveExecutor::pStartMessageCapture() {}
void MoveExecutor::pEndMessageCapture() {}
void MoveExecutor::StopMoveTimer() {}

} // namespace orrinel
