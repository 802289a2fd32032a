/*
 * Checks who may open the delegation screen, what a grant writes and how the list shows stored
 * delegations. Tests seed employees with SQL, build the screen, set its fields and click the grant
 * button, then compare the banner, the table and the database. A grant has to leave two records,
 * the delegation and its outbox entry, or neither. Employees are inserted before the screen is
 * built, as the picker is read straight after.
 */
#include "tests/screens/CardTexts.h"
#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/RecordsView.h"
#include "ui/screens/common/RecordWrite.h"
#include "ui/screens/organisation/GovernanceScreen.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::organisation;
using namespace brevaro::screens::testing;

namespace {

struct GovernanceTest : ::testing::Test {
    ScreenRig rig;
    void addEmployee(const QString& id, const QString& first, const QString& last,
                     const QString& role) const {
        rig.local.exec("INSERT INTO employees (id, first_name, last_name, role) VALUES ($1, $2, $3, $4)",
                       {id, first, last, role});
    }
    // Adds both counts, so zero means that neither a delegation nor a queued change exists.
    qint64 written() const {
        return rig.local.count("offline_delegations") + rig.local.count("offline_mutations");
    }
};

TEST_F(GovernanceTest, OnlyTheDirectionOpensIt) {
    struct Case {
        const char* role;
        bool gerant;
        bool admitted;
    };
    // The founder appears twice because the role alone does not decide: is_gerant opens the screen
    // to him, while the direction roles need no flag.
    for (const Case& c : {Case{"directeur", false, true}, Case{"directeur_adjoint", false, true},
                          Case{"super_admin", false, true}, Case{"fondateur", true, true},
                          Case{"fondateur", false, false}, Case{"caissiere", false, false},
                          Case{"educateur", false, false}, Case{"enseignant", false, false}}) {
        QJsonObject user{{"id", 7}, {"role", c.role}, {"etablissement_id", 3}};
        // Without the flag the key is left out and not set to false, so a missing key must count
        // as a refusal.
        if (c.gerant)
            user.insert("is_gerant", true);
        rig.t.storage.write(shell::keys::user, QString::fromUtf8(QJsonDocument(user).toJson()));
        EXPECT_EQ(rig.admits("/gouvernance"), c.admitted) << c.role << c.gerant;
    }
}

TEST_F(GovernanceTest, AGrantIsStoredQueuedAndListed) {
    addEmployee("e2", "Moussa", "Bamba", "Comptable");
    addEmployee("e1", "Awa", "Traoré", "Secrétaire");
    GovernanceScreen s(rig.ctx);
    // The first choice is not the lowest id: Bamba is e2 and comes before Traoré, e1.
    EXPECT_EQ(s.employeeField()->currentText(), "Bamba Moussa (Comptable)");
    EXPECT_EQ(s.perimeterField()->value(), "caisse");
    EXPECT_EQ(s.perimeterField()->count(), 5);
    // The end date checked next is 90 days later: 15 days to the end of September, 31 in October,
    // 30 in November and 14 in December.
    EXPECT_EQ(s.startField()->isoValue(), "2025-09-15");
    // 2160 hours after 15 September 2025 08:30 UTC.
    EXPECT_EQ(s.endField()->isoValue(), "2025-12-14");
    EXPECT_TRUE(s.listCard()->isHidden());

    s.perimeterField()->setValue("recouvrement");
    // A motive of spaces counts as empty, so the default text goes into both the row and the
    // payload.
    s.motiveField()->setText("   ");
    s.grantButton()->click();
    const auto rows = rig.local.rows("SELECT * FROM offline_delegations");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["employee_id"].toString(), "e2");
    EXPECT_EQ(rows[0]["motif"].toString(), "Délégation fonctionnelle");
    EXPECT_EQ(rows[0]["statut"].toString(), "active");
    EXPECT_EQ(rows[0]["is_synced"].toInt(), 0);
    const auto outbox = rig.outbox();
    ASSERT_EQ(outbox.size(), 1);
    EXPECT_EQ(outbox[0]["entity_type"].toString(), "delegation");
    EXPECT_EQ(outbox[0]["action"].toString(), "CREATE_DELEGATION");
    EXPECT_EQ(outbox[0]["entity_id"].toString(), rows[0]["id"].toString());
    const QJsonObject payload = payloadOf(outbox[0]);
    // The payload leaves out statut and is_synced, which are in the local row.
    EXPECT_EQ(keysOf(payload),
              (QStringList{"date_debut", "date_fin", "employee_id", "motif", "type_delegation"}));
    EXPECT_EQ(payload["motif"].toString(), "Délégation fonctionnelle");
    EXPECT_EQ(payload["type_delegation"].toString(), "recouvrement");
    EXPECT_EQ(s.banner()->text(), "✅ Délégation fonctionnelle accordée et enregistrée.");
    EXPECT_EQ(s.banner()->kind(), kit::Banner::Kind::Success);

    ASSERT_FALSE(s.listCard()->isHidden());
    kit::RecordsView* table = s.table();
    EXPECT_EQ(table->headers(), (QStringList{"Collaborateur", "Périmètre", "Période", "Statut", "Synchro"}));
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->cellText(0, 0), "Bamba Moussa");
    EXPECT_EQ(table->cellText(0, 1), "Recouvrement (Impayés, Relances débiteurs)");
    EXPECT_EQ(table->cellText(0, 2), "Du 2025-09-15 au 2025-12-14");
    EXPECT_EQ(table->cellText(0, 3), "Active");
    EXPECT_EQ(table->cellText(0, 4), "⏳");
    rig.t.timers.advance(5000);
    EXPECT_TRUE(s.banner()->isEmpty());
}

TEST_F(GovernanceTest, ListNewestFirstExpiredStillActiveUnknownCodeAndMissingEmployeeLeftOut) {
    addEmployee("e1", "Awa", "Traoré", "");
    rig.local.exec("PRAGMA foreign_keys = OFF");
    rig.local.exec(
        "INSERT INTO offline_delegations (id, employee_id, type_delegation, date_debut, date_fin, statut, "
        "is_synced, created_at) VALUES ('d1', 'e1', 'caisse', '2024-01-01', '2024-02-01', 'active', 1, "
        "'2024-01-01 08:00:00'), ('d2', 'e1', 'bibliotheque', '2025-01-01', '2025-02-01', 'active', 0, "
        "'2025-01-01 08:00:00'), ('d3', 'gone', 'caisse', '2025-01-01', '2025-02-01', 'active', 0, "
        "'2025-03-01 08:00:00')");
    GovernanceScreen s(rig.ctx);
    EXPECT_EQ(s.employeeField()->currentText(), "Traoré Awa (Personnel)");
    // Three rows are stored and two listed: d3 is the newest but has no employee. d2 comes first
    // with its unknown code shown as it is, then d1, which ended in 2024 and still reads "Active"
    // because its stored statut says so.
    ASSERT_EQ(s.table()->rowCount(), 2);
    EXPECT_EQ(s.table()->cellText(0, 1), "bibliotheque");
    EXPECT_EQ(s.table()->cellText(0, 4), "⏳");
    EXPECT_EQ(s.table()->cellText(1, 1), "Caisse (Encaissements, Reçus, Clôture)");
    EXPECT_EQ(s.table()->cellText(1, 3), "Active");
    EXPECT_EQ(s.table()->cellText(1, 4), "✅");
}

TEST_F(GovernanceTest, RefusalsAndAFailedWriteLeaveNothing) {
    {
        GovernanceScreen s(rig.ctx);
        s.grantButton()->click();
        EXPECT_EQ(s.banner()->text(), "Veuillez sélectionner un collaborateur.");
        EXPECT_EQ(s.banner()->kind(), kit::Banner::Kind::Error);
        EXPECT_EQ(written(), 0);
    }
    addEmployee("e1", "Awa", "Traoré", "Secrétaire");
    GovernanceScreen s(rig.ctx);
    // One day before the default start of 15 September, the nearest date that must be refused.
    s.endField()->setIsoValue("2025-09-14");
    s.grantButton()->click();
    EXPECT_EQ(s.banner()->text(), "La date d'expiration ne peut pas précéder la date d'effet.");
    EXPECT_EQ(written(), 0);

    s.endField()->setIsoValue("2025-10-14");
    s.motiveField()->setText("Renfort");
    // The end date is valid again by now, so the refusal can come only from the write. With the
    // outbox broken, written() stays at zero only if the delegation row is not kept either.
    rig.breakOutbox();
    s.grantButton()->click();
    EXPECT_EQ(written(), 0);
    EXPECT_EQ(s.banner()->text(), screens::common::kWriteFailedMessage);
    EXPECT_EQ(s.banner()->kind(), kit::Banner::Kind::Error);
    // The form keeps its text after a failure, so the user can try again without retyping.
    EXPECT_EQ(s.motiveField()->text(), "Renfort");
}

} // namespace
