/*
 * Defines the logging category that SyncLog.h declares for connectivity messages.
 */
#include "ui/sync/SyncLog.h"

namespace brevaro::sync {
Q_LOGGING_CATEGORY(lcNetwork, "brevaro.connectivity")
} // namespace brevaro::sync
