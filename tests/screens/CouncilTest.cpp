/*
 * Exercises the form that records class council minutes, from its input checks to the stored row
 * and the queued change. Saving goes through a shared helper that waits for the screen to finish,
 * after which the tests compare the banner, the local table and the outbox. A council and its
 * outbox row belong together: both are there after a success and the council is absent after a
 * failure.
 */
#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Fields.h"
#include "ui/kit/RecordCards.h"
#include "ui/kit/TextArea.h"
#include "ui/screens/teaching/CouncilScreen.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::teaching;
using brevaro::screens::testing::payloadOf;
using brevaro::screens::testing::ScreenRig;

namespace {

struct CouncilTest : ::testing::Test {
    ScreenRig rig;
    void SetUp() override { rig.addClass("c1", "3e B"); }
    // Ordering by rowid gives the councils in the order they were saved, which lets a test read
    // the second one with at(1).
    QList<QJsonObject> councils() const {
        return rig.local.rows("SELECT * FROM offline_conseils_classe ORDER BY rowid");
    }
    // Starts a save and waits until it is over. save() has to return true even for refused input,
    // because the refused cases pass through here too and are recognised by their banner. A failed
    // ASSERT leaves only this helper, not the calling test.
    static void record(CouncilScreen& screen) {
        ASSERT_TRUE(screen.save());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.isSaving(); }, 5000));
    }
};

TEST_F(CouncilTest, ChecksRunInOrderAndAFiveLetterAgendaIsEnough) {
    struct Case {
        const char* name;
        bool noClass;
        const char* agenda;
        QString message;
    };
    // The first case breaks both rules, so its message shows that the class is checked before the
    // agenda. " Bila " is six characters long but four once trimmed, which is one too few; "Bilan"
    // has exactly five and passes.
    const Case cases[] = {
        {"no class and no agenda", true, "", CouncilScreen::kNoClass},
        {"four characters", false, " Bila ", CouncilScreen::kNoAgenda},
        {"Bilan", false, "Bilan", CouncilScreen::kSaved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one rig, so both tables are emptied to let the counts below start from
        // zero each time.
        rig.local.exec("DELETE FROM offline_conseils_classe");
        rig.local.exec("DELETE FROM offline_mutations");
        CouncilScreen screen(rig.ctx);
        // The other cases keep the class the screen selected on opening, without which they would
        // stop at kNoClass.
        if (c.noClass)
            screen.classPicker()->setValue(QString());
        screen.agendaField()->setText(QString::fromUtf8(c.agenda));
        record(screen);
        EXPECT_EQ(screen.formCard()->banner()->text(), c.message);
        const bool saved = c.message == CouncilScreen::kSaved;
        EXPECT_EQ(screen.formCard()->banner()->kind(),
                  saved ? kit::Banner::Kind::Success : kit::Banner::Kind::Error);
        EXPECT_EQ(councils().size(), saved ? 1 : 0);
        EXPECT_EQ(rig.outbox().size(), saved ? 1 : 0);
        // The list of councils shows only once one is recorded.
        EXPECT_EQ(screen.recentCard()->isHidden(), !saved);
    }
}

TEST_F(CouncilTest, SavesTheMinutesWithTheStartTimeOnlyInTheChange) {
    CouncilScreen screen(rig.ctx);
    EXPECT_EQ(screen.startField()->timeText(), QStringLiteral("16:00"));
    EXPECT_EQ(screen.placeField()->text(), QStringLiteral("Salle des professeurs"));
    EXPECT_EQ(screen.agendaField()->text(),
              QStringLiteral("Bilan du trimestre & Décisions de passage/avertissements"));
    screen.placeField()->setText(QString()); // the place may be empty
    screen.startField()->setTimeText(QStringLiteral("17:30"));
    screen.decisionsField()->setText(QStringLiteral("  Félicitations collectives  "));
    record(screen);
    EXPECT_EQ(screen.formCard()->banner()->text(), CouncilScreen::kSaved);
    const QList<QJsonObject> rows = councils();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("lieu").toString(), QString());
    EXPECT_EQ(rows[0].value("decision_generale").toString(), QStringLiteral("Félicitations collectives"));
    EXPECT_EQ(rows[0].value("statut").toString(), QStringLiteral("tenu"));
    // The start time has no place in the local row; it travels in the queued payload only, as
    // checked below.
    EXPECT_FALSE(rows[0].contains("heure_debut"));
    const QList<QJsonObject> outbox = rig.outbox();
    ASSERT_EQ(outbox.size(), 1);
    EXPECT_EQ(outbox[0].value("entity_type").toString(), QStringLiteral("conseil_classe"));
    EXPECT_EQ(outbox[0].value("action").toString(), QStringLiteral("CREATE_CONSEIL_CLASSE"));
    // The shared id ties the queued change to its council. The payload itself carries no id, as
    // its list of keys shows.
    EXPECT_EQ(outbox[0].value("entity_id").toString(), rows[0].value("id").toString());
    const QJsonObject p = payloadOf(outbox[0]);
    // QJsonObject returns its keys sorted, so the expected list is alphabetical. An exact
    // comparison also catches a field that was added by mistake.
    EXPECT_EQ(p.keys(), (QStringList{"class_id", "date_conseil", "decision_generale", "heure_debut", "lieu",
                                     "ordre_du_jour", "statut"}));
    EXPECT_EQ(p.value("heure_debut").toString(), QStringLiteral("17:30"));
    // The test enters no date, so this is the one the form opened with.
    EXPECT_EQ(p.value("date_conseil").toString(), QStringLiteral("2025-09-15"));
    // Only the decisions are emptied.
    EXPECT_TRUE(screen.decisionsField()->text().isEmpty());
    // The form stays filled in for the next council, so the changed time is kept and does not go
    // back to 16:00.
    EXPECT_EQ(screen.startField()->timeText(), QStringLiteral("17:30"));
    const QList<kit::RecentRecord> recent = screen.recentCard()->records();
    ASSERT_EQ(recent.size(), 1);
    EXPECT_EQ(recent[0].title, QStringLiteral("3e B"));
    EXPECT_TRUE(recent[0].detail.startsWith(QStringLiteral("15/09/2025")));
    EXPECT_EQ(recent[0].figure, QStringLiteral("tenu"));

    // Emptied decisions are sent as null.
    record(screen);
    // isNull() is false for a key that is absent, so the key must be present with an explicit
    // null, not left out and not sent as an empty string.
    EXPECT_TRUE(payloadOf(rig.outbox().at(1)).value("decision_generale").isNull());
    EXPECT_TRUE(councils().at(1).value("decision_generale").isNull());
}

TEST_F(CouncilTest, AFailedQueueKeepsNothing) {
    CouncilScreen screen(rig.ctx);
    // The outbox is broken only after the screen has opened, so it is the save that meets the
    // failure. The council must then not stay behind, as no queued change would exist to carry it
    // to the server.
    rig.breakOutbox();
    screen.decisionsField()->setText(QStringLiteral("Avertissement"));
    record(screen);
    EXPECT_EQ(screen.formCard()->banner()->text(), CouncilScreen::kNotSaved);
    EXPECT_TRUE(councils().isEmpty());
    // The typed decisions survive a failed save, so the user can try again without writing them
    // anew.
    EXPECT_EQ(screen.decisionsField()->text(), QStringLiteral("Avertissement"));
}

} // namespace
