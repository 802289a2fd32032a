#include "ui/screens/finance/CashOfficeStore.h"

#include "ui/runtime/Ids.h"
#include "ui/screens/common/RecordWrite.h"
#include "ui/screens/finance/FinanceStore.h"
#include "ui/store/DbService.h"

#include <QJsonArray>
#include <QJsonObject>

namespace brevaro::screens::finance {

namespace {

const QString kLatestMovements = QStringLiteral(
    "SELECT id, type, amount, motif, beneficiaire, created_at, is_synced FROM offline_cash_movements "
    "ORDER BY created_at DESC, rowid DESC LIMIT 20");
constexpr store::Sql kInsertMovement("INSERT INTO offline_cash_movements (id, type, amount, motif, beneficiaire, "
                                      "is_synced) VALUES ($1, $2, $3, $4, $5, 0)");

// created_at is the database's UTC "YYYY-MM-DD HH:MM:SS"; the day is its start.
const QString kPaymentsOn = QStringLiteral(
    "SELECT COALESCE(SUM(amount), 0) AS total FROM offline_payments WHERE substr(created_at, 1, 10) = $1");
const QString kLatestClosures = QStringLiteral(
    "SELECT id, date_jour, total_systeme, total_declare, ecart, commentaire, is_synced FROM "
    "offline_cash_closures ORDER BY created_at DESC, rowid DESC LIMIT 10");
constexpr store::Sql kInsertClosure(
    "INSERT INTO offline_cash_closures (id, date_jour, total_systeme, total_declare, ecart, commentaire, statut, "
    "is_synced) VALUES ($1, $2, $3, $4, $5, $6, 'soumise', 0)");

QJsonValue textOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

bool isSynced(const QJsonObject& row) {
    return row.value(QStringLiteral("is_synced")).toInt() == 1;
}

} // namespace

QList<CashMovement> CashOfficeStore::latestMovements() const {
    QList<CashMovement> out;
    for (const QJsonObject& row : m_db.select(kLatestMovements)) {
        out.append(CashMovement{
            .id = textOf(row, QStringLiteral("id")),
            .type = textOf(row, QStringLiteral("type")),
            .amount = wholeFrancs(row, QStringLiteral("amount")),
            .motif = textOf(row, QStringLiteral("motif")),
            .beneficiaire = textOf(row, QStringLiteral("beneficiaire")),
            .createdAt = textOf(row, QStringLiteral("created_at")),
            .delivered = isSynced(row),
        });
    }
    return out;
}

void CashOfficeStore::recordMovement(sync::SyncEngine& engine, const CashMovement& m) const {
    const QString id = runtime::uuidV4();
    const QJsonValue beneficiaire = textOrNull(m.beneficiaire);
    common::writeRecord(
        engine,
        common::Record{
            .row = {kInsertMovement, QJsonArray{id, m.type, m.amount, m.motif, beneficiaire}},
            .change = {QStringLiteral("cash_movement"), QStringLiteral("CREATE_CASH_MOVEMENT"), id,
                       QJsonObject{{QStringLiteral("type"), m.type},
                                   {QStringLiteral("amount"), m.amount},
                                   {QStringLiteral("motif"), m.motif},
                                   {QStringLiteral("beneficiaire"), beneficiaire}}},
        });
}

qint64 CashOfficeStore::paymentsOn(const QDate& day) const {
    const QList<QJsonObject> rows = m_db.select(kPaymentsOn, QJsonArray{day.toString(Qt::ISODate)});
    return rows.isEmpty() ? 0 : wholeFrancs(rows.first(), QStringLiteral("total"));
}

QList<CashClosure> CashOfficeStore::latestClosures() const {
    QList<CashClosure> out;
    for (const QJsonObject& row : m_db.select(kLatestClosures)) {
        out.append(CashClosure{
            .id = textOf(row, QStringLiteral("id")),
            .day = textOf(row, QStringLiteral("date_jour")),
            .systemTotal = wholeFrancs(row, QStringLiteral("total_systeme")),
            .declaredTotal = wholeFrancs(row, QStringLiteral("total_declare")),
            .gap = wholeFrancs(row, QStringLiteral("ecart")),
            .comment = textOf(row, QStringLiteral("commentaire")),
            .delivered = isSynced(row),
        });
    }
    return out;
}

void CashOfficeStore::recordClosure(sync::SyncEngine& engine, const CashClosure& c) const {
    const QString id = runtime::uuidV4();
    const QJsonValue comment = textOrNull(c.comment);
    common::writeRecord(
        engine,
        common::Record{
            .row = {kInsertClosure, QJsonArray{id, c.day, c.systemTotal, c.declaredTotal, c.gap, comment}},
            .change = {QStringLiteral("cash_closure"), QStringLiteral("CLOSE_CASH_REGISTER"), id,
                       QJsonObject{{QStringLiteral("date_jour"), c.day},
                                   {QStringLiteral("total_systeme"), c.systemTotal},
                                   {QStringLiteral("total_declare"), c.declaredTotal},
                                   {QStringLiteral("ecart"), c.gap},
                                   {QStringLiteral("commentaire"), comment}}},
        });
}

} // namespace brevaro::screens::finance
