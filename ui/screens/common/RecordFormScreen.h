#pragma once

#include "ui/kit/RecordCards.h"
#include "ui/kit/SaveButton.h"
#include "ui/screens/common/Screen.h"

namespace brevaro::kit {
class Form;
}

namespace brevaro::screens::common {

// The record family: a form card over a recent-records card. The screen
// fills the form, writes one record in write() and reads its list in load();
// the family runs the save: nothing while a save runs, the form busy, then
// the fields emptied and the screen read again on success; on a refusal or a
// failure the values stay. A failure is logged with the screen's line.
class RecordFormScreen : public Screen {
    Q_OBJECT
public:
    struct Record {
        QString formTitle;
        QString submitText;
        QString busyText;
        QString recentTitle;
        QString recentEmptyText;
        // "Erreur lors de …:" and the message shown when write() throws.
        QString failureLine;
        QString failureMessage;
    };
    // What write() did: saved (the message tells the user so) or refused
    // with a reason (nothing written).
    struct Outcome {
        bool saved = false;
        QString message;
        static Outcome savedWith(const QString& message) { return {true, message}; }
        static Outcome refused(const QString& message) { return {false, message}; }
    };

    RecordFormScreen(shell::AppContext& context, Page page, Record record, QWidget* parent = nullptr);

    kit::FormCard* formCard() const { return m_formCard; }
    kit::Form* form() const;
    kit::SaveButton* submitButton() const { return m_submit; }
    kit::RecentRecordsCard* recentCard() const { return m_recent; }
    bool isSaving() const;

    // The submit of the form, past its checks; false when a save already
    // runs, and then nothing happens.
    bool save();

signals:
    void saveFinished();

protected:
    // false when the form lacks what a save needs: nothing happens then.
    virtual bool readyToSave() const { return true; }
    // Writes the record; throws on failure (nothing written).
    virtual QCoro::Task<Outcome> write() = 0;
    // Empties the fields after a save.
    virtual void clearForm() {}
    // How an outcome reaches the user: the form card's banner.
    virtual void report(const Outcome& outcome);
    virtual void reportFailure(const QString& message);

private:
    QCoro::Task<> runSave();

    Record m_record;
    kit::FormCard* m_formCard = nullptr;
    kit::SaveButton* m_submit = nullptr;
    kit::RecentRecordsCard* m_recent = nullptr;
};

} // namespace brevaro::screens::common
