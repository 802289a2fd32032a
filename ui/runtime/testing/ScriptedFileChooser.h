#pragma once

#include "host/api/FileChooser.h"

#include <QList>
#include <QQueue>
#include <variant>

namespace brevaro::runtime::testing {

// A file chooser that answers from a script and records each filter it was
// asked with. An empty queue answers as a cancel.
class ScriptedFileChooser final : public host::FileChooser {
public:
    // A file, a cancel (nullopt) or a read failure (its HostError text).
    struct Failure {
        QString message;
    };
    using Answer = std::variant<std::optional<host::ChosenFile>, Failure>;

    std::optional<host::ChosenFile> chooseFile(host::FileFilter filter) override {
        m_asked << filter;
        if (m_answers.isEmpty())
            return std::nullopt;
        Answer answer = m_answers.dequeue();
        if (const auto* failure = std::get_if<Failure>(&answer))
            throw host::HostError(failure->message);
        return std::get<std::optional<host::ChosenFile>>(std::move(answer));
    }

    void queueFile(QString name, QString type, QByteArray content) {
        m_answers.enqueue(std::optional<host::ChosenFile>(
            host::ChosenFile{std::move(name), std::move(type), std::move(content)}));
    }
    void queueCancel() { m_answers.enqueue(std::optional<host::ChosenFile>()); }
    void queueFailure(QString message) { m_answers.enqueue(Failure{std::move(message)}); }

    const QList<host::FileFilter>& asked() const { return m_asked; }
    bool hasPendingAnswers() const { return !m_answers.isEmpty(); }

private:
    QQueue<Answer> m_answers;
    QList<host::FileFilter> m_asked;
};

} // namespace brevaro::runtime::testing
