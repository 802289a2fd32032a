// Receipt-book allocation.

#include "devserver/ServerCore.h"

namespace devserver {

// Both refusals come before the transaction, so a refused terminal uses up no numbers. A terminal
// that asks again gets a further range; its earlier one is not looked up.
Response ServerCore::allocateReceiptBook(Context& c) {
    const Caller& caller = c.caller;
    if (caller.deviceId.isEmpty())
        return Response::error(400, QStringLiteral("L'en-tête X-Device-ID est obligatoire."),
                               QStringLiteral("device_required"));
    if (isRevoked(caller.deviceId))
        return Response::error(
            403, QStringLiteral("Ce terminal a été révoqué : aucun carnet ne peut lui être attribué."),
            QStringLiteral("terminal_revoked"));

    // One sequence for every terminal and school, taken inside one write
    // transaction, so two ranges can never overlap (even with several
    // server processes on the same file).
    const qint64 size = qMax(1, m_opt.receiptBookSize);
    Transaction tx(m_db);
    // Numbering continues after the highest end stored: with 100 as the maximum and a size of 50,
    // the range is 101 to 150. An empty table starts at 1. Deleting the row with the highest end
    // would let its numbers be issued again.
    const qint64 start = m_db.scalar("SELECT COALESCE(MAX(end_number), 0) + 1 FROM receipt_ranges");
    const qint64 end = start + size - 1;
    const QString signature = receiptSignature(caller.deviceId, start, end);
    m_db.prepare("INSERT INTO receipt_ranges (device_id, school_id, start_number, end_number, signature, "
                 "allocated_at) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bindAll({caller.deviceId, caller.schoolId, start, end, signature, nowIso()})
        .run();
    // Commits before answering, so the terminal receives only numbers already recorded.
    tx.commit();
    return Response::json({{"success", true},
                           {"message", QStringLiteral("Carnet à souches attribué.")},
                           {"data", QJsonObject{{"start_number", start},
                                                {"end_number", end},
                                                {"signature", signature},
                                                {"device_id", caller.deviceId}}}});
}

} // namespace devserver
