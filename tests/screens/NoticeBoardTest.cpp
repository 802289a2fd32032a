/*
 * Exercises the notice board through its visible widgets and checks the cards, the stored notices
 * and the queued changes. Tests either put notices in the local table before opening the screen,
 * or open the dialog and publish one through its fields. Cards are compared through the texts and
 * badges found inside them, which makes their order and wording part of what is tested.
 */
#include "tests/screens/CardTexts.h"
#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Fields.h"
#include "ui/kit/TextArea.h"
#include "ui/screens/common/FormDialog.h"
#include "ui/screens/organisation/NoticeBoardScreen.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::organisation;
using namespace brevaro::screens::testing;

namespace {

struct NoticeBoardTest : ::testing::Test {
    ScreenRig rig;
    std::unique_ptr<NoticeBoardScreen> screen;

    // Each call replaces the screen held by the fixture, so a reference returned by an earlier
    // call must not be used afterwards. The new screen is built before the old one is destroyed,
    // and it reads whatever the rig holds at that time.
    NoticeBoardScreen& open() {
        screen = std::make_unique<NoticeBoardScreen>(rig.ctx);
        screen->resize(1000, 800);
        screen->show();
        return *screen;
    }
    // Stores a notice as already delivered (is_synced is 1). The title is built from the id, so
    // "a" becomes "Titre a", which lets a test recognise a card by its text.
    void storeNotice(const QString& id, const QString& type, const QString& audience, const QString& date,
                     const QString& createdAt) const {
        rig.local.exec("INSERT INTO offline_annonces (id, titre, contenu, type, audience, date_publication, "
                       "is_synced, created_at) VALUES ($1, $2, 'Texte', $3, $4, $5, 1, $6)",
                       {id, "Titre " + id, type, audience, date, createdAt});
    }
};

TEST_F(NoticeBoardTest, APublishedNoticeIsStoredQueuedAndShownFirst) {
    storeNotice("old", "information", "tous", "2025-09-01", "2025-09-01 08:00:00");
    NoticeBoardScreen& s = open();
    s.newButton()->click();
    s.titleField()->setText(" Réunion ");
    s.typeField()->setValue("urgent");
    s.audienceField()->setValue("parents");
    s.contentField()->setText("Ligne 1\nLigne 2  ");
    s.publishButton()->click();

    // The seeded notice is left out, so the one remaining row must be the notice just published.
    const auto rows = rig.local.rows("SELECT * FROM offline_annonces WHERE id <> 'old'");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["titre"].toString(), "Réunion");
    EXPECT_EQ(rows[0]["contenu"].toString(), "Ligne 1\nLigne 2");
    EXPECT_EQ(rows[0]["date_publication"].toString(), "2025-09-15");
    EXPECT_EQ(rows[0]["is_synced"].toInt(), 0);
    const auto outbox = rig.outbox();
    ASSERT_EQ(outbox.size(), 1);
    EXPECT_EQ(outbox[0]["entity_type"].toString(), "annonce");
    EXPECT_EQ(outbox[0]["action"].toString(), "CREATE_ANNONCE");
    EXPECT_EQ(outbox[0]["entity_id"].toString(), rows[0]["id"].toString());
    const QJsonObject payload = payloadOf(outbox[0]);
    EXPECT_EQ(keysOf(payload), (QStringList{"audience", "contenu", "date_publication", "titre", "type"}));
    EXPECT_EQ(payload["type"].toString(), "urgent");
    EXPECT_EQ(payload["audience"].toString(), "parents");

    EXPECT_EQ(s.banner()->text(), "✅ Annonce « Réunion » publiée.");
    EXPECT_EQ(s.banner()->kind(), kit::Banner::Kind::Success);
    EXPECT_FALSE(s.dialog()->isOpen());
    EXPECT_TRUE(s.titleField()->text().isEmpty());
    EXPECT_TRUE(s.contentField()->text().isEmpty());
    // Two cards: the seeded notice of 2025-09-01 and the new one of 2025-09-15, which comes first
    // because its date is later.
    ASSERT_EQ(s.cards().size(), 2);
    const QStringList texts = textsOf(s.cards().first());
    EXPECT_TRUE(texts.contains("Audience : parents"));
    EXPECT_TRUE(texts.contains("📅 15/09/2025"));
    EXPECT_TRUE(texts.contains("Ligne 1\nLigne 2"));
    // Each entry joins the badge's text and its tone with a slash. The second badge is there
    // because the new row still has is_synced at 0.
    EXPECT_EQ(badgesOf(s.cards().first()),
              (QStringList{"Urgent / Important/red", "⏳ Non synchronisé/amber"}));
    rig.t.timers.advance(5000);
    EXPECT_TRUE(s.banner()->isEmpty());
}

TEST_F(NoticeBoardTest, ABlankTitleOrContentIsRefusedInTheErrorTone) {
    NoticeBoardScreen& s = open();
    s.newButton()->click();
    // The dialog is opened once for both pairs. The second pair depends on the first refusal
    // having left it open, and each pair has one valid field so that the blank one alone causes
    // the refusal.
    for (const auto& [title, content] : {std::pair{"  ", "Texte"}, std::pair{"Titre", " \n "}}) {
        s.titleField()->setText(title);
        s.contentField()->setText(content);
        s.publishButton()->click();
        EXPECT_EQ(s.banner()->text(), "Titre et contenu obligatoires.");
        EXPECT_EQ(s.banner()->kind(), kit::Banner::Kind::Error);
        EXPECT_TRUE(s.dialog()->isOpen());
        EXPECT_EQ(rig.local.count("offline_annonces"), 0);
        EXPECT_EQ(rig.local.count("offline_mutations"), 0);
    }
}

TEST_F(NoticeBoardTest, NewestDateFirstThenNewestWrittenAndBadgesByType) {
    NoticeBoardScreen* s = nullptr;
    {
        // The reference lives in its own block because the next open() destroys this screen.
        NoticeBoardScreen& empty = open();
        EXPECT_TRUE(textsOf(&empty).contains("Aucune note de service ou annonce publiée."));
    }
    // Two of the same second: the one written later comes first.
    storeNotice("a", "pedagogique", "eleves", "2025-09-10", "2025-09-10 09:00:00");
    storeNotice("b", "evenement", "tous", "2025-09-10", "2025-09-10 09:00:00");
    storeNotice("c", "circulaire", "enseignants", "2025-09-12", "2025-09-11 09:00:00");
    storeNotice("d", "information", "tous", "2025-09-10", "2025-09-10 10:00:00");
    // Opened after the inserts so that it reads them. Notice c leads by its date, 2025-09-12. The
    // other three share 2025-09-10: d was written at 10:00, and b and a both at 09:00, where the
    // later insert, b, goes first.
    s = &open();
    QStringList titles;
    QStringList badges;
    for (QWidget* card : s->cards()) {
        // value(0) yields an empty string when a card has no such text, so a missing title shows
        // up as a failed comparison instead of an invalid index.
        titles << textsOf(card).filter("Titre ").value(0);
        badges << badgesOf(card).value(0);
    }
    EXPECT_EQ(titles, (QStringList{"Titre c", "Titre d", "Titre b", "Titre a"}));
    // Follows the card order c, d, b, a. The first entry shows that type "circulaire" gets the
    // same badge as "information".
    EXPECT_EQ(badges, (QStringList{"Information Générale/green", "Information Générale/green",
                                   "Vie de l'École/green", "Pédagogique/green"}));
}

} // namespace
