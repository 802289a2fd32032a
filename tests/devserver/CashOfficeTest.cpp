// The cash-office records of a terminal: what the push refuses for each pair,
// and good records applied once (a settlement lowering the balance once).

#include "tests/devserver/Fixture.h"

#include <QHash>
#include <QSet>

using namespace devserver;
using namespace devserver::test;

namespace {

// A missing section reads as an empty array, so loops over it simply do not run.
QJsonArray section(const QJsonObject& pullAnswer, const char* name) {
    return pullAnswer.value("data").toObject().value(name).toArray();
}

// Returns the first row found for the student. An empty result means "no balance row", which is
// kept apart from a balance of 0 because the demo school has students without one.
std::optional<qint64> balanceOf(const QJsonObject& pullAnswer, qint64 student) {
    for (const QJsonValue& v : section(pullAnswer, "balances")) {
        if (qint64(v.toObject().value("student_id").toDouble()) == student)
            return qint64(v.toObject().value("balance").toDouble());
    }
    return std::nullopt;
}

// The two names that tell the server what kind of record an outbox row carries and what to do with
// it; they are sent together through `change()`.
struct Pair {
    const char* type;
    const char* action;
};
const Pair kMovement{"cash_movement", "CREATE_CASH_MOVEMENT"};
const Pair kClosure{"cash_closure", "CLOSE_CASH_REGISTER"};
const Pair kPromise{"payment_promise", "RECORD_PAYMENT_PROMISE"};
const Pair kSettlement{"regularisation_trop_percu", "RECORD_TROP_PERCU_REGULARISATION"};
const Pair kWave{"wave_deposit", "RECORD_WAVE_DEPOSIT"};
const Pair kRaf{"demande_raf", "CREATE_DEMANDE_RAF"};

// Works on its own copy, so the record passed in stays good. An undefined value removes the key,
// while `QJsonValue()` is null and leaves the key in place holding null; the cases below rely on
// the latter for "without date" or "without student".
QJsonObject with(QJsonObject o, const QString& key, const QJsonValue& value) {
    if (value.isUndefined())
        o.remove(key);
    else
        o.insert(key, value);
    return o;
}

} // namespace

class CashOfficeTest : public ServerTest {
protected:
    // The base set-up must come first, because the sign-ins and pulls here need the running server
    // and `m_http`.
    void SetUp() override {
        ServerTest::SetUp();
        m_a = {login("secretaire@demo.brevaro.test", "device-A"), "device-A"};
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with an
        // empty token.
        ASSERT_FALSE(m_a.token.isEmpty());
        const QJsonObject p = pull(m_a);
        m_student = qint64(section(p, "students").at(0).toObject().value("id").toDouble());
        m_sid = QString::number(m_student);
        // Signs in to a second school from another device just to learn the id of a student that
        // the first school must not accept.
        m_other = qint64(section(pull({login("secretaire@baobab.demo.brevaro.test", "device-B"), "device-B"}),
                                 "students")
                             .at(0)
                             .toObject()
                             .value("id")
                             .toDouble());
    }

    // Sends as the first school's secretary from device-A, whatever the rows contain.
    HttpResult push(const QJsonArray& rows) { return m_http->post("/api/v1/desktop/sync/push", rows, m_a); }

    // One good record of each pair.
    QList<std::tuple<Pair, QString, QJsonObject>> goodRecords() const {
        // The entity ids are fixed, so two calls describe the same records; the replay test
        // depends on that. In the closure `ecart` is declared minus system: 0 - 5000 = -5000. Null
        // stands for an optional field left blank. The list uses `m_sid`, so it is valid only
        // after SetUp.
        return {
            {kMovement, "mv-1",
             {{"type", "retrait"}, {"amount", 15000}, {"motif", "Craies blanches"}, {"beneficiaire", QJsonValue()}}},
            {kClosure, "cl-1",
             {{"date_jour", "2026-11-20"},
              {"total_systeme", 5000},
              {"total_declare", 0},
              {"ecart", -5000},
              {"commentaire", "Fonds remis au coffre"}}},
            {kPromise, "pr-1",
             {{"student_id", m_sid},
              {"date_promesse", "2026-11-27"},
              {"montant_promis", 6000},
              {"contact_parent", QJsonValue()},
              {"note", "Fin de semaine"}}},
            {kSettlement, "rg-1",
             {{"student_id", m_sid},
              {"montant", 12500},
              {"type_action", "report_annee_suivante"},
              {"motif", "Régularisation de solde créditeur"},
              {"date_demande", "2026-11-20"}}},
            {kWave, "wv-1",
             {{"reference_transaction", "WV-2026-987654"},
              {"montant", 50000},
              {"telephone_client", QJsonValue()},
              {"student_id", QJsonValue()},
              {"date_depot", "2026-11-20"}}},
            {kRaf, "raf-1", {{"student_id", m_sid}, {"etablissement_origine", QJsonValue()}, {"motif", QJsonValue()}}},
        };
    }

    // Finds the record by type alone, which is enough because the six types differ, and returns a
    // copy that `with()` can spoil. An unlisted type gives an empty object.
    QJsonObject good(const Pair& pair) const {
        for (const auto& [p, id, payload] : goodRecords()) {
            if (QLatin1String(p.type) == QLatin1String(pair.type))
                return payload;
        }
        return {};
    }

    Headers m_a;
    // The student's id as a number, for looking up balances; `m_sid` is the same id as text, the
    // form the payloads use.
    qint64 m_student = 0;
    qint64 m_other = 0; // a student of the other school
    QString m_sid;
};

TEST_F(CashOfficeTest, BadRecordsAreRefusedByNameWithNothingApplied) {
    struct Case {
        const char* name;
        Pair pair;
        QJsonObject payload;
        // Used unless a row gives a fourth value; the first case passes null to test a record
        // without an entity id.
        QJsonValue entityId = QStringLiteral("rec-bad");
    };
    const QString otherSchool = QString::number(m_other);
    // Each row spoils one rule of a good record so that the refusal has a single cause. That is
    // why the negative total also changes `ecart`: -1 - 5000 = -5001 keeps the difference right. "
    // abcd " has six characters but four once trimmed, so the length must be measured after
    // trimming. "2026-13-01" has the right shape but no such month.
    const Case cases[] = {
        {"movement without entity id", kMovement, good(kMovement), QJsonValue()},
        {"movement of unknown type", kMovement, with(good(kMovement), "type", "vol")},
        {"movement of 0 F", kMovement, with(good(kMovement), "amount", 0)},
        {"movement of a fraction", kMovement, with(good(kMovement), "amount", 1500.5)},
        {"movement amount as text", kMovement, with(good(kMovement), "amount", "15000")},
        {"movement reason of four characters", kMovement, with(good(kMovement), "motif", " abcd ")},
        {"movement beneficiary as a number", kMovement, with(good(kMovement), "beneficiaire", 3)},
        {"closing with a bad day", kClosure, with(good(kClosure), "date_jour", "20/11/2026")},
        {"closing with a negative total", kClosure,
         with(with(good(kClosure), "total_declare", -1), "ecart", -5001)},
        {"closing with a wrong difference", kClosure, with(good(kClosure), "ecart", 0)},
        {"closing at 0 F without comment", kClosure, with(good(kClosure), "commentaire", QJsonValue())},
        {"promise of a student of another school", kPromise, with(good(kPromise), "student_id", otherSchool)},
        {"promise without date", kPromise, with(good(kPromise), "date_promesse", QJsonValue())},
        {"promise of -5 F", kPromise, with(good(kPromise), "montant_promis", -5)},
        {"settlement of an unknown mode", kSettlement, with(good(kSettlement), "type_action", "cadeau")},
        {"settlement of 0 F", kSettlement, with(good(kSettlement), "montant", 0)},
        {"settlement without student", kSettlement, with(good(kSettlement), "student_id", QJsonValue())},
        {"Wave deposit without reference", kWave, with(good(kWave), "reference_transaction", "  ")},
        {"Wave deposit of an unknown student", kWave, with(good(kWave), "student_id", "inconnu")},
        {"Wave deposit with a bad day", kWave, with(good(kWave), "date_depot", "2026-13-01")},
        {"RAF request of another school's student", kRaf, with(good(kRaf), "student_id", otherSchool)},
        {"RAF request with a numeric reason", kRaf, with(good(kRaf), "motif", 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good row before the bad one: nothing of the request is applied.
        const HttpResult r = push({change("ok-first", kMovement.type, kMovement.action, "mv-ok", good(kMovement)),
                                   change("bad-row", c.pair.type, c.pair.action, c.entityId, c.payload, 2)});
        EXPECT_EQ(r.status, 422);
        // The refusal has to name the outbox id of the offending row, so the terminal can tell
        // which of its rows to deal with.
        EXPECT_TRUE(r.message().contains("bad-row")) << r.message().toStdString();
        // The same server serves every case of the loop, so the list must stay empty throughout.
        // This is also why "ok-first" and "mv-ok" can be sent again each time: they were not
        // recorded.
        EXPECT_TRUE(m_http->get("/__control/mutations").json().value("data").toArray().isEmpty());
    }
}

TEST_F(CashOfficeTest, GoodRecordsAreAppliedOnceAndASettlementLowersTheBalanceOnce) {
    const std::optional<qint64> before = balanceOf(pull(m_a), m_student);
    QJsonArray rows;
    int n = 0;
    for (const auto& [pair, id, payload] : goodRecords())
        rows.append(change(QStringLiteral("first-%1").arg(n++), pair.type, pair.action, id, payload, n));
    const HttpResult first = push(rows);
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    // A student without a balance row counts as 0. With 20000 before, the settlement of 12500
    // leaves 7500; the promise and the RAF request for the same student must not move the balance.
    const qint64 settled = before.value_or(0) - 12500;
    EXPECT_EQ(balanceOf(pull(m_a), m_student), settled);

    // The same rows again, and the same records under new outbox ids (a
    // terminal that lost the answer): acknowledged, nothing applied again.
    QJsonArray renamed;
    n = 0;
    for (const auto& [pair, id, payload] : goodRecords())
        renamed.append(change(QStringLiteral("again-%1").arg(n++), pair.type, pair.action, id, payload, n));
    // `rows` repeats outbox ids the server already knows. `renamed` has new outbox ids around
    // known entity ids, so it has to be recognised by the record itself.
    for (const QJsonArray& batch : {rows, renamed}) {
        const HttpResult again = push(batch);
        ASSERT_EQ(again.status, 200) << again.body.toStdString();
        for (const QJsonValue& row : batch) {
            const QString cmid = row.toObject().value("client_mutation_id").toString();
            // Every repeated row needs its own entry in the answer, or a terminal that lost the
            // first answer would have no acknowledgement for it.
            EXPECT_TRUE(again.json().value("mutation_results").toObject().contains(cmid)) << cmid.toStdString();
        }
    }
    // If both repeats had been applied, the balance would be down by 3 x 12500 = 37500 instead of
    // 12500.
    EXPECT_EQ(balanceOf(pull(m_a), m_student), settled);
    const QJsonArray applied = m_http->get("/__control/mutations").json().value("data").toArray();
    // Six ids "first-0" to "first-5" and six "again-0" to "again-5"; sending `rows` a second time
    // must add no entry.
    EXPECT_EQ(applied.size(), 12); // each outbox id recorded once
    for (const QJsonValue& m : applied)
        EXPECT_EQ(m.toObject().value("times_applied").toInt(), 1);
}

// Guards the demo data rather than the server's rules: if one of these situations disappeared from
// the school, screens and tests that need it would have nothing to show.
TEST_F(CashOfficeTest, TheDemoSchoolHasTheCashOfficeCases) {
    const QJsonObject p = pull(m_a);
    // From student id to whether the student is in a class, filled first because the balance rows
    // carry only the student id.
    QHash<qint64, bool> hasClass;
    for (const QJsonValue& v : section(p, "students"))
        hasClass.insert(qint64(v.toObject().value("id").toDouble()), !v.toObject().value("class_id").isNull());
    QSet<qint64> withBalance;
    // Each flag stays true once some row has met its condition, so the cases may be spread over
    // different students.
    bool creditWithClass = false, creditWithoutClass = false, debtorWithoutClass = false;
    for (const QJsonValue& v : section(p, "balances")) {
        const qint64 student = qint64(v.toObject().value("student_id").toDouble());
        const double balance = v.toObject().value("balance").toDouble();
        withBalance.insert(student);
        // A positive balance is money in the student's favour and a negative one is a debt; 0
        // counts for neither.
        creditWithClass = creditWithClass || (balance > 0 && hasClass.value(student));
        creditWithoutClass = creditWithoutClass || (balance > 0 && !hasClass.value(student));
        debtorWithoutClass = debtorWithoutClass || (balance < 0 && !hasClass.value(student));
    }
    EXPECT_TRUE(creditWithClass);
    EXPECT_TRUE(creditWithoutClass);
    EXPECT_TRUE(debtorWithoutClass);
    // `withBalance` is a set, so several rows for one student count once. Fewer ids here than
    // students means that at least one student has no row.
    EXPECT_LT(withBalance.size(), hasClass.size()); // a student without a balance row

    // Due dates are compared as text, so both days are put in the same yyyy-MM-dd form, and both
    // are derived from `kToday`.
    const QString today = kToday.toString(Qt::ISODate);
    const QString yesterday = kToday.addDays(-1).toString(Qt::ISODate);
    bool partlyYesterday = false, fullyYesterday = false, dueToday = false;
    for (const QJsonValue& v : section(p, "deadlines")) {
        const QJsonObject d = v.toObject();
        const double amount = d.value("amount").toDouble();
        const double paid = d.value("paid_amount").toDouble();
        if (d.value("due_date").toString() == yesterday) {
            // For an amount of 10000, 4000 paid is partly and 10000 paid is fully settled. A
            // deadline with nothing paid meets neither condition.
            partlyYesterday = partlyYesterday || (paid > 0 && paid < amount);
            fullyYesterday = fullyYesterday || paid >= amount;
        }
        // Whether anything has been paid does not matter here; one deadline that falls on the day
        // is enough.
        dueToday = dueToday || d.value("due_date").toString() == today;
    }
    EXPECT_TRUE(partlyYesterday);
    EXPECT_TRUE(fullyYesterday);
    EXPECT_TRUE(dueToday);
}
