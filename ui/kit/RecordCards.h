#pragma once

#include "ui/kit/Card.h"
#include "ui/kit/RecordsModel.h"

#include <QList>
#include <QString>

namespace brevaro::runtime {
class Timers;
}

namespace brevaro::kit {

class Banner;
class Form;
class RecordsView;

// The card holding a record's form, with the one banner that reports what a
// save did: success in green, cleared after the success delay on the given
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

// The latest records written on this machine, newest first, as cards in a
// records view, or its empty row with a line of text when there are none.
class RecentRecordsCard : public Card {
    Q_OBJECT
public:
    // The view's columns; the card shows title, figure and mark, the detail under them.
    enum Column { Title, Detail, Figure, Mark };
    static QString deliveredMark(bool delivered);

    RecentRecordsCard(const QString& title, const QString& emptyText, QWidget* parent = nullptr);

    void setRecords(const QList<RecentRecord>& records);
    const QList<RecentRecord>& records() const { return m_model->rows(); }
    RecordsView* view() const { return m_view; }
    // The empty-list text while it shows, else empty.
    QString emptyText() const;

private:
    RecordsModel<RecentRecord>* m_model;
    RecordsView* m_view;
};

} // namespace brevaro::kit
