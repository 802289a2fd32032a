// Cash-office records pushed by a terminal: petty-cash movements, cash
// closings, payment promises, settlements of overpayments, Wave deposits and
// RAF requests. Each is kept under the terminal's own id; only a settlement
// changes anything else (the student's balance).

#include "devserver/ServerCore.h"

#include <QJsonDocument>
#include <QSet>
#include <cmath>

namespace devserver {

namespace {

// A whole number of francs sent as a JSON number; nullopt otherwise.
std::optional<qint64> wholeFrancs(const QJsonValue& v) {
    // JSON text such as "5000" is refused here rather than converted, as is a missing key, whose
    // undefined value is no double either.
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // Below 9e15 a double still holds each whole number exactly, so the cast to qint64 loses
    // nothing. The bound applies to the absolute value because negatives are legal here: a
    // closing's ecart can be -2000. Callers that need a minimum test it themselves.
    if (std::fabs(d) >= 9e15 || std::trunc(d) != d)
        return std::nullopt;
    return qint64(d);
}

bool isTextOrNull(const QJsonValue& v) {
    // A key left out of the object reads as undefined, which is neither text nor null. An optional
    // field must therefore still be sent, with an explicit null when it has no value.
    return v.isString() || v.isNull();
}

// What one record carries once checked: its student (if any) and its amount.
struct Checked {
    // This field alone decides the outcome, so a refusal must carry a non-empty reason or the
    // record would be stored.
    QString why; // empty when the record is acceptable
    std::optional<qint64> student;
    std::optional<qint64> amount;
};

Checked refused(const QString& why) {
    // student and amount stay empty in a refusal; nothing reads them once why is set.
    return Checked{.why = why};
}

QString amountRule(const char* key) {
    return QStringLiteral("%1 doit être un montant entier d'au moins 1 FCFA").arg(QLatin1String(key));
}

QString textRule(const char* key) {
    return QStringLiteral("%1 doit être un texte ou null").arg(QLatin1String(key));
}

QString dateRule(const char* key) {
    return QStringLiteral("%1 doit être une date AAAA-MM-JJ").arg(QLatin1String(key));
}

} // namespace

// The result has three meanings: nullopt when the type is not a cash-office one, an empty string
// when the record is accepted or already held, and otherwise the reason for refusal. Checks run
// first and the writes come last, so a refused record leaves no trace in the tables.
std::optional<QString> ServerCore::applyCashOffice(const Caller& caller, const QString& entityType,
                                                   const QString& entityId, const QJsonObject& p) {
    static const QSet<QString> types = {"cash_movement",  "cash_closure", "payment_promise",
                                        "regularisation_trop_percu", "wave_deposit", "demande_raf"};
    // This set must stay in step with the branches further down, since it decides which types
    // reach them.
    if (!types.contains(entityType))
        return std::nullopt;
    // The trimmed id is used both for the lookup and for the insert, so " 12 " and "12" are the
    // same record.
    const QString id = entityId.trimmed();
    if (id.isEmpty())
        return QStringLiteral("entity_id (identifiant local de l'enregistrement) manquant");

    // The same record sent again (its outbox row resent under a new id after
    // a lost answer) is acknowledged and applies nothing.
    if (m_db.scalar("SELECT COUNT(*) FROM cash_office_records WHERE school_id = ?1 AND entity_type = ?2 AND "
                    "entity_id = ?3",
                    {caller.schoolId, entityType, id}) > 0)
        return QString();

    // Both forms of an id end as text in resolveStudent, within the caller's school, so the number
    // 41 and the string "41" get the same lookup. Null, undefined and other kinds give nullopt.
    const auto student = [&](const QJsonValue& v) -> std::optional<qint64> {
        if (v.isString())
            return resolveStudent(caller.schoolId, v.toString());
        if (v.isDouble())
            return resolveStudent(caller.schoolId, QString::number(qint64(v.toDouble())));
        return std::nullopt;
    };
    // Merges "not a whole number" and "below 1" into one empty result, which lets each branch
    // answer with the single amountRule message.
    const auto positive = [&](const char* key) {
        const std::optional<qint64> n = wholeFrancs(p.value(key));
        return n && *n >= 1 ? n : std::nullopt;
    };
    const QString unknownStudent = QStringLiteral("élève inconnu dans cet établissement");

    // The lambda is called on the spot so that each branch can return at its first failed rule.
    // The order of the tests therefore fixes which message the terminal sees when several fields
    // are wrong.
    const Checked checked = [&]() -> Checked {
        if (entityType == QLatin1String("cash_movement")) {
            static const QSet<QString> kinds = {"retrait", "depot"};
            // toString() gives an empty string for a missing or non-text value, and the set does
            // not contain it, so those cases are refused here too.
            if (!kinds.contains(p.value("type").toString()))
                return refused(QStringLiteral("type doit valoir retrait ou depot"));
            const std::optional<qint64> amount = positive("amount");
            if (!amount)
                return refused(amountRule("amount"));
            // Length is counted after trimming, so padding with spaces does not help: "  abc  "
            // counts 3 and is refused.
            if (p.value("motif").toString().trimmed().size() < 5)
                return refused(QStringLiteral("motif doit compter au moins 5 caractères"));
            if (!isTextOrNull(p.value("beneficiaire")))
                return refused(textRule("beneficiaire"));
            return Checked{.amount = amount};
        }
        if (entityType == QLatin1String("cash_closure")) {
            if (!isIsoDate(p.value("date_jour")))
                return refused(dateRule("date_jour"));
            const std::optional<qint64> system = wholeFrancs(p.value("total_systeme"));
            const std::optional<qint64> declared = wholeFrancs(p.value("total_declare"));
            // Unlike the other amounts, zero is accepted for both totals, since a day may have no
            // takings.
            if (!system || *system < 0 || !declared || *declared < 0)
                return refused(QStringLiteral("total_systeme et total_declare doivent être des montants entiers "
                                              "positifs ou nuls"));
            const std::optional<qint64> gap = wholeFrancs(p.value("ecart"));
            // The terminal's gap is recomputed, not trusted. With total_systeme 50000 and
            // total_declare 48000, ecart must be -2000; sending 2000 is refused.
            if (!gap || *gap != *declared - *system)
                return refused(QStringLiteral("ecart doit valoir total_declare - total_systeme"));
            if (!isTextOrNull(p.value("commentaire")))
                return refused(textRule("commentaire"));
            // Declaring 0 while the system expects money needs an explanation. When both totals
            // are 0 the comment may be null.
            if (*declared == 0 && *system > 0 && p.value("commentaire").toString().trimmed().isEmpty())
                return refused(QStringLiteral("un commentaire est requis pour une clôture déclarée à 0 FCFA"));
            // The amount column receives the declared total; the system total and the gap remain
            // readable only in the stored payload.
            return Checked{.amount = declared};
        }
        if (entityType == QLatin1String("payment_promise")) {
            const std::optional<qint64> s = student(p.value("student_id"));
            if (!s)
                return refused(unknownStudent);
            if (!isIsoDate(p.value("date_promesse")))
                return refused(dateRule("date_promesse"));
            const std::optional<qint64> amount = positive("montant_promis");
            if (!amount)
                return refused(amountRule("montant_promis"));
            if (!isTextOrNull(p.value("contact_parent")) || !isTextOrNull(p.value("note")))
                return refused(QStringLiteral("contact_parent et note doivent être des textes ou null"));
            return Checked{.student = s, .amount = amount};
        }
        if (entityType == QLatin1String("regularisation_trop_percu")) {
            const std::optional<qint64> s = student(p.value("student_id"));
            if (!s)
                return refused(unknownStudent);
            const std::optional<qint64> amount = positive("montant");
            if (!amount)
                return refused(amountRule("montant"));
            // These values are only checked here. The balance change after the insert is the same
            // for all three.
            static const QSet<QString> modes = {"remboursement_especes", "report_annee_suivante",
                                                "avoir_cantine"};
            if (!modes.contains(p.value("type_action").toString()))
                return refused(QStringLiteral("type_action inconnu"));
            // Null is refused here, unlike the motif of a demande_raf, but an empty text passes.
            if (!p.value("motif").isString())
                return refused(QStringLiteral("motif doit être un texte"));
            if (!isIsoDate(p.value("date_demande")))
                return refused(dateRule("date_demande"));
            return Checked{.student = s, .amount = amount};
        }
        if (entityType == QLatin1String("wave_deposit")) {
            if (!p.value("reference_transaction").isString() ||
                p.value("reference_transaction").toString().trimmed().isEmpty())
                return refused(QStringLiteral("reference_transaction est obligatoire"));
            const std::optional<qint64> amount = positive("montant");
            if (!amount)
                return refused(amountRule("montant"));
            if (!isTextOrNull(p.value("telephone_client")))
                return refused(textRule("telephone_client"));
            std::optional<qint64> s;
            // A deposit may have no known student, but that is said with an explicit null. Once a
            // value is given it must resolve, so a wrong id is refused instead of being stored as
            // no student.
            if (!p.value("student_id").isNull()) {
                s = student(p.value("student_id"));
                if (!s)
                    return refused(unknownStudent);
            }
            if (!isIsoDate(p.value("date_depot")))
                return refused(dateRule("date_depot"));
            return Checked{.student = s, .amount = amount};
        }
        // demande_raf
        const std::optional<qint64> s = student(p.value("student_id"));
        // No type test precedes this last case: the set at the top admits six types and five have
        // returned by now. A type added to the set without its own branch would be checked by
        // these rules.
        if (!s)
            return refused(unknownStudent);
        if (!isTextOrNull(p.value("etablissement_origine")) || !isTextOrNull(p.value("motif")))
            return refused(QStringLiteral("etablissement_origine et motif doivent être des textes ou null"));
        // A request carries no money, so amount stays empty and is stored without a figure.
        return Checked{.student = s};
    }();
    if (!checked.why.isEmpty())
        return checked.why;

    // Keeps "no student" or "no amount" distinct from 0 by binding an empty QVariant.
    const auto orNull = [](const std::optional<qint64>& n) { return n ? QVariant(*n) : QVariant(); };
    // The payload column keeps the whole object as it was sent, including fields that no check
    // above looks at.
    m_db.prepare("INSERT INTO cash_office_records (school_id, entity_type, entity_id, device_id, student_id, "
                 "amount, payload, recorded_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
        .bindAll({caller.schoolId, entityType, id, caller.deviceId, orNull(checked.student),
                  orNull(checked.amount), QString::fromUtf8(QJsonDocument(p).toJson(QJsonDocument::Compact)),
                  nowIso()})
        .run();
    // The excess paid is settled: the server balance follows the terminal's,
    // so the next pull keeps the settled figure.
    if (entityType == QLatin1String("regularisation_trop_percu")) {
        // The amount is negated because a positive balance is a credit: 12500 less a settlement of
        // 12500 leaves 0. Without a balance row, the insert starts one at minus the amount. The
        // repeat test near the top is what keeps a resent settlement from being subtracted twice.
        // Both optionals can be dereferenced, since this type's branch fills them before
        // accepting.
        m_db.prepare("INSERT INTO balances (student_id, school_id, balance) VALUES (?1, ?2, ?3) "
                     "ON CONFLICT (student_id) DO UPDATE SET balance = balance + excluded.balance")
            .bindAll({*checked.student, caller.schoolId, -*checked.amount})
            .run();
    }
    return QString();
}

} // namespace devserver
