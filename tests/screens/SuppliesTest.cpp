/*
 * Drives SuppliesScreen over a local database seeded by the fixture, then checks both what the
 * screen displays and what it stores. Rows are prepared before a screen is built, because the
 * first class, student and item are expected to be selected from the start. A hand-out is judged
 * by two tables together: the distribution record and its outbox entry must both appear, or
 * neither. Timers are advanced by hand, so the banner's expiry needs no real waiting.
 */
#include "tests/screens/CardTexts.h"
#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Fields.h"
#include "ui/screens/common/RecordWrite.h"
#include "ui/screens/services/SuppliesScreen.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::services;
using namespace brevaro::screens::testing;

namespace {

struct SuppliesTest : ::testing::Test {
    ScreenRig rig;
    void SetUp() override {
        rig.addClass("c1", "6e A");
        rig.addClass("c2", "CM2");
        rig.addStudent("s1", "Awa", "Diop", "c1");
        rig.addStudent("s2", "Moussa", "Bamba", "c1");
        rig.addStudent("s3", "Fatou", "Ndiaye", "c2");
        // The optional ruler is inserted before the compulsory notebook, so a screen listing items
        // in insertion order would fail the check that the notebook comes first. Class c2 gets no
        // items on purpose.
        rig.local.exec(
            "INSERT INTO school_supplies (id, class_id, libelle, quantite_recommandee, est_obligatoire) "
            "VALUES ('f1', 'c1', 'Règle 30 cm', 1, 0), ('f2', 'c1', 'Cahier 200 pages', 4, 1)");
    }
    // Neither count can be negative, so a sum of zero proves that both tables are empty.
    qint64 written() const {
        return rig.local.count("offline_supply_distributions") + rig.local.count("offline_mutations");
    }
};

TEST_F(SuppliesTest, TheClassListAndAHandOut) {
    SuppliesScreen s(rig.ctx);
    EXPECT_EQ(s.classField()->currentText(), "6e A");
    EXPECT_EQ(s.itemCount()->text(), "(2 articles référencés pour cette classe)");
    ASSERT_EQ(s.itemCards().size(), 2);
    EXPECT_EQ(textsOf(s.itemCards().at(0)),
              (QStringList{"Cahier 200 pages", "Qté recommandée : 4", "Obligatoire"}));
    EXPECT_EQ(badgesOf(s.itemCards().at(1)), (QStringList{"Optionnel/neutral"}));
    EXPECT_FALSE(s.isEmptyNoteShown());
    // Awa Diop was inserted first, yet Moussa Bamba is selected: the list goes by surname, not by
    // insertion.
    EXPECT_EQ(s.studentField()->currentText(), "Bamba Moussa");
    EXPECT_EQ(s.itemField()->currentText(), "Cahier 200 pages");
    EXPECT_TRUE(s.handOutButton()->isEnabled());

    // The padded remark must be stored trimmed as "Neuf", and the blank one must become null
    // rather than an empty string.
    for (const char* remark : {"  Neuf ", "  "}) {
        s.remarkField()->setText(remark);
        s.handOutButton()->click();
        EXPECT_EQ(s.banner()->text(), "✅ Remise de matériel enregistrée pour cet élève.");
        EXPECT_TRUE(s.remarkField()->text().isEmpty());
    }
    // A second distribution of the same item is a record of its own.
    const auto rows = rig.local.rows("SELECT * FROM offline_supply_distributions ORDER BY rowid");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]["student_id"].toString(), "s2");
    EXPECT_EQ(rows[0]["supply_id"].toString(), "f2");
    EXPECT_EQ(rows[0]["date_remise"].toString(), "2025-09-15");
    EXPECT_EQ(rows[0]["est_complet"].toInt(), 1);
    EXPECT_EQ(rows[0]["remarque"].toString(), "Neuf");
    EXPECT_TRUE(rows[1]["remarque"].isNull());
    const auto outbox = rig.outbox();
    ASSERT_EQ(outbox.size(), 2);
    EXPECT_EQ(outbox[0]["entity_type"].toString(), "supply_distribution");
    EXPECT_EQ(outbox[0]["action"].toString(), "DISTRIBUTE_SUPPLIES");
    // The payload carries no id of its own, as the key list below shows, so entity_id is what ties
    // the outbox entry to its local row.
    EXPECT_EQ(outbox[0]["entity_id"].toString(), rows[0]["id"].toString());
    const QJsonObject payload = payloadOf(outbox[0]);
    EXPECT_EQ(keysOf(payload),
              (QStringList{"date_remise", "est_complet", "remarque", "student_id", "supply_id"}));
    // The local column holds the integer 1, but the payload must carry a real JSON boolean, hence
    // the type check.
    EXPECT_TRUE(payload["est_complet"].isBool() && payload["est_complet"].toBool());
    EXPECT_TRUE(payloadOf(outbox[1])["remarque"].isNull());
    rig.t.timers.advance(5000);
    EXPECT_TRUE(s.banner()->isEmpty());
}

TEST_F(SuppliesTest, AClassWithoutListCannotHandOutAndAFailedWriteKeepsTheForm) {
    SuppliesScreen s(rig.ctx);
    s.classField()->setValue("c2");
    EXPECT_EQ(s.itemCount()->text(), "(0 articles référencés pour cette classe)");
    EXPECT_TRUE(s.itemCards().isEmpty());
    EXPECT_TRUE(s.isEmptyNoteShown());
    EXPECT_TRUE(textsOf(&s).contains("Aucune fourniture spécifique répertoriée pour cette classe."));
    EXPECT_FALSE(s.handOutButton()->isEnabled());

    s.classField()->setValue("c1");
    s.remarkField()->setText("Abîmé");
    // With the outbox broken, the distribution row must not survive alone; that would be a
    // hand-out recorded here and never sent.
    rig.breakOutbox();
    s.handOutButton()->click();
    EXPECT_EQ(written(), 0);
    EXPECT_EQ(s.banner()->text(), screens::common::kWriteFailedMessage);
    EXPECT_EQ(s.banner()->kind(), kit::Banner::Kind::Error);
    EXPECT_EQ(s.remarkField()->text(), "Abîmé");
}

TEST_F(SuppliesTest, NoClassShowsEmptySelectors) {
    // Rows that refer to a class go before the classes, so the deletes work whether or not foreign
    // keys are enforced.
    rig.local.exec("DELETE FROM school_supplies");
    rig.local.exec("DELETE FROM students");
    rig.local.exec("DELETE FROM classes");
    SuppliesScreen s(rig.ctx);
    EXPECT_EQ(s.classField()->count(), 0);
    EXPECT_EQ(s.studentField()->count(), 0);
    EXPECT_FALSE(s.handOutButton()->isEnabled());
    // Qt ignores click() on a disabled button, so this confirms that the disabled state alone
    // stops the write.
    s.handOutButton()->click();
    EXPECT_EQ(written(), 0);
}

} // namespace
