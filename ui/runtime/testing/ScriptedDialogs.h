#pragma once

#include "ui/runtime/Dialogs.h"

#include <QList>
#include <QQueue>
#include <QStringList>

namespace brevaro::runtime::testing {

// Dialogs that answer from a script and record everything they were asked.
// With its queue empty, a confirmation answers false and a prompt answers
// nullopt (a cancel), and the entry says it was not scripted.
class ScriptedDialogs final : public Dialogs {
public:
    enum class Kind { Alert, Confirm, Prompt };
    struct Shown {
        Kind kind;
        QString message;
        QString defaultValue;         // prompts only
        bool answer = false;          // confirmations
        std::optional<QString> reply; // prompts
        bool scripted = true;         // false when answered by default
    };

    void alert(const QString& message) override;
    bool confirm(const QString& message) override;
    std::optional<QString> prompt(const QString& message, const QString& defaultValue = {}) override;

    void queueConfirm(bool answer) { m_confirms.enqueue(answer); }
    void queuePrompt(std::optional<QString> answer) { m_prompts.enqueue(std::move(answer)); }

    const QList<Shown>& shown() const { return m_shown; }
    // The messages of one kind, in order.
    QStringList messages(Kind kind) const;
    QStringList alerts() const { return messages(Kind::Alert); }
    bool hasPendingAnswers() const { return !m_confirms.isEmpty() || !m_prompts.isEmpty(); }
    void clear();

private:
    QList<Shown> m_shown;
    QQueue<bool> m_confirms;
    QQueue<std::optional<QString>> m_prompts;
};

} // namespace brevaro::runtime::testing
