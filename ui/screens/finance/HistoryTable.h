#pragma once

#include "ui/kit/Card.h"
#include "ui/kit/RecordCards.h"
#include "ui/kit/RecordsModel.h"

#include <QList>
#include <QString>

namespace brevaro::kit {
class RecordsView;
}

namespace brevaro::screens::finance {

// The table of a history, grown to its rows so that the page scrolls, not
// the table, and the titled card under a cash-office form that holds it.
kit::RecordsView* newHistoryView(kit::RecordsModelBase* model);
kit::Card* newHistoryCard(const QString& title, kit::RecordsView* table);

// The latest records of a cash-office screen as a table of that screen's
// columns, under its form. The card shows only once there is a record.
template <typename Row> class HistoryTable {
public:
    using Column = typename kit::RecordsModel<Row>::Column;

    // "Synchro": the local row's own mark, "✅" once its change reached the server.
    static Column syncColumn() {
        return {.header = QStringLiteral("Synchro"),
                .text = [](const Row& r) { return kit::RecentRecordsCard::deliveredMark(r.delivered); }};
    }

    HistoryTable(const QString& title, QList<Column> columns, QObject* owner)
        : m_model(new kit::RecordsModel<Row>(std::move(columns), owner))
        , m_table(newHistoryView(m_model))
        , m_card(newHistoryCard(title, m_table)) {
        m_card->hide();
    }

    kit::Card* card() const { return m_card; }
    kit::RecordsView* table() const { return m_table; }
    const QList<Row>& rows() const { return m_model->rows(); }

    void setRows(QList<Row> rows) {
        m_card->setVisible(!rows.isEmpty());
        m_model->setRows(std::move(rows));
    }

private:
    kit::RecordsModel<Row>* m_model;
    kit::RecordsView* m_table;
    kit::Card* m_card;
};

} // namespace brevaro::screens::finance
