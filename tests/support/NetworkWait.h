#pragma once
// Network devices in tests: runs the event loop until the program's Alpaca telescope has no call
// under way, so each test step sees the device's answers to what the step sent (a device that
// does not answer holds a step up to the call's time limit).

#include "app/AppContext.h"
#include "mount/AlpacaTelescope.h"
#include "mount/MountConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace orrinel::test {

inline void settleAlpaca(AppContext& ctx, int maxMs = 3000) {
    const auto* scope = dynamic_cast<const AlpacaTelescope*>(ctx.mount->transports.AscomScope.get());
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    } while (scope && scope->pendingCalls() > 0 && t.elapsed() < maxMs);
}

} // namespace orrinel::test
