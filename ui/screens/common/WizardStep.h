#pragma once

#include "ui/screens/common/Screen.h"

#include <QJsonObject>
#include <QStringList>

namespace brevaro::runtime {
class KeyValueStore;
}

namespace brevaro::screens::common {

// A wizard's answers so far: one JSON object in the window's session store
// under a versioned key ("inscription_wizard_v1"), emptied when the
// application closes. Reading a missing or unreadable value gives {}.
class WizardState {
public:
    WizardState(runtime::KeyValueStore* session, QString key);

    const QString& key() const { return m_key; }
    QJsonObject read() const;
    // Merges fields into the stored object; a field given as null or as an
    // empty (or blank) text is removed.
    void merge(const QJsonObject& fields);
    void clear();
    // Whether every one of fields holds a non-blank value.
    bool holds(const QStringList& fields) const;

private:
    runtime::KeyValueStore* m_session;
    QString m_key;
};

// The wizard family: one screen per step, each its own route, sharing a
// WizardState. The subtitle starts with "Étape n/N". A later step opened
// without the answers it needs sends the window to the first step, in place
// of its history entry. The last step's finish() is guarded: it runs once at
// a time, only while the state still holds what it needs, and empties the
// state when complete() succeeds, so a second press after a save does nothing.
class WizardStep : public Screen {
    Q_OBJECT
public:
    struct Step {
        int number = 1;
        int count = 1;
        QString stateKey;
        QString firstStepAddress;
        // Answers this step needs from the earlier ones.
        QStringList requiredFields;
        QString separator = QStringLiteral(" — "); // between "Étape n/N" and the subtitle
    };

    // "Étape 2/3".
    static QString stepText(int number, int count);

    WizardStep(shell::AppContext& context, Page page, Step step, QWidget* parent = nullptr);

    const Step& step() const { return m_step; }
    WizardState& state() { return m_state; }
    const WizardState& state() const { return m_state; }
    // false when the step sent the window back to the first step.
    bool isAdmitted() const { return m_admitted; }
    bool isFinishing() const { return m_finishing; }

    // Opens another step (or any address) from this one.
    void goTo(const QString& address);

    // The last step's action.
    QCoro::Task<> finish();

signals:
    void finished(bool completed);

protected:
    // Writes what the wizard gathered; throws on failure (the state stays).
    virtual QCoro::Task<> complete(QJsonObject state);
    // After finish(): completed, or the failure's text.
    virtual void finishedWith(bool completed, const QString& failure);

private:
    Step m_step;
    WizardState m_state;
    bool m_admitted = true;
    bool m_finishing = false;
};

} // namespace brevaro::screens::common
