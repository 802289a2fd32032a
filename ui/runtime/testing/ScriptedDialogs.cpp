/*
 * Answers dialogs from two queues, one for confirmations and one for prompts, and logs each call
 * in a shared list that keeps the order across kinds.
 */
#include "ui/runtime/testing/ScriptedDialogs.h"

namespace brevaro::runtime::testing {

void ScriptedDialogs::alert(const QString& message) {
    m_shown.append({Kind::Alert, message, {}, false, {}, true});
}

bool ScriptedDialogs::confirm(const QString& message) {
    // Whether an answer is queued is noted before dequeue() removes it, as a queue must not be
    // dequeued when empty.
    Shown entry{Kind::Confirm, message, {}, false, {}, !m_confirms.isEmpty()};
    if (entry.scripted)
        entry.answer = m_confirms.dequeue();
    m_shown.append(entry);
    return entry.answer;
}

std::optional<QString> ScriptedDialogs::prompt(const QString& message, const QString& defaultValue) {
    Shown entry{Kind::Prompt, message, defaultValue, false, std::nullopt, !m_prompts.isEmpty()};
    // A queued nullopt is a scripted cancel; only the scripted flag tells it from the default
    // reply.
    if (entry.scripted)
        entry.reply = m_prompts.dequeue();
    m_shown.append(entry);
    return entry.reply;
}

QStringList ScriptedDialogs::messages(Kind kind) const {
    QStringList list;
    for (const Shown& entry : m_shown) {
        if (entry.kind == kind)
            list.append(entry.message);
    }
    return list;
}

// Unused answers are dropped along with the record.
void ScriptedDialogs::clear() {
    m_shown.clear();
    m_confirms.clear();
    m_prompts.clear();
}

} // namespace brevaro::runtime::testing
