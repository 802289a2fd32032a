// The cash desk's online endpoints: figures computed from the tables,
// online payments (allocation, idempotency, refusals), access and
// delegations, expenses and their approval.

#include "tests/devserver/Fixture.h"

#include <QDir>
#include <QUuid>
#include <sqlite3.h>

using namespace devserver;
using namespace devserver::test;

namespace {

// Drives the cash desk over HTTP against a running test server: a test signs accounts in, sends
// requests and compares the JSON answers with figures it read earlier from that server. The
// fixture opens a cashier session before each test, and its helpers wrap the dashboard, the
// pending enrolments, the payment post and the sync pull. Many expectations are differences
// between two readings, so the order read, pay, read again matters, while the fixed counts rest on
// the demo data. A control endpoint lists the payments sent during the test, which shows whether a
// refused or repeated request stored anything.
const QString kSchoolA = QStringLiteral("@demo.brevaro.test");
const QString kSchoolB = QStringLiteral("@baobab.demo.brevaro.test");

qint64 num(const QJsonValue& v) {
    return qint64(v.toDouble());
}

// Gives a different random key on each call, so that two payments with the same content are not
// taken for a repeat of one another.
QString newKey() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

class CashierTest : public ServerTest {
protected:
    // The base set-up has to come first, because as() signs in over m_http.
    void SetUp() override {
        ServerTest::SetUp();
        m_cashier = as(QStringLiteral("caissiere") + kSchoolA);
    }

    // The device name is built from the account, so two accounts used in one test stay on separate
    // devices, and the header carries the same device as the login. A failed login is only
    // recorded, since a method that returns a value cannot use ASSERT; the caller then goes on
    // with an empty token.
    Headers as(const QString& account) {
        const Headers h{login(account, QStringLiteral("device-") + account), QStringLiteral("device-") + account};
        EXPECT_FALSE(h.token.isEmpty()) << account.toStdString();
        return h;
    }

    // Takes the path without its /api/v1 prefix, unlike direct calls on m_http. A status other
    // than 200 marks the test failed but still returns, and an object without the expected members
    // then reads as zeros through num().
    QJsonObject data(const QString& path, const Headers& h) {
        const HttpResult r = m_http->get(QStringLiteral("/api/v1") + path, h);
        EXPECT_EQ(r.status, 200) << path.toStdString() << " " << r.body.toStdString();
        return r.json().value("data").toObject();
    }
    QJsonObject kpis(const Headers& h) { return data("/comptable/dashboard", h).value("kpis").toObject(); }

    // The status is not checked: an answer without a data array gives an empty list, which
    // pendingWith() reports as a missing enrolment.
    QJsonArray pending(const Headers& h) {
        return m_http->get("/api/v1/comptable/inscriptions-a-encaisser", h).json().value("data").toArray();
    }

    // The first pending enrolment whose fee status is `status`.
    QJsonObject pendingWith(const Headers& h, const QString& status) {
        for (const QJsonValue& v : pending(h)) {
            if (v.toObject().value("statut_inscription").toString() == status)
                return v.toObject();
        }
        // ADD_FAILURE does not leave the method, so the empty object below goes back to the
        // caller, whose student id then reads as 0.
        ADD_FAILURE() << "no pending enrolment " << status.toStdString();
        return {};
    }

    // The student and the amount are raw JSON values so that a test can also send text, a fraction
    // or null. The default key is evaluated anew at each call, so payments count as distinct
    // unless the caller passes a key of its own.
    HttpResult pay(const Headers& h, const QJsonValue& studentId, const QJsonValue& amount,
                   const QString& mode = QStringLiteral("especes"), const QString& poste = QStringLiteral("auto"),
                   const QString& key = newKey()) {
        QJsonObject body{{"eleve_id", studentId}, {"montant", amount}, {"mode", mode}, {"poste_cible", poste}};
        // An empty key leaves the field out of the body altogether; the "no key" refusal depends
        // on that.
        if (!key.isEmpty())
            body.insert("idempotency_key", key);
        return m_http->post("/api/v1/comptable/paiements", body, h);
    }

    QJsonArray recordedPayments() { return m_http->get("/__control/payments").json().value("data").toArray(); }

    // Reads the balance through the terminals' sync pull rather than the cash desk's endpoints, so
    // it shows that an online payment also reaches the data terminals receive. The balance goes up
    // as money comes in: 15000 paid raises it by 15000.
    qint64 pulledBalance(const Headers& h, qint64 studentId) {
        for (const QJsonValue& v : pull(h).value("data").toObject().value("balances").toArray()) {
            if (num(v.toObject().value("student_id")) == studentId)
                return num(v.toObject().value("balance"));
        }
        ADD_FAILURE() << "no pulled balance for " << studentId;
        return 0;
    }

    Headers m_cashier;
};

// Reads the figures three times: at the start, after a cash payment and after a Wave payment. Each
// reading is compared with the one just before it, so a figure moved by the wrong payment shows up
// at once.
TEST_F(CashierTest, PaymentsMoveTheDayFiguresTheWaveFiguresAndThePulledBalance) {
    const Headers other = as(QStringLiteral("caissiere") + kSchoolB);
    const QJsonObject otherBefore = kpis(other);
    const QJsonObject before = kpis(m_cashier);
    EXPECT_GT(num(before.value("nb_paiements_jour")), 0); // the demo takes payments today
    // "total" is the status the fee test reaches once the enrolment fee is fully paid.
    const qint64 student = num(pendingWith(m_cashier, "total").value("eleve").toObject().value("id"));
    const qint64 balance = pulledBalance(m_cashier, student);

    ASSERT_EQ(pay(m_cashier, student, 15000).status, 201);
    const QJsonObject cash = kpis(m_cashier);
    EXPECT_EQ(num(cash.value("encaissements_jour")), num(before.value("encaissements_jour")) + 15000);
    EXPECT_EQ(num(cash.value("nb_paiements_jour")), num(before.value("nb_paiements_jour")) + 1);
    EXPECT_EQ(num(cash.value("especes_jour")), num(before.value("especes_jour")) + 15000);
    // Cash must leave the Wave figure where it was.
    EXPECT_EQ(num(cash.value("wave_jour")), num(before.value("wave_jour")));
    EXPECT_EQ(pulledBalance(m_cashier, student), balance + 15000);

    // Read after the cash payment, so that only the Wave payment lies between this total and the
    // one compared with it below.
    const qint64 waveWaiting = num(data("/comptable/finances/depots-wave", m_cashier).value("montant_total"));
    ASSERT_EQ(pay(m_cashier, student, 7000, "wave").status, 201);
    const QJsonObject wave = kpis(m_cashier);
    // Compared with the reading taken after the cash payment, not with the first one, so the
    // expected difference is 7000 and not a sum of both payments.
    EXPECT_EQ(num(wave.value("wave_jour")), num(cash.value("wave_jour")) + 7000);
    EXPECT_EQ(num(wave.value("wave_en_attente")), num(cash.value("wave_en_attente")) + 1);
    EXPECT_EQ(num(wave.value("montant_depot_wave_attente")), num(cash.value("montant_depot_wave_attente")) + 7000);
    EXPECT_EQ(num(data("/comptable/finances/depots-wave", m_cashier).value("montant_total")), waveWaiting + 7000);

    // The control list holds just the two payments made here, although the demo's own payments
    // already count in the day's figures.
    EXPECT_EQ(recordedPayments().size(), 2);
    EXPECT_EQ(kpis(other), otherBefore); // the other school's figures do not move
}

// Checks the dashboard against the detailed lists it summarises, then pays off one debtor to see
// both debtor counts fall together.
TEST_F(CashierTest, DashboardCountsComeFromTheTablesWithTheirAlerts) {
    const QJsonObject d = data("/comptable/dashboard", m_cashier);
    const QJsonObject k = d.value("kpis").toObject();
    // isDouble() tells a real number from a missing key, which num() would silently turn into 0.
    for (const char* key : {"encaissements_jour", "nb_paiements_jour", "especes_jour", "wave_jour",
                            "reste_a_recouvrer", "eleves_non_soldes", "absents_debiteurs", "signalements_ouverts",
                            "wave_en_attente", "relances_jour", "reliquats_a_completer",
                            "montant_depot_wave_attente"})
        EXPECT_TRUE(k.value(key).isDouble()) << key;
    EXPECT_EQ(num(k.value("signalements_ouverts")), 2);
    EXPECT_EQ(num(k.value("relances_jour")), 7); // the cash desk's three and the direction's four
    EXPECT_GT(num(k.value("reliquats_a_completer")), 0);
    const QJsonObject debtors = data("/comptable/absents-debiteurs", m_cashier);
    // The figure on the dashboard and the length of the list behind it must agree.
    EXPECT_EQ(num(k.value("absents_debiteurs")), debtors.value("rows").toArray().size());
    EXPECT_GT(debtors.value("rows").toArray().size(), 0);

    const QJsonArray alerts = d.value("alertes").toArray();
    // The size is asserted before the entries are read by position; the urgent alert is expected
    // ahead of the one about expenses.
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts.at(0).toObject().value("niveau").toString(), QStringLiteral("urgent"));
    EXPECT_EQ(alerts.at(1).toObject().value("message").toString(),
              QStringLiteral("7 dépense(s) en attente de validation."));

    // Settling a debt lowers the students still owing.
    const QJsonObject first = debtors.value("rows").toArray().at(0).toObject();
    // Pays exactly what remains, with schooling as the target. The pupil comes from the list of
    // absent debtors, so one payment lowers both the students still owing and the absent debtors
    // by 1.
    ASSERT_EQ(pay(m_cashier, first.value("eleve_id"), first.value("reste"), "especes", "scolarite").status, 201);
    const QJsonObject after = kpis(m_cashier);
    EXPECT_EQ(num(after.value("eleves_non_soldes")), num(k.value("eleves_non_soldes")) - 1);
    EXPECT_EQ(num(after.value("absents_debiteurs")), num(k.value("absents_debiteurs")) - 1);
}

// Follows one student from an unpaid fee to a settled one. The steps build on each other: the
// amounts expected at the end count on the refused payment leaving no trace and on the 1000
// already paid towards the fee.
TEST_F(CashierTest, TheFeeTakesWhatTheTargetSaysAndItsStatusFollows) {
    const QJsonObject unpaid = pendingWith(m_cashier, "preinscrit");
    const qint64 student = num(unpaid.value("eleve").toObject().value("id"));
    const qint64 fee = num(unpaid.value("frais_inscription"));
    // The fee has to be above 1000, or the payment of 1000 below would settle it instead of
    // leaving it partly paid.
    ASSERT_GT(fee, 1000);

    // One franc more than the fee is refused when the fee is the only target, and the message must
    // quote the fee.
    HttpResult r = pay(m_cashier, student, fee + 1, "especes", "inscription");
    EXPECT_EQ(r.status, 422);
    EXPECT_TRUE(r.message().contains(QString::number(fee))) << r.message().toStdString();

    // Money aimed at schooling leaves the fee alone, so the status does not change even though a
    // payment was recorded.
    r = pay(m_cashier, student, 500, "cheque", "scolarite");
    ASSERT_EQ(r.status, 201);
    EXPECT_EQ(num(r.json().value("data").toObject().value("part_inscription")), 0);
    EXPECT_EQ(r.json().value("data").toObject().value("statut_inscription").toString(), "preinscrit");

    r = pay(m_cashier, student, 1000, "especes", "inscription");
    ASSERT_EQ(r.status, 201);
    EXPECT_EQ(r.json().value("data").toObject().value("statut_inscription").toString(), "partiel");

    // With "auto" the rest of the fee is served first and what is left goes to schooling. For a
    // fee of 25000 the payment is 29000: 24000 closes the fee, as 1000 was paid before, and 5000
    // goes to schooling.
    r = pay(m_cashier, student, fee + 4000, "virement", "auto");
    ASSERT_EQ(r.status, 201);
    const QJsonObject d = r.json().value("data").toObject();
    EXPECT_EQ(num(d.value("part_inscription")), fee - 1000);
    EXPECT_EQ(num(d.value("part_scolarite")), 5000);
    EXPECT_EQ(d.value("statut_inscription").toString(), "total");
    EXPECT_EQ(r.message(), QStringLiteral("Paiement enregistré."));
}

// The same key with the same content must replay the first answer, while the same key with another
// amount is a conflict; in both cases the number of recorded payments stays at 1.
TEST_F(CashierTest, AKeyAnswersItsFirstResultAndRefusesOtherContent) {
    const qint64 student = num(pendingWith(m_cashier, "partiel").value("eleve").toObject().value("id"));
    const QString key = newKey();
    const HttpResult first = pay(m_cashier, student, 2500, "wave", "auto", key);
    ASSERT_EQ(first.status, 201);
    const HttpResult again = pay(m_cashier, student, 2500, "wave", "auto", key);
    EXPECT_EQ(again.status, 201);
    // The whole body is compared, so a second payment answered with details of its own would fail
    // here.
    EXPECT_EQ(again.json(), first.json());
    EXPECT_EQ(recordedPayments().size(), 1);

    // Only the amount differs from the first request, which is enough to make the key unusable for
    // it.
    const HttpResult other = pay(m_cashier, student, 3000, "wave", "auto", key);
    EXPECT_EQ(other.status, 409);
    EXPECT_FALSE(other.message().isEmpty());
    EXPECT_EQ(recordedPayments().size(), 1);

    EXPECT_EQ(pay(m_cashier, student, 2500, "wave", "auto").status, 201); // a new key: a second payment
    EXPECT_EQ(recordedPayments().size(), 2);
}

// Sends one bad request per row and checks the status and the message, then that none of them left
// a payment behind.
TEST_F(CashierTest, RefusedPaymentsNameTheFaultAndRecordNothing) {
    const qint64 student = num(pendingWith(m_cashier, "partiel").value("eleve").toObject().value("id"));
    // A student who does exist, but in the other school. The expected answer is the same 404 and
    // message as for an unknown id, so it does not tell the two apart.
    const qint64 otherSchool =
        num(pendingWith(as(QStringLiteral("caissiere") + kSchoolB), "partiel").value("eleve").toObject().value("id"));
    const QString amountMessage = QStringLiteral("Le montant doit être un nombre entier de francs supérieur à 0.");
    // The student and the amount stay JSON values, because several rows are about a wrong type and
    // not a wrong number.
    struct Case {
        const char* what;
        QJsonValue student;
        QJsonValue amount;
        QString mode;
        QString poste;
        QString key;
        int status;
        QString message; // the whole message, or a part of it
    };
    // Apart from the fault it is named after, a row is a valid request, so the refusal can only
    // come from that fault. Each row has its own key, except the one that tests its absence.
    const Case cases[] = {
        {"zero", student, 0, "especes", "auto", newKey(), 422, amountMessage},
        {"negative", student, -500, "especes", "auto", newKey(), 422, amountMessage},
        {"fraction", student, 12.5, "especes", "auto", newKey(), 422, amountMessage},
        {"text amount", student, "1000", "especes", "auto", newKey(), 422, amountMessage},
        {"mode", student, 1000, "bitcoin", "auto", newKey(), 422, "bitcoin"},
        {"target", student, 1000, "especes", "cantine", newKey(), 422, "cantine"},
        {"student not a number", "douze", 1000, "especes", "auto", newKey(), 422, "eleve_id"},
        {"student missing", QJsonValue(), 1000, "especes", "auto", newKey(), 422, "eleve_id"},
        {"unknown student", 99999999, 1000, "especes", "auto", newKey(), 404, "Élève introuvable."},
        {"other school", otherSchool, 1000, "especes", "auto", newKey(), 404, "Élève introuvable."},
        {"no key", student, 1000, "especes", "auto", QString(), 422, "idempotency_key"},
    };
    for (const Case& c : cases) {
        const HttpResult r = pay(m_cashier, c.student, c.amount, c.mode, c.poste, c.key);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_TRUE(r.message().contains(c.message)) << c.what << ": " << r.message().toStdString();
    }
    // One check after the loop covers all the rows, since a payment stored by any of them would
    // still be listed.
    EXPECT_TRUE(recordedPayments().isEmpty());
}

// Walks from a role with no access, through a cashier whose rights come and go by delegation, to
// roles that hold their access without one.
TEST_F(CashierTest, AccessFollowsTheFinanceRolesAndTheDelegations) {
    const HttpResult teacher =
        m_http->get("/api/v1/comptable/dashboard", as(QStringLiteral("enseignant") + kSchoolA));
    EXPECT_EQ(teacher.status, 403);
    EXPECT_EQ(teacher.message(), QStringLiteral("Accès réservé à la caisse et à la comptabilité."));

    // This is another account than the fixture's "caissiere": it starts without the two
    // delegations and is refused both lists until they are granted.
    const QString cashier = QStringLiteral("caissier") + kSchoolA;
    // The session is opened once, before any delegation changes. Each grant or withdrawal below
    // must therefore act on the next request, without a new login.
    const Headers h = as(cashier);
    EXPECT_EQ(m_http->get("/api/v1/comptable/inscriptions-a-encaisser", h).status, 200);
    for (const char* path : {"/api/v1/comptable/absents-debiteurs", "/api/v1/comptable/finances/depots-wave"})
        EXPECT_EQ(m_http->get(path, h).status, 403) << path;

    ASSERT_EQ(m_http->post("/__control/delegation",
                           QJsonObject{{"login", cashier}, {"type", "recouvrement"}, {"granted", true}})
                  .status,
              200);
    EXPECT_EQ(m_http->get("/api/v1/comptable/absents-debiteurs", h).status, 200);
    // The two delegations are independent: the one for debt recovery does not open the Wave
    // deposits.
    EXPECT_EQ(m_http->get("/api/v1/comptable/finances/depots-wave", h).status, 403);
    m_http->post("/__control/delegation", QJsonObject{{"login", cashier}, {"type", "wave"}, {"granted", true}});
    EXPECT_EQ(m_http->get("/api/v1/comptable/finances/depots-wave", h).status, 200);
    m_http->post("/__control/delegation",
                 QJsonObject{{"login", cashier}, {"type", "recouvrement"}, {"granted", false}});
    // Withdrawing the delegation closes the list again for the same session.
    EXPECT_EQ(m_http->get("/api/v1/comptable/absents-debiteurs", h).status, 403);

    // The accountant's role opens the debtors without a delegation but not the Wave deposits,
    // which the founder can read.
    const Headers accountant = as(QStringLiteral("comptable") + kSchoolA);
    EXPECT_EQ(m_http->get("/api/v1/comptable/absents-debiteurs", accountant).status, 200);
    EXPECT_EQ(m_http->get("/api/v1/comptable/finances/depots-wave", accountant).status, 403);
    const Headers founder = as(QStringLiteral("fondateur") + kSchoolA);
    EXPECT_EQ(m_http->get("/api/v1/comptable/finances/depots-wave", founder).status, 200);
}

TEST_F(CashierTest, VouchersCarryTheirPaymentsAndValidator) {
    const QJsonArray vouchers = data("/comptable/finances/depots-wave", m_cashier).value("depots_recents").toArray();
    ASSERT_EQ(vouchers.size(), 2);
    int validated = 0;
    for (const QJsonValue& v : vouchers) {
        const QJsonObject o = v.toObject();
        EXPECT_GT(num(o.value("nombre_paiements")), 0);
        EXPECT_GT(num(o.value("montant_total")), 0);
        // The comparison adds 0 or 1, so the total counts the vouchers whose validator has a name;
        // one that carries an empty name would not count.
        if (o.contains("valide_par"))
            validated += !o.value("valide_par").toObject().value("nom").toString().isEmpty();
    }
    EXPECT_EQ(validated, 1);
}

// Checks the list first and then the life of one submitted expense: refused to the cashier,
// approved by the accountant, and refused a second time.
TEST_F(CashierTest, ExpensesListNewestFirstAndApprovalIsForAccountingAndDirection) {
    const QJsonObject list = data("/comptable/depenses", m_cashier);
    const QJsonArray expenses = list.value("depenses").toArray();
    ASSERT_EQ(expenses.size(), 20); // the cash desk's eight and the direction's twelve
    EXPECT_EQ(num(list.value("soumises")), 7);
    // As text, "9999" sorts after any year-first date with a four-digit year below it, so the
    // first dated expense passes the order check.
    QString previous = QStringLiteral("9999");
    int withoutCategory = 0, withoutDate = 0;
    qint64 waiting = 0;
    for (const QJsonValue& v : expenses) {
        const QJsonObject e = v.toObject();
        // The demo has one expense without a category and one without a date; the field must then
        // be missing, not empty.
        withoutCategory += !e.contains("categorie");
        withoutDate += !e.contains("date_depense");
        // Keeps the id of the first submitted expense only, since waiting is 0 just until one is
        // found.
        if (e.value("statut").toString() == QLatin1String("soumise") && waiting == 0)
            waiting = num(e.value("id"));
        // An undated expense is skipped and leaves previous as it was, so the dated ones around it
        // are still compared with each other.
        if (e.contains("date_depense")) {
            EXPECT_LE(e.value("date_depense").toString(), previous);
            previous = e.value("date_depense").toString();
        }
    }
    EXPECT_EQ(withoutCategory, 1);
    EXPECT_EQ(withoutDate, 1);
    EXPECT_GT(num(list.value("total_mois")), 0);

    const QString approve = QStringLiteral("/api/v1/comptable/depenses/%1/approuver").arg(waiting);
    // The cashier may list expenses but not approve them. The expense must stay submitted after
    // this refusal, as the accountant's approval below has to succeed.
    const HttpResult refused = m_http->post(approve, QJsonObject{}, m_cashier);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.message(), QStringLiteral("Seules la comptabilité et la direction peuvent approuver une dépense."));

    const Headers accountant = as(QStringLiteral("comptable") + kSchoolA);
    EXPECT_EQ(m_http->post(approve, QJsonObject{}, accountant).status, 200);
    // One approval brings the submitted expenses from 7 to 6.
    EXPECT_EQ(num(data("/comptable/depenses", m_cashier).value("soumises")), 6);
    const HttpResult twice = m_http->post(approve, QJsonObject{}, accountant);
    EXPECT_EQ(twice.status, 409);
    EXPECT_EQ(twice.message(), QStringLiteral("Cette dépense n'est plus en attente de validation."));

    // The expense is already approved, yet the other school's accountant gets 404 and not 409: the
    // school decides before the state does.
    EXPECT_EQ(m_http->post(approve, QJsonObject{}, as(QStringLiteral("comptable") + kSchoolB)).status, 404);
    EXPECT_EQ(m_http->post("/api/v1/comptable/depenses/99999/approuver", QJsonObject{}, accountant).status, 404);
}

// Turns the data directory into one without a schema version and without two of its tables, then
// expects a restart on it to bring the demo data back.
TEST_F(CashierTest, AnOlderDataDirectoryIsGeneratedAgain) {
    // The server is stopped before the test opens its database file and changes the tables
    // underneath it.
    m_server->stop();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QDir(m_dir.path()).filePath("devserver.sqlite").toUtf8().constData(), &db),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "DELETE FROM meta WHERE key = 'schema_version'; DROP TABLE enrolments; "
                               "DROP TABLE expenses;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // The test's own connection is closed before the server starts again on the same file.
        sqlite3_close(db);
    }
    startServer(testOptions(m_dir.path()));
    // Signs in again instead of using m_cashier, whose token was issued before the data was
    // rebuilt.
    const Headers h = as(QStringLiteral("caissiere") + kSchoolA);
    EXPECT_FALSE(pending(h).isEmpty());
    EXPECT_EQ(num(data("/comptable/depenses", h).value("soumises")), 7);
}
