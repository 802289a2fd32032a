#pragma once

#include "ui/kit/Card.h"
#include "ui/kit/Screen.h"

#include <QList>
#include <QString>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace brevaro::runtime {
class Timers;
}

namespace brevaro::kit {

class Banner;
class Form;

// The card holding a record's form, with the one banner that reports what a
// save did: success in green, cleared after successDelayMs on the given
// timers; refusals and failures in the error tone, until the next message.
class FormCard : public Card {
    Q_OBJECT
public:
    FormCard(const QString& title, runtime::Timers* timers, QWidget* parent = nullptr);

    Form* form() const { return m_form; }
    Banner* banner() const { return m_banner; }
    void setSuccessDelay(int ms);

    void showSuccess(const QString& message);
    void showRefusal(const QString& message);
    void showFailure(const QString& message);

private:
    Banner* m_banner;
    Form* m_form;
};

// One line of a recent-records card. The mark is the local row's own
// delivered flag: "✅" once its change reached the server, "⏳" before.
struct RecentRecord {
    QString title;
    QString detail;
    QString figure; // on the right, in monospace (an amount, a count)
    bool delivered = false;
    // Shown in the pill instead of the mark when not empty (a status code).
    QString status;
};

// The latest records written on this machine, newest first, or a line of
// text when there are none.
class RecentRecordsCard : public Card {
    Q_OBJECT
public:
    static QString deliveredMark(bool delivered);

    RecentRecordsCard(const QString& title, const QString& emptyText, QWidget* parent = nullptr);

    void setRecords(const QList<RecentRecord>& records);
    const QList<RecentRecord>& records() const { return m_records; }
    // The lines shown, in order; each names itself to assistive technologies.
    QList<QWidget*> lines() const;
    // The empty-list text while it shows, else empty.
    QString emptyText() const;

private:
    QVBoxLayout* m_list;
    QLabel* m_empty;
    QList<RecentRecord> m_records;
};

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
        // No title: the screen shows its records its own way (or none), and
        // recentCard() is null.
        QString recentTitle;
        QString recentEmptyText;
        // "Erreur lors de …:" and the message shown when write() throws.
        QString failureLine;
        QString failureMessage;
        // The message is followed by the error's own text.
        bool failureNamesError = false;
    };
    // What write() did: saved (the message tells the user so) or refused
    // with a reason (nothing written).
    struct Outcome {
        bool saved = false;
        QString message;
        static Outcome savedWith(const QString& message) { return {true, message}; }
        static Outcome refused(const QString& message) { return {false, message}; }
    };

    RecordFormScreen(runtime::AppContext& context, Page page, Record record, QWidget* parent = nullptr);

    FormCard* formCard() const { return m_formCard; }
    Form* form() const;
    QPushButton* submitButton() const { return m_submit; }
    RecentRecordsCard* recentCard() const { return m_recent; }
    bool isSaving() const { return m_saving; }

    // The submit of the form.
    QCoro::Task<> save();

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
    void setSaving(bool saving);

    Record m_record;
    FormCard* m_formCard = nullptr;
    QPushButton* m_submit = nullptr;
    RecentRecordsCard* m_recent = nullptr;
    bool m_saving = false;
};

} // namespace brevaro::kit
