#pragma once

#include "ui/screens/common/RecordFormScreen.h"
#include "ui/screens/finance/CashOfficeStore.h"
#include "ui/screens/finance/HistoryTable.h"

#include <QDate>
#include <array>
#include <optional>

class QLineEdit;

namespace brevaro::kit {
class StatTile;
class TextArea;
} // namespace brevaro::kit

namespace brevaro::screens::finance {

// "/cloture-caisse": the daily cash closing. The drawer's notes and coins are
// counted against the payments recorded on this machine that UTC day; the
// closing is stored locally and queued. Several closings of a day may be
// stored. The day and its system total are fixed when the screen opens.
class CashClosingScreen : public common::RecordFormScreen {
    Q_OBJECT
public:
    inline static const QString kCommentRequired =
        QStringLiteral("⚠️ Un commentaire justificatif est requis si vous déclarez 0 F.");
    inline static const QString kRecorded =
        QStringLiteral("✅ Clôture de caisse enregistrée et prête pour transmission.");
    inline static const QString kFailureMessage =
        QStringLiteral("⚠️ Erreur lors de l'enregistrement de la clôture.");

    // The five counted notes, then the coins as one amount.
    struct Denomination {
        QString label;
        qint64 unit; // 0: the field is an amount in francs
    };
    static const std::array<Denomination, 6>& denominations();

    explicit CashClosingScreen(shell::AppContext& context, QWidget* parent = nullptr);

    // The history under the form, shown once there is a record.
    enum HistoryColumn { Date, System, Declared, Gap, Sync };
    kit::Card* historyCard() const { return m_history.card(); }
    kit::RecordsView* historyTable() const { return m_history.table(); }

    QDate day() const { return m_day; }
    qint64 systemTotal() const { return m_systemTotal.value_or(0); }
    qint64 declaredTotal() const;
    QLineEdit* countField(int index) const { return m_counts.at(size_t(index)); }
    kit::TextArea* commentField() const { return m_comment; }
    kit::StatTile* systemCard() const { return m_systemCard; }
    kit::StatTile* declaredCard() const { return m_declaredCard; }
    kit::StatTile* gapCard() const { return m_gapCard; }

protected:
    QCoro::Task<> load() override;
    bool readyToSave() const override { return !m_justSaved; }
    QCoro::Task<Outcome> write() override;
    void report(const Outcome& outcome) override;
    void reportFailure(const QString& message) override;

private:
    void showTotals();

    QDate m_day;
    std::optional<qint64> m_systemTotal;
    // The counts stay after a save, so the second press of a double click
    // would store the closing twice: presses are ignored for that long.
    bool m_justSaved = false;
    kit::StatTile* m_systemCard = nullptr;
    kit::StatTile* m_declaredCard = nullptr;
    kit::StatTile* m_gapCard = nullptr;
    std::array<QLineEdit*, 6> m_counts{};
    kit::TextArea* m_comment = nullptr;
    HistoryTable<CashClosure> m_history;
};

} // namespace brevaro::screens::finance
