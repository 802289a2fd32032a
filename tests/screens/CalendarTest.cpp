/*
 * Drives the school calendar screen over a local database: an event typed in the dialog must end
 * up as a stored row, a queued mutation, a banner and a card. The fixture owns the rig and the
 * screen, and a test puts its rows or its faults in the database before open() builds the screen,
 * because the screen reads its events as it opens. Refused input and refused writes are checked
 * from both sides, nothing in the tables and nothing lost from the form. Time is moved by hand
 * through the rig's timers, so banner delays are exact to the millisecond.
 */
#include "tests/screens/CardTexts.h"
#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Fields.h"
#include "ui/kit/TextArea.h"
#include "ui/runtime/French.h"
#include "ui/screens/common/FormDialog.h"
#include "ui/screens/common/RecordWrite.h"
#include "ui/screens/organisation/CalendarScreen.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::organisation;
using namespace brevaro::screens::testing;

namespace {

// The screen works on the rig's context, so the rig is declared first and destroyed last.
struct CalendarTest : ::testing::Test {
    ScreenRig rig;
    std::unique_ptr<CalendarScreen> screen;

    CalendarScreen& open() {
        screen = std::make_unique<CalendarScreen>(rig.ctx);
        screen->resize(1000, 800);
        screen->show();
        return *screen;
    }
    // Events count as synced unless told otherwise, and the title comes from the id, so "e1" is
    // expected on its card as "Titre e1".
    void storeEvent(const QString& id, const QString& type, const QString& start, const QString& end,
                    int synced = 1) const {
        rig.local.exec("INSERT INTO school_events (id, title, type, date_start, date_end, is_synced) VALUES "
                       "($1, $2, $3, $4, $5, $6)",
                       {id, "Titre " + id, type, start, end, synced});
    }
    // Rows of both tables together: zero proves that neither an event nor a queued mutation was
    // left behind, since one without the other would give 1.
    qint64 written() const { return rig.local.count("school_events") + rig.local.count("offline_mutations"); }
};

TEST_F(CalendarTest, ACreatedEventIsStoredQueuedAnnouncedAndListed) {
    CalendarScreen& s = open();
    ASSERT_TRUE(s.cards().isEmpty());
    EXPECT_TRUE(textsOf(&s).contains("Aucun événement programmé dans l'agenda."));
    EXPECT_TRUE(textsOf(&s).contains("📆"));

    s.newButton()->click();
    ASSERT_TRUE(s.dialog()->isOpen());
    s.titleField()->setText("  Examen Blanc  ");
    s.typeField()->setValue("vacances");
    // Only the end is set. The start keeps its default, the day of the rig's clock, which is why
    // 2025-09-15 is expected in the row.
    s.endField()->setIsoValue("2025-09-19");
    s.placeField()->setText("   ");
    s.descriptionField()->setText(" Salle A ");
    s.createButton()->click();

    const auto events = rig.local.rows("SELECT * FROM school_events");
    ASSERT_EQ(events.size(), 1);
    const QJsonObject row = events.first();
    EXPECT_EQ(row["title"].toString(), "Examen Blanc");
    EXPECT_EQ(row["type"].toString(), "vacances");
    EXPECT_EQ(row["date_start"].toString(), "2025-09-15");
    EXPECT_EQ(row["date_end"].toString(), "2025-09-19");
    // A place made of spaces is stored as null, not as an empty string, and goes out as null in
    // the payload too.
    EXPECT_TRUE(row["lieu"].isNull());
    EXPECT_EQ(row["description"].toString(), "Salle A");
    EXPECT_EQ(row["is_synced"].toInt(), 0);
    EXPECT_EQ(row["revision_id"].toInt(), 0);

    const auto outbox = rig.outbox();
    ASSERT_EQ(outbox.size(), 1);
    EXPECT_EQ(outbox[0]["entity_type"].toString(), "school_event");
    EXPECT_EQ(outbox[0]["action"].toString(), "CREATE_SCHOOL_EVENT");
    // The queued mutation names the stored row; the payload itself has no id, as the exact list of
    // keys below shows.
    EXPECT_EQ(outbox[0]["entity_id"].toString(), row["id"].toString());
    const QJsonObject payload = payloadOf(outbox[0]);
    EXPECT_EQ(keysOf(payload),
              (QStringList{"date_end", "date_start", "description", "lieu", "title", "type"}));
    EXPECT_EQ(payload["title"].toString(), "Examen Blanc");
    EXPECT_TRUE(payload["lieu"].isNull());
    EXPECT_EQ(payload["description"].toString(), "Salle A");

    EXPECT_EQ(s.banner()->text(), "✅ Événement « Examen Blanc » ajouté à l'agenda.");
    EXPECT_EQ(s.banner()->kind(), kit::Banner::Kind::Success);
    EXPECT_FALSE(s.dialog()->isOpen());
    EXPECT_TRUE(s.titleField()->text().isEmpty());
    EXPECT_TRUE(s.descriptionField()->text().isEmpty());
    // The next event starts from the same type and dates.
    EXPECT_EQ(s.typeField()->value(), "vacances");
    EXPECT_EQ(s.endField()->isoValue(), "2025-09-19");

    // The card appears on the screen already open, so saving must also reload the list.
    ASSERT_EQ(s.cards().size(), 1);
    const QStringList texts = textsOf(s.cards().first());
    EXPECT_TRUE(texts.contains("Examen Blanc"));
    EXPECT_TRUE(texts.contains("📅 Du 15/09/2025 au 19/09/2025"));
    EXPECT_TRUE(texts.contains("Salle A"));
    // Each badge reads "text/tone"; the label has a slash of its own, so the tone is what follows
    // the last one.
    EXPECT_EQ(badgesOf(s.cards().first()),
              (QStringList{"Vacances / Congés/gold", "⏳ Non synchronisé/amber"}));

    // The banner lasts 5000 ms: still there at 4999, gone with one more.
    rig.t.timers.advance(4999);
    EXPECT_FALSE(s.banner()->isEmpty());
    rig.t.timers.advance(1);
    EXPECT_TRUE(s.banner()->isEmpty());
}

TEST_F(CalendarTest, RefusalsWriteNothingAndKeepTheDialog) {
    CalendarScreen& s = open();
    s.newButton()->click();
    struct Case {
        QString title, start, end, message;
    };
    // The dialog stays open from one case to the next, so each case sets all three fields. In the
    // second the title is valid and the end is one day before the start, which leaves the dates as
    // the only reason to refuse.
    for (const Case& c : {Case{"   ", "2025-09-15", "2025-09-15", "Titre obligatoire."},
                          Case{"Conseil", "2025-09-20", "2025-09-19",
                               "La date de fin ne peut pas précéder la date de début."}}) {
        s.titleField()->setText(c.title);
        s.startField()->setIsoValue(c.start);
        s.endField()->setIsoValue(c.end);
        s.createButton()->click();
        EXPECT_EQ(s.banner()->text(), c.message);
        EXPECT_EQ(s.banner()->kind(), kit::Banner::Kind::Error);
        EXPECT_TRUE(s.dialog()->isOpen());
        // The title is kept exactly as typed, spaces included; trimming applies to what is stored,
        // not to the field.
        EXPECT_EQ(s.titleField()->text(), c.title);
        EXPECT_EQ(written(), 0);
        // A refusal clears after the same delay as a success.
        rig.t.timers.advance(5000);
        EXPECT_TRUE(s.banner()->isEmpty());
    }
    // "Annuler" closes and keeps what was typed.
    EXPECT_EQ(s.dialog()->cancelButton()->text(), "Annuler");
    s.dialog()->cancelButton()->click();
    EXPECT_FALSE(s.dialog()->isOpen());
    EXPECT_EQ(s.titleField()->text(), "Conseil");
}

TEST_F(CalendarTest, CardsShowTheirTypeBadgeAndPeriodInStartOrder) {
    // The rows go in out of order while the ids are numbered by start date, so e1 to e5 on screen
    // proves the sort. "sortie" has no label of its own and falls back to "Autre Événement".
    storeEvent("e4", "sortie", "2025-10-01", "2025-10-01");
    storeEvent("e1", "examen", "2025-09-01", "2025-09-03", 0);
    storeEvent("e2", "ferie", "2025-09-10", "2025-09-10");
    storeEvent("e3", "pedagogique", "2025-09-20", "2025-09-21");
    storeEvent("e5", "reunion", "2025-10-02", "2025-10-02");
    CalendarScreen& s = open();
    ASSERT_EQ(s.cards().size(), 5);
    const QStringList expectedBadges[] = {{"Examen / Évaluation/green", "⏳ Non synchronisé/amber"},
                                          {"Jour Férié/red"},
                                          {"Journée Pédagogique/teal"},
                                          {"Autre Événement/neutral"},
                                          {"Réunion / Conseil/green"}};
    const char* expectedTitles[] = {"Titre e1", "Titre e2", "Titre e3", "Titre e4", "Titre e5"};
    // A null pointer marks an event that starts and ends on the same day, whose card must have no
    // period line.
    const char* expectedPeriods[] = {"📅 Du 01/09/2025 au 03/09/2025", nullptr,
                                     "📅 Du 20/09/2025 au 21/09/2025", nullptr, nullptr};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        QWidget* card = s.cards().at(i);
        EXPECT_EQ(badgesOf(card), expectedBadges[i]);
        const QStringList texts = textsOf(card);
        EXPECT_TRUE(texts.contains(expectedTitles[i]));
        const bool hasPeriod =
            std::any_of(texts.cbegin(), texts.cend(), [](const QString& t) { return t.startsWith("📅 Du"); });
        EXPECT_EQ(hasPeriod, expectedPeriods[i] != nullptr);
        if (expectedPeriods[i])
            EXPECT_TRUE(texts.contains(expectedPeriods[i]));
    }
    // The date block: the short month over the day.
    EXPECT_EQ(textsOf(s.cards().at(0)).mid(0, 2), (QStringList{runtime::shortMonthName(9), "1"}));
}

TEST_F(CalendarTest, StoredTextIsShownAsWrittenNeverAsMarkup) {
    rig.local.exec("INSERT INTO school_events (id, title, type, date_start, date_end, lieu) VALUES ('x', "
                   "'<img src=x>', 'examen', '2025-09-01', '2025-09-01', '<b>Cour</b>')");
    CalendarScreen& s = open();
    const QStringList texts = textsOf(s.cards().first());
    // textsOf() adds this marker for a label whose format is not plain text, so its absence covers
    // each visible label on the card.
    EXPECT_FALSE(texts.contains("<not plain text>"));
    EXPECT_TRUE(texts.contains("<img src=x>"));
    EXPECT_TRUE(texts.contains("📍 <b>Cour</b>"));
}

TEST_F(CalendarTest, AWriteTheDatabaseRefusesLeavesNothingAndSaysSo) {
    // The trigger aborts the insert of the event itself, so a mutation queued on its own would
    // show up in written().
    rig.local.exec(
        "CREATE TRIGGER no_events BEFORE INSERT ON school_events BEGIN SELECT RAISE(ABORT, 'plein'); END");
    CalendarScreen& s = open();
    s.newButton()->click();
    s.titleField()->setText("Conseil");
    ConsoleCapture console;
    s.createButton()->click();
    EXPECT_EQ(written(), 0);
    EXPECT_EQ(s.banner()->text(), screens::common::kWriteFailedMessage);
    EXPECT_EQ(s.banner()->kind(), kit::Banner::Kind::Error);
    EXPECT_TRUE(s.dialog()->isOpen());
    EXPECT_EQ(s.titleField()->text(), "Conseil");
    EXPECT_TRUE(s.cards().isEmpty());
}

TEST_F(CalendarTest, AFailedReadIsLoggedWithItsLine) {
    rig.local.exec("DROP TABLE school_events");
    // The capture has to exist before open(), since the failed read is logged while the screen
    // opens.
    ConsoleCapture console;
    CalendarScreen& s = open();
    EXPECT_TRUE(console.containsPrefix("Erreur chargement agenda:"));
    EXPECT_TRUE(s.cards().isEmpty());
}

} // namespace
