#pragma once

#include "ui/kit/Card.h"
#include "ui/screens/common/RecordFormScreen.h"
#include "ui/kit/RecordsModel.h"
#include "ui/kit/RecordsView.h"
#include "ui/screens/common/RecordWrite.h"

#include <QJsonObject>
#include <QList>
#include <algorithm>

namespace brevaro::kit {
class Selector;
class StudentPicker;
} // namespace brevaro::kit

namespace brevaro::screens::schoollife {

class ChoiceList;

// The list under a register's form: a card with a records table, shown only
// while it has rows. The card is made on the page it goes in, and the table
// in the card, so that the style sheet never runs again over a finished
// subtree moved into place.
template <typename Row> class RecordList {
public:
    using Column = typename kit::RecordsModel<Row>::Column;

    RecordList(const QString& title, QList<Column> columns, QWidget* page)
        : m_card(new kit::Card(title, page))
        , m_view(new kit::RecordsView(m_card))
        , m_model(new kit::RecordsModel<Row>(std::move(columns), m_view)) {
        m_view->setModel(m_model);
        m_view->setFitToRows(true);
        m_view->setAccessibleName(title);
        m_card->addWidget(m_view);
        m_card->hide();
    }

    // A save puts its record on top of the list read before, the oldest
    // falling off at the limit: that one row goes in, so the table keeps
    // what it measured of the others. Any other list is shown afresh.
    void setRows(QList<Row> rows) {
        m_card->setVisible(!rows.isEmpty());
        const QList<Row>& shown = m_model->rows();
        const qsizetype below = rows.size() - 1;
        const bool oneOnTop = !shown.isEmpty() && (shown.size() == below || shown.size() == rows.size()) &&
                              std::equal(rows.cbegin() + 1, rows.cend(), shown.cbegin());
        if (!oneOnTop) {
            m_model->setRows(std::move(rows));
            return;
        }
        if (shown.size() == rows.size())
            m_model->removeRecords(int(below), 1);
        m_model->insertRecords(0, {std::move(rows.first())});
    }
    kit::Card* card() const { return m_card; }
    kit::RecordsView* view() const { return m_view; }

private:
    kit::Card* m_card;
    kit::RecordsView* m_view;
    kit::RecordsModel<Row>* m_model;
};

// A staff or school-life register: a form that writes one record with its
// change, its list under it. A refusal or a failed write shows in red and the
// form keeps what was typed; a success shows in green for the screen's delay.
class RegisterScreen : public common::RecordFormScreen {
    Q_OBJECT
public:
    inline static const QString kFailureMessage = QStringLiteral("Enregistrement impossible : ");

    RegisterScreen(shell::AppContext& context, Page page, const QString& submitText, int successDelayMs,
                   QWidget* parent = nullptr);

protected:
    // The widget list cards are made on, and puts one under the form.
    QWidget* pageWidget() const;
    void addList(QWidget* card);
    // Writes the record with its change in one transaction (throws on failure).
    void writeRecord(const common::Record& record) const;
    QString today() const;

    // A drop-down of one of the fixed lists, on its default.
    static kit::Selector* choiceSelector(const QString& name, const ChoiceList& choices);
    // The pick list of students; with a placeholder the list starts on it,
    // without one on the first student.
    static kit::StudentPicker* studentPicker(const QString& name, const QString& placeholder = {});
    // Fills the pick list at the first load, on the first student or on
    // nothing; later loads (after a save) read only the screen's list.
    enum class StudentStart { First, Nothing };
    void fillStudentsOnce(kit::StudentPicker* picker, StudentStart start);

private:
    bool m_studentsRead = false;
};

// "✅" once the row's change reached the server, "⏳" before.
QString syncMark(bool delivered);
// "15/09/2025" from a stored ISO date (the stored text when it is not one).
QString frenchDate(const QString& iso);

} // namespace brevaro::screens::schoollife
