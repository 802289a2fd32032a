/*
 * Drives the staff directory screen over five employees written straight into the local database.
 * The table is filled before the screen is constructed; from there the checks read back what the
 * screen shows: names, cards, filter options and the total badge. The failure case drops the table
 * first and expects a logged error and no cards.
 */
#include "tests/screens/CardTexts.h"
#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Fields.h"
#include "ui/screens/organisation/DirectoryScreen.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::organisation;
using namespace brevaro::screens::testing;

namespace {

struct DirectoryTest : ::testing::Test {
    ScreenRig rig;
    void SetUp() override {
        addEmployee("e1", "Awa", "Traoré", "Enseignant");
        addEmployee("e2", "Moussa", "Bamba", "");
        addEmployee("e3", "Fatou", "Koné", "Comptable");
        addEmployee("e4", "Ali", "Diallo", QString());
        addEmployee("e5", "Chloé", "Sylla", "Enseignant");
    }
    void addEmployee(const QString& id, const QString& first, const QString& last,
                     const QString& role) const {
        // A null QString goes in as SQL NULL and an empty one as an empty string, so e4 and e2
        // cover both ways of having no function.
        rig.local.exec("INSERT INTO employees (id, first_name, last_name, role) VALUES ($1, $2, $3, $4)",
                       {id, first, last, role.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(role)});
    }
    static QStringList names(const DirectoryScreen& s) {
        QStringList out;
        for (const Employee& e : s.shown())
            out << e.fullName();
        return out;
    }
    static QStringList options(const kit::Selector* selector) {
        QStringList out;
        for (int i = 0; i < selector->count(); ++i)
            out << selector->itemText(i);
        return out;
    }
};

TEST_F(DirectoryTest, CardsFiltersAndTheTotalOfEveryone) {
    DirectoryScreen s(rig.ctx);
    EXPECT_EQ(s.totalBadge()->text(), "Total : 5 collaborateurs");
    // Ordered by last name, not by the insertion order e1 to e5.
    EXPECT_EQ(names(s),
              (QStringList{"Bamba Moussa", "Diallo Ali", "Koné Fatou", "Sylla Chloé", "Traoré Awa"}));
    // Each function once, in order of first appearance; no function reads "Personnel", once.
    EXPECT_EQ(options(s.functionFilter()),
              (QStringList{"Tous les corps de métier", "Personnel", "Comptable", "Enseignant"}));

    ASSERT_EQ(s.cards().size(), 5);
    EXPECT_EQ(textsOf(s.cards().first()),
              (QStringList{"MB", "Bamba Moussa", "Personnel", "🏢 Établissement actif",
                           "⚡ Statut : Actif en base locale"}));

    // Personnel covers both the empty role of Bamba and the NULL role of Diallo.
    s.functionFilter()->setValue("Personnel");
    EXPECT_EQ(names(s), (QStringList{"Bamba Moussa", "Diallo Ali"}));
    s.functionFilter()->setValue("Enseignant");
    // The two filters apply together: Enseignant leaves Sylla and Traoré, then CHL keeps Chloé
    // whatever the case.
    s.searchField()->setText("CHL");
    EXPECT_EQ(names(s), (QStringList{"Sylla Chloé"}));
    EXPECT_EQ(s.cards().size(), 1);
    s.searchField()->setText("zzz");
    EXPECT_TRUE(s.cards().isEmpty());
    EXPECT_TRUE(s.isEmptyNoteShown());
    EXPECT_TRUE(textsOf(&s).contains("Aucun membre du personnel trouvé."));
    EXPECT_EQ(s.totalBadge()->text(), "Total : 5 collaborateurs");
    // An empty value lifts the function filter; with Enseignant still set, "ko" would find no one,
    // since Koné is Comptable.
    s.functionFilter()->setValue("");
    s.searchField()->setText("ko");
    EXPECT_EQ(names(s), (QStringList{"Koné Fatou"}));
    EXPECT_FALSE(s.isEmptyNoteShown());
}

TEST_F(DirectoryTest, AFailedReadIsLoggedWithItsLine) {
    rig.local.exec("DROP TABLE offline_delegations");
    rig.local.exec("DROP TABLE employees");
    // Capturing starts before the screen is built, because the read and its error happen during
    // construction.
    ConsoleCapture console;
    DirectoryScreen s(rig.ctx);
    EXPECT_TRUE(console.containsPrefix("Erreur chargement personnel:"));
    EXPECT_TRUE(s.cards().isEmpty());
}

} // namespace
