/*
 * Turns messages of the tagged logging categories into console lines and hands other messages to
 * the handler that was installed before. tagTable ties a tag to its category name and its text,
 * and lookups in both directions go through it. logInfo and logWarning pass through Qt's logging,
 * which calls consoleHandler once installConsoleLog has run.
 */
#include "ui/runtime/Log.h"

#include <QMutex>
#include <cstring>

namespace brevaro::runtime {

// These names must equal the category strings in tagTable, or the messages lose their tag and go
// to the previous handler.
Q_LOGGING_CATEGORY(logSync, "brevaro.sync")
Q_LOGGING_CATEGORY(logOutbox, "brevaro.outbox")
Q_LOGGING_CATEGORY(logPull, "brevaro.pull")
Q_LOGGING_CATEGORY(logFinance, "brevaro.finance")
Q_LOGGING_CATEGORY(logUpdate, "brevaro.update")

namespace {

struct TagEntry {
    LogTag tag;
    const char* category;
    const char* text;
};

constexpr TagEntry tagTable[] = {
    {LogTag::Sync, "brevaro.sync", "[Sync]"},       {LogTag::Outbox, "brevaro.outbox", "[Outbox]"},
    {LogTag::Pull, "brevaro.pull", "[PULL]"},       {LogTag::Finance, "brevaro.finance", "[Finance]"},
    {LogTag::Update, "brevaro.update", "[Update]"},
};

// Guards consoleSink and keeps lines from several threads from mixing.
QMutex consoleMutex;
std::FILE* consoleSink = nullptr;
QtMessageHandler previousHandler = nullptr;

void consoleHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    LogTag tag{};
    // The message type is not looked at for tagged lines, so a warning and an information message
    // print alike.
    if (tagForCategory(context.category, &tag)) {
        const QByteArray line = consoleLine(context.category, message).toUtf8() + '\n';
        QMutexLocker lock(&consoleMutex);
        std::FILE* out = consoleSink ? consoleSink : stderr;
        std::fwrite(line.constData(), 1, std::size_t(line.size()), out);
        // Flushed line by line so that the last messages are not left in a buffer if the program
        // dies.
        std::fflush(out);
        return;
    }
    if (previousHandler) {
        previousHandler(type, context, message);
    } else {
        // Not qt_message_output: it would call this handler again.
        const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
        std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    }
}

} // namespace

const QLoggingCategory& logCategory(LogTag tag) {
    switch (tag) {
    case LogTag::Sync:
        return logSync();
    case LogTag::Outbox:
        return logOutbox();
    case LogTag::Pull:
        return logPull();
    case LogTag::Finance:
        return logFinance();
    case LogTag::Update:
        return logUpdate();
    }
    // Reached only by a value outside the enumeration, such as a cast integer.
    return logSync();
}

QString tagText(LogTag tag) {
    for (const TagEntry& entry : tagTable) {
        if (entry.tag == tag)
            return QString::fromLatin1(entry.text);
    }
    return {};
}

bool tagForCategory(const char* categoryName, LogTag* tag) {
    if (!categoryName)
        return false;
    for (const TagEntry& entry : tagTable) {
        // Compares the text, since equal names may sit at different addresses.
        if (std::strcmp(entry.category, categoryName) == 0) {
            if (tag)
                *tag = entry.tag;
            return true;
        }
    }
    return false;
}

void logInfo(LogTag tag, const QString& message) {
    qCInfo(logCategory(tag)).noquote() << message;
}

void logWarning(LogTag tag, const QString& message) {
    qCWarning(logCategory(tag)).noquote() << message;
}

QString consoleLine(const char* categoryName, const QString& message) {
    LogTag tag{};
    if (!tagForCategory(categoryName, &tag))
        return qFormatLogMessage(QtInfoMsg, QMessageLogContext(nullptr, 0, nullptr, categoryName), message);
    const QString prefix = tagText(tag);
    // The space matters: "[Sync] done" stays as it is, while "[Sync]done" becomes "[Sync]
    // [Sync]done".
    if (message.startsWith(prefix + QLatin1Char(' ')) || message == prefix)
        return message;
    return prefix + QLatin1Char(' ') + message;
}

void installConsoleLog(std::FILE* sink) {
    QMutexLocker lock(&consoleMutex);
    // A later call can change the sink this way. The file is not closed here, so it must stay open
    // while messages can arrive.
    consoleSink = sink;
    const QtMessageHandler before = qInstallMessageHandler(consoleHandler);
    // Installing twice must not make the handler its own predecessor.
    if (before != consoleHandler)
        previousHandler = before;
}

} // namespace brevaro::runtime
