#pragma once

#include <QLoggingCategory>

// The tagged lines of this layer use the runtime's categories (ui/runtime/Log.h).
// The connectivity provider's two lines carry no tag, so they have their own
// untagged category.
namespace brevaro::sync {
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)
} // namespace brevaro::sync
