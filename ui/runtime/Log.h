#pragma once

#include <QLoggingCategory>
#include <QString>
#include <cstdio>

namespace brevaro::runtime {

// Diagnostics of the interface. Each tag is a Qt logging category; with
// installConsoleLog() a line of one of them reaches the console as
// "[Sync] message". Write the message without the tag:
//     logInfo(LogTag::Sync, QStringLiteral("Réseau indisponible. Synchronisation reportée."));
// or, with the streaming macros, noquote() so that texts are not quoted:
//     qCInfo(logSync).noquote() << text;
enum class LogTag { Sync, Outbox, Pull, Finance, Update };

Q_DECLARE_LOGGING_CATEGORY(logSync)
Q_DECLARE_LOGGING_CATEGORY(logOutbox)
Q_DECLARE_LOGGING_CATEGORY(logPull)
Q_DECLARE_LOGGING_CATEGORY(logFinance)
Q_DECLARE_LOGGING_CATEGORY(logUpdate)

const QLoggingCategory& logCategory(LogTag tag);
// "[Sync]", "[Outbox]", "[PULL]", "[Finance]", "[Update]".
QString tagText(LogTag tag);
// The tag whose category is named categoryName, if any.
bool tagForCategory(const char* categoryName, LogTag* tag);

void logInfo(LogTag tag, const QString& message);
void logWarning(LogTag tag, const QString& message);

// The console form of a message of category categoryName: the tag, a space
// and the message for the tagged categories (a message already starting with
// its tag is left as it is); other categories keep Qt's usual form.
QString consoleLine(const char* categoryName, const QString& message);

// Installs the message handler that writes tagged lines to sink (stderr by
// default) as "[Tag] message"; other messages go to the handler that was
// installed before, unchanged.
void installConsoleLog(std::FILE* sink = stderr);

} // namespace brevaro::runtime
