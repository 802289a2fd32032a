#pragma once

#include "ui/runtime/Clock.h"

namespace brevaro::runtime {

// The machine's clock.
class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace brevaro::runtime
