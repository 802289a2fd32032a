// The student records "/dossiers" and the 360 view of a pupil, on a real
// offline.db, with the server scripted on loopback.
#include "tests/screens/ProductFrame.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Colors.h"
#include "ui/kit/NameListDelegate.h"
#include "ui/kit/RecordsView.h"
#include "ui/screens/finance/CashDeskScreen.h"
#include "ui/screens/finance/DuplicatesScreen.h"
#include "ui/screens/students/Context360Card.h"
#include "ui/screens/students/StudentRecordsScreen.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace brevaro;
using brevaro::screens::students::Context360Card;
using brevaro::screens::students::StudentRecordsScreen;
using brevaro::screens::testing::ScreenRig;
using brevaro::sync::testing::ScriptedServer;
using Kind = brevaro::runtime::testing::ScriptedDialogs::Kind;

namespace {

// Used both ways: the scripted handler cuts it off to find the pupil, and viewRequests() counts
// the paths that start with it.
const QByteArray kViewPrefix = "/api/v1/graph/context-360/student/";

// Five pupils of two classes, one without a class; the scripted server
// answers each pupil's 360 view from `views` (by the path's last segment,
// still encoded) and refuses every push.
struct RecordsRig {
    ScreenRig rig;
    QHash<QByteArray, ScriptedServer::Reply> views;
    std::unique_ptr<StudentRecordsScreen> screen;

    // The tests below all take the default, offline. The 360 view is still requested from the
    // scripted server in that state, and several tests count on it.
    explicit RecordsRig(bool online = false)
        : rig(online) {
        rig.addClass("c1", "6e A");
        rig.addClass("c2", "5e B");
        // The slash, the space and the accent in this id are there to test its encoding in a path.
        rig.addStudent("s/1 é", "Awa", "KONÉ", "c1");
        rig.addStudent("s2", "Zoé", "N'GUESSAN", "c2");
        rig.addStudent("s3", "Moussa", "Ba", "c1");
        rig.addStudent("s4", "Ama Rose", "Diallo", "c2");
        // addStudent() is given a class, so plain SQL is used for the pupil who has none.
        rig.local.exec("INSERT INTO students (id, first_name, last_name) VALUES ('s5', 'Ali', 'Traoré')");
        rig.server.setHandler([this](const ScriptedServer::Request& r) {
            // `views` is read when a request arrives, so a test can set an answer after building
            // the rig, as long as it does so before choosing the pupil. A pupil without an entry
            // gets an empty list of neighbours.
            if (r.path.startsWith(kViewPrefix))
                return views.value(r.path.mid(kViewPrefix.size()),
                                   ScriptedServer::Reply::json(200, R"({"neighbors": []})"));
            return ScriptedServer::Reply::json(503, R"({"message":"indisponible"})");
        });
    }
    // The order matters: the screen goes first, then settle() runs while `views` still exists. The
    // handler reads `views`, and as a later member it is destroyed before the rig that owns the
    // server.
    ~RecordsRig() {
        screen.reset();
        rig.settle();
    }

    StudentRecordsScreen& open() {
        // On a second call the new screen is built before the assignment destroys the old one.
        // References returned by an earlier open() are dead from then on.
        screen = std::make_unique<StudentRecordsScreen>(rig.ctx);
        // choose() clicks at real pixel positions, so the screen needs a size and has to be shown
        // for its lines to be laid out.
        screen->resize(1200, 800);
        screen->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 5000));
        return *screen;
    }

    // Clicks the pupil's line in the list and waits for their 360 view.
    void choose(const QString& name) {
        kit::RecordsView* list = screen->list();
        // The position among the shown names serves as the row in the list. A name that is
        // filtered out or unknown gives -1 and stops at the check below.
        const int row = int(screen->shownNames().indexOf(name));
        // A failed ASSERT leaves only this function, not the test that called it.
        ASSERT_GE(row, 0) << name.toStdString();
        const QRect line = list->visualRect(list->model()->index(row, StudentRecordsScreen::Name));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, line.center());
        // Checked without a wait: the selection follows the click at once, and only the 360 view
        // comes later.
        ASSERT_EQ(screen->selected()->name(), name);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->context360()->isLoading(); }, 5000));
        // The view's new widgets are shown and laid out on the next turn of the loop.
        QTest::qWait(20);
    }

    int viewRequests() const {
        int n = 0;
        for (const ScriptedServer::Request& r : rig.server.requests())
            n += r.path.startsWith(kViewPrefix) ? 1 : 0;
        return n;
    }
};

// Not finding exactly one row is recorded as a failure, and the caller still gets an object, empty
// if there was no row, so its own checks fail instead of crashing.
QJsonObject onlyRow(const ScreenRig& rig, const QString& sql) {
    const QList<QJsonObject> rows = rig.local.rows(sql);
    EXPECT_EQ(rows.size(), 1) << sql.toStdString();
    return rows.value(0);
}

TEST(StudentRecords, TheSearchKeepsPupilsWhoseFirstOrLastNameHoldsTheText) {
    RecordsRig r;
    StudentRecordsScreen& screen = r.open();
    // Sorted by last name, although the rig inserts them in another order; each entry is the last
    // name, then the first name.
    const QStringList all{"Ba Moussa", "Diallo Ama Rose", "KONÉ Awa", "N'GUESSAN Zoé", "Traoré Ali"};
    EXPECT_EQ(screen.shownNames(), all);
    // Case is ignored, for accented letters too: "É" finds KONÉ, Zoé and Traoré. A single space
    // keeps only Ama Rose, whose first name contains one; the space between last and first name
    // does not count.
    const struct {
        const char* typed;
        QStringList kept;
    } cases[] = {
        {"ko", {"KONÉ Awa"}},
        {"KO", {"KONÉ Awa"}},
        {"zO", {"N'GUESSAN Zoé"}},
        {"É", {"KONÉ Awa", "N'GUESSAN Zoé", "Traoré Ali"}},
        {" ", {"Diallo Ama Rose"}},
        {"ba mou", {}}, // each name on its own, never the two joined
        {"", all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // keyClicks() adds to what the field holds, so it is emptied first. For the last case no
        // key is sent and clearing alone brings the full list back.
        screen.searchField()->clear();
        QTest::keyClicks(screen.searchField(), QString::fromUtf8(c.typed));
        EXPECT_EQ(screen.shownNames(), c.kept);
    }
    EXPECT_EQ(screen.searchField()->placeholderText(), QStringLiteral("Nom ou Prénom..."));
}

TEST(StudentRecords, AnUnreadableStoreLeavesTheListEmptyAndIsLogged) {
    ScreenRig rig;
    // The students are still there; losing the classes table alone is enough to make the load
    // fail.
    rig.local.exec("DROP TABLE classes");
    // Set up before the screen, so that a message written early in the load is caught as well.
    screens::testing::ConsoleCapture console;
    StudentRecordsScreen screen(rig.ctx);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.isLoading(); }, 5000));
    EXPECT_TRUE(console.containsPrefix("Erreur de chargement des étudiants via SQLite"));
    EXPECT_EQ(screen.banner()->text(), screens::common::Screen::kLoadFailedMessage);
    EXPECT_TRUE(screen.shownNames().isEmpty());
    // The screen is not shown in this test, so isVisible() would be false whatever happens;
    // isVisibleTo() asks whether it would appear with its screen.
    EXPECT_TRUE(screen.placeholder()->isVisibleTo(&screen));
}

TEST(StudentRecords, ChoosingAPupilShowsTheirFileAndAsksForTheirViewByTheirEncodedId) {
    RecordsRig r;
    StudentRecordsScreen& screen = r.open();
    EXPECT_TRUE(screen.placeholder()->isVisible());
    EXPECT_EQ(screen.placeholder()->text(), StudentRecordsScreen::kNoSelection);

    r.choose("KONÉ Awa");
    EXPECT_EQ(screen.placeholder(), nullptr); // the file stands in its place
    // The chosen line, and only it, has its green bar.
    const QImage lines = screen.list()->viewport()->grab().toImage();
    // Reads the pixel in the middle of the place where the delegate draws the bar. The picture was
    // taken once, so both rows are judged in the same state.
    const auto barColour = [&](int row) {
        const QRect line = screen.list()->visualRect(screen.list()->model()->index(row, StudentRecordsScreen::Name));
        return QColor(lines.pixel(kit::NameListDelegate::barRect(line).center())).rgb();
    };
    // In the sorted list row 2 is KONÉ Awa, the chosen pupil, and row 1 is Diallo Ama Rose.
    EXPECT_EQ(barColour(2), kit::color::green);
    EXPECT_NE(barColour(1), kit::color::green);
    // The id "s/1 é" must stay one path segment: the slash becomes %2F, the space %20 and the é
    // its two UTF-8 bytes, %C3%A9. A bare slash would split it in two.
    EXPECT_EQ(r.rig.server.requests().last().path, kViewPrefix + "s%2F1%20%C3%A9");
    EXPECT_EQ(screen.context360()->title(), QStringLiteral("🎯 Vue 360° : KONÉ Awa"));
    QStringList texts;
    for (const QLabel* l : screen.findChildren<QLabel*>())
        if (l->isVisible())
            texts << l->text();
    for (const char* expected : {"KONÉ Awa", "6e A", "Informations", "Téléphone Parent:", "Statut:", "Inscrit",
                                 "Classe: 6e A", "Actions Administratives",
                                 "Ces actions sont autorisées hors-ligne et seront synchronisées au retour du réseau."})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    // The default answer has no parent among the neighbours, so there is no number to show.
    EXPECT_TRUE(screen.phoneLabel()->text().isEmpty());

    // With the keyboard: the next line is the next pupil's file.
    screen.list()->setFocus();
    QTest::keyClick(screen.list(), Qt::Key_Down);
    ASSERT_TRUE(screen.selected().has_value());
    EXPECT_EQ(screen.selected()->name(), QStringLiteral("N'GUESSAN Zoé"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.context360()->isLoading(); }, 5000));
    EXPECT_EQ(r.rig.server.requests().last().path, kViewPrefix + "s2");

    // Another pupil, with no class: their own view, asked again.
    r.choose("Traoré Ali");
    // One request for each pupil chosen so far, two by click and one by key, and none repeated.
    EXPECT_EQ(r.viewRequests(), 3);
    EXPECT_EQ(r.rig.server.requests().last().path, kViewPrefix + "s5");
    // Emptied first, or the class of the first pupil would still be among the texts and the check
    // for its absence would fail.
    texts.clear();
    for (const QLabel* l : screen.findChildren<QLabel*>())
        if (l->isVisible())
            texts << l->text();
    // The label keeps its words and its trailing space when the pupil has no class.
    EXPECT_TRUE(texts.contains(QStringLiteral("Classe: ")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Classe: 6e A")));
    EXPECT_EQ(screen.context360()->title(), QStringLiteral("🎯 Vue 360° : Traoré Ali"));
}

TEST(Context360, TheAnswerIsDrawnAsPlainTextTwoToARow) {
    using Reply = ScriptedServer::Reply;
    // Tiles are written as icon, type, label and, if there is one, the phone, joined by bars. The
    // first answer has both "neighbors" and "nodes", and only the former is drawn; "nodes" serves
    // when it stands alone. An unknown type such as "bus" gets the link icon, and a phone sent as
    // the number 225 is shown as text.
    const struct {
        const char* why;
        Reply reply;
        QStringList tiles;
        QString failure;
        QString phone;
    } cases[] = {
        {"neighbours",
         Reply::json(200, R"({"neighbors": [
             {"id": "p", "type": "parent", "label": "Parent de Moussa", "metadata": {"phone": "0707070707"}},
             {"id": "c", "type": "class", "label": "6e A", "metadata": {}},
             {"id": "t", "type": "teacher", "label": "<b>M. Bamba</b>"},
             {"id": "r", "type": "receipt", "label": "Reçu n°12"},
             {"id": "b", "type": "bus", "label": "Ligne 2", "metadata": {"phone": 225}}],
             "nodes": [{"type": "class", "label": "ignoré"}]})"),
         {"👨👩👦|parent|Parent de Moussa|📞 0707070707", "🏫|class|6e A", "👨🏫|teacher|<b>M. Bamba</b>",
          "💰|receipt|Reçu n°12", "🔗|bus|Ligne 2|📞 225"},
         {},
         "0707070707"},
        {"nodes", Reply::json(200, R"({"nodes": [{"type": "class", "label": "6e A"}]})"), {"🏫|class|6e A"}, {}, {}},
        {"refusal", Reply::json(404, R"({"message": "Élève introuvable."})"), {}, "Élève introuvable.", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh rig for each case, so that no answer or tile is carried over from the one
        // before.
        RecordsRig r;
        r.views.insert("s3", c.reply);
        StudentRecordsScreen& screen = r.open();
        r.choose("Ba Moussa");
        const Context360Card* card = screen.context360();
        EXPECT_EQ(card->tileTexts(), c.tiles);
        EXPECT_EQ(card->failureText(), c.failure);
        // A refusal leaves no tiles either, yet it must not be presented as a pupil without
        // relations.
        EXPECT_FALSE(card->isNoRelationShown());
        EXPECT_EQ(card->pillText(), c.failure.isEmpty() ? QStringLiteral("Ba Moussa") : QString());
        // Only the parent's phone goes to the file: the bus has one as well, and it stays on its
        // tile.
        EXPECT_EQ(screen.phoneLabel()->text(), c.phone);
        // Holds for all labels of the card, so a name such as "<b>M. Bamba</b>" shows its tags and
        // is not turned into bold text.
        for (const QLabel* l : card->findChildren<QLabel*>())
            EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
        // The layout can only be judged from three tiles on, which leaves the first case.
        if (c.tiles.size() > 2) {
            // Two to a row.
            const QList<QWidget*> tiles = card->findChildren<QWidget*>();
            QList<int> tops;
            // Tiles are recognised by their "sunken" role among all the widgets of the card, and
            // y() gives their place within their parent.
            for (QWidget* w : tiles)
                if (w->property("kitRole") == QStringLiteral("sunken"))
                    tops << w->y();
            // Stops here if the tiles were not all found, since the next lines index the list.
            ASSERT_EQ(tops.size(), c.tiles.size());
            // The first two share a top edge and the third sits lower.
            EXPECT_EQ(tops[0], tops[1]);
            EXPECT_LT(tops[1], tops[2]);
        }
    }
}

TEST(Context360, NoRelationAndAFailedConnectionAreSaid) {
    RecordsRig r;
    // Only N'GUESSAN's request is cut off; Ba has no entry and gets the default empty list.
    r.views.insert("s2", ScriptedServer::Reply::drop());
    StudentRecordsScreen& screen = r.open();
    r.choose("Ba Moussa");
    // The card is asked for again on each call, so the same check works after another pupil is
    // chosen. Hidden labels do not count.
    const auto shown = [&](const QString& text) {
        for (const QLabel* l : screen.context360()->findChildren<QLabel*>())
            if (l->isVisible() && l->text() == text)
                return true;
        return false;
    };
    EXPECT_TRUE(screen.context360()->isNoRelationShown());
    EXPECT_TRUE(shown(QStringLiteral("Aucune relation trouvée.")));
    EXPECT_TRUE(shown(QStringLiteral("Ba Moussa")));
    EXPECT_TRUE(screen.context360()->tileTexts().isEmpty());
    r.choose("N'GUESSAN Zoé");
    // The two states exclude each other: after a lost connection, saying that there is no relation
    // would be untrue.
    EXPECT_FALSE(screen.context360()->isNoRelationShown());
    EXPECT_FALSE(shown(QStringLiteral("Aucune relation trouvée.")));
    EXPECT_FALSE(screen.context360()->failureText().isEmpty());
    EXPECT_TRUE(shown(screen.context360()->failureText()));
}

TEST(Context360, AnAnswerForAPupilNoLongerShownOrAClosedScreenIsDropped) {
    using Reply = ScriptedServer::Reply;
    RecordsRig r;
    Reply slow = Reply::json(200, R"({"neighbors": [{"type": "class", "label": "Réponse tardive"}]})");
    // Late enough for another pupil to be chosen first; the waits of 900 ms below outlast it.
    slow.delayMs = 600;
    r.views.insert("s3", slow);
    r.views.insert("s2", Reply::json(200, R"({"neighbors": [{"type": "class", "label": "5e B"}]})"));
    StudentRecordsScreen& screen = r.open();

    kit::RecordsView* list = screen.list();
    // A direct click and not choose(), which would wait for the very answer that has to be still
    // on its way.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, StudentRecordsScreen::Name)).center());
    EXPECT_TRUE(screen.context360()->isLoading());
    // Chosen while Ba's answer is pending. The quick answer for s2 is drawn first, and the late
    // one must not replace it.
    r.choose("N'GUESSAN Zoé");
    QTest::qWait(900); // the late answer has come by now
    // Both requests did go out, so the late answer was really sent and then ignored, rather than
    // never asked for.
    EXPECT_EQ(r.viewRequests(), 2);
    EXPECT_EQ(screen.context360()->tileTexts(), QStringList{"🏫|class|5e B"});
    EXPECT_EQ(screen.context360()->pillText(), QStringLiteral("N'GUESSAN Zoé"));

    // Left while waiting: the answer finds no screen and is dropped.
    r.open();
    QTest::mouseClick(r.screen->list()->viewport(), Qt::LeftButton, {},
                      r.screen->list()->visualRect(r.screen->list()->model()->index(0, 0)).center());
    // Destroyed while the request is still open. The wait after it gives the answer time to
    // arrive, and getting through it without a crash is the real check.
    r.screen.reset();
    QTest::qWait(900);
    // The third request was made, so there was an answer to drop.
    EXPECT_EQ(r.viewRequests(), 3);
}

TEST(StudentRecords, ThePaymentAreaFollowsTheNetwork) {
    screens::testing::ProductFrame f;
    f.rig.addClass("c1", "6e A");
    f.rig.addStudent("s1", "Awa", "KONÉ", "c1");
    f.rig.t.network.setOnline(true);
    f.open("/dossiers");
    auto* screen = f.screen<StudentRecordsScreen>();
    ASSERT_NE(screen, nullptr);
    // Selecting by id gives the same file as a click, without needing the line's position.
    screen->select("s1");
    EXPECT_TRUE(screen->onlinePaymentButton()->isVisible());
    EXPECT_FALSE(screen->offlineBox()->isVisible());
    EXPECT_EQ(screen->onlinePaymentButton()->accessibleName(), QStringLiteral("Encaisser un paiement — KONÉ Awa"));
    f.rig.t.network.setOnline(false);
    // No wait after the switch: the area has to change while the signal is handled, on a screen
    // that is already open.
    EXPECT_FALSE(screen->onlinePaymentButton()->isVisible());
    EXPECT_TRUE(screen->offlineBox()->isVisible());
    EXPECT_EQ(screen->offlinePaymentButton()->accessibleName(),
              QStringLiteral("Encaisser (Reçu Hors-Ligne) — KONÉ Awa"));
    QStringList texts;
    for (const QLabel* l : screen->offlineBox()->findChildren<QLabel*>())
        if (!l->text().isEmpty())
            texts << l->text();
    // The whole list is compared, so an extra line or another order fails too. Labels without text
    // were left out above.
    EXPECT_EQ(texts, (QStringList{"Mode Hors-Ligne (Carnet de Reçus)",
                                  "Vous utilisez un reçu pré-alloué pour encaisser sans Internet."}));
    // The button for online payment is hidden offline, so the network has to be back before it is
    // clicked.
    f.rig.t.network.setOnline(true);
    screen->onlinePaymentButton()->click();
    f.settle();
    EXPECT_EQ(f.path(), QStringLiteral("/finances"));
    // The cash desk asks for a book while online: its answer comes before the frame goes.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Looked up at each poll; a desk that does not exist yet counts as not ready.
            const auto* desk = f.screen<screens::finance::CashDeskScreen>();
            return desk && !desk->isLoading();
        },
        5000));
}

TEST(StudentRecords, AnOfflinePaymentTakesTheBooksNextNumberOrNothing) {
    const QString recorded = StudentRecordsScreen::receiptMessage(100);
    // Cancelling and leaving the field blank are silent, while an amount that is not a whole
    // number above zero gets an alert. "25 000" is valid with its space: with a book it is
    // recorded, without one it is refused for want of a number.
    const struct {
        const char* why;
        std::optional<QString> reply;
        bool book;
        QString alert; // empty: none
    } cases[] = {
        {"cancelled", std::nullopt, true, {}},
        {"empty", QString(), true, {}},
        {"blank", QStringLiteral("   "), true, {}},
        {"letters", QStringLiteral("abc"), true, StudentRecordsScreen::kInvalidAmount},
        {"zero", QStringLiteral("0"), true, StudentRecordsScreen::kInvalidAmount},
        {"a fraction", QStringLiteral("12,5"), true, StudentRecordsScreen::kInvalidAmount},
        {"negative", QStringLiteral("-5"), true, StudentRecordsScreen::kInvalidAmount},
        {"no book", QStringLiteral("25 000"), false, screens::finance::CashDeskScreen::kBlockedMessage},
        {"grouped", QStringLiteral("25 000"), true, recorded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        RecordsRig r;
        // Starts 50000 in debt, so a recorded payment of 25000 has to leave -25000 and a refused
        // one must leave the balance alone.
        r.rig.setBalance("s3", -50000);
        if (c.book) {
            // A book running from 100 to 110 of which nothing is used yet: the next receipt is
            // number 100.
            r.rig.setMeta("receipt_start", "100");
            r.rig.setMeta("receipt_current", "100");
            r.rig.setMeta("receipt_end", "110");
            r.rig.setMeta("receipt_signature", "sig-100");
        }
        StudentRecordsScreen& screen = r.open();
        r.choose("Ba Moussa");
        r.rig.t.dialogs.queuePrompt(c.reply);
        QTest::mouseClick(screen.offlinePaymentButton(), Qt::LeftButton);
        ASSERT_FALSE(r.rig.t.dialogs.shown().isEmpty());
        // The prompt comes first even without a book; the missing book is only reported once an
        // amount has been given.
        EXPECT_EQ(r.rig.t.dialogs.shown().first().kind, Kind::Prompt);
        EXPECT_EQ(r.rig.t.dialogs.shown().first().message, QStringLiteral("Montant à encaisser (FCFA) :"));
        EXPECT_EQ(r.rig.t.dialogs.alerts(), c.alert.isEmpty() ? QStringList{} : QStringList{c.alert});

        // The expected alert decides the rest: only the case that announces receipt 100 may change
        // the store.
        const bool written = c.alert == recorded;
        EXPECT_EQ(r.rig.local.count("offline_payments"), written ? 1 : 0);
        EXPECT_EQ(r.rig.outbox().size(), written ? 1 : 0);
        // A recorded payment moves the book on to 101. A refusal leaves it at 100, so no number is
        // lost, and without a book the value stays empty.
        EXPECT_EQ(r.rig.meta("receipt_current"), c.book ? (written ? "101" : "100") : QString());
        EXPECT_DOUBLE_EQ(r.rig.local.scalar("SELECT balance FROM student_balances WHERE student_id = 's3'").toDouble(),
                         written ? -25000 : -50000);
        if (!written)
            continue;
        // The amount is stored without its space, the method is cash in capitals, and the row
        // stays PENDING until a sync.
        const QJsonObject payment = onlyRow(r.rig, "SELECT * FROM offline_payments");
        EXPECT_EQ(payment.value("receipt_number").toInteger(), 100);
        EXPECT_EQ(payment.value("student_id").toString(), QStringLiteral("s3"));
        EXPECT_DOUBLE_EQ(payment.value("amount").toDouble(), 25000);
        EXPECT_EQ(payment.value("method").toString(), QStringLiteral("ESPECES"));
        EXPECT_EQ(payment.value("status").toString(), QStringLiteral("PENDING"));
        // The same payment also waits in the outbox as one change, with the pupil in entity_id and
        // not in the payload.
        const QJsonObject change = r.rig.outbox().first();
        EXPECT_EQ(change.value("entity_type").toString(), QStringLiteral("finance"));
        EXPECT_EQ(change.value("action").toString(), QStringLiteral("OFFLINE_PAYMENT"));
        EXPECT_EQ(change.value("entity_id").toString(), QStringLiteral("s3"));
        // The receipt number travels as the string "100", although it is stored as a number in the
        // payments table.
        EXPECT_EQ(screens::testing::payloadOf(change),
                  (QJsonObject{{"amount", 25000}, {"receipt_number", "100"}}));

        // The receipt is the cash desk's like any other, and its duplicate can be printed.
        screens::finance::DuplicatesScreen duplicates(r.rig.ctx);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !duplicates.isLoading(); }, 5000));
        ASSERT_EQ(duplicates.receipts().size(), 1);
        EXPECT_EQ(duplicates.receipts().first().number, QStringLiteral("100"));
        EXPECT_EQ(duplicates.receipts().first().studentName(), QStringLiteral("Ba Moussa"));
    }
}

TEST(StudentRecords, TheEmergencyContactIsDraftedOnlyWhenItIsAPhoneNumber) {
    RecordsRig r;
    // A known number from the server, so that the prompt's default and the later replacement can
    // both be recognised.
    r.views.insert("s3", ScriptedServer::Reply::json(
                             200, R"({"neighbors": [{"type": "parent", "label": "P", "metadata": {"phone": "0102030405"}}]})"));
    StudentRecordsScreen& screen = r.open();
    r.choose("Ba Moussa");
    ASSERT_EQ(screen.phoneLabel()->text(), QStringLiteral("0102030405"));
    // Spaces are not counted as digits: "123 45 67" has seven, which is too few, and sixteen is
    // too many. Letters are refused even among enough digits. A blank reply is treated like
    // cancelling, without an alert.
    const struct {
        const char* why;
        std::optional<QString> reply;
        QString alert;
    } refused[] = {
        {"cancelled", std::nullopt, {}},
        {"blank", QStringLiteral("  "), {}},
        {"seven digits", QStringLiteral("123 45 67"), StudentRecordsScreen::kInvalidPhone},
        {"sixteen digits", QStringLiteral("1234567890123456"), StudentRecordsScreen::kInvalidPhone},
        {"letters", QStringLiteral("07 07 ab 07 07"), StudentRecordsScreen::kInvalidPhone},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.why);
        // The screen and rig are shared by these cases, so the dialogs of the previous one are
        // removed before counting.
        r.rig.t.dialogs.clear();
        r.rig.t.dialogs.queuePrompt(c.reply);
        screen.contactButton()->click();
        // One dialog is the prompt alone; two means that an alert followed it.
        ASSERT_EQ(r.rig.t.dialogs.shown().size(), c.alert.isEmpty() ? 1 : 2);
        EXPECT_EQ(r.rig.t.dialogs.shown().first().message, StudentRecordsScreen::kPhonePrompt);
        // Still the server's number in each round: a refused entry must not become the next
        // default.
        EXPECT_EQ(r.rig.t.dialogs.shown().first().defaultValue, QStringLiteral("0102030405"));
        EXPECT_EQ(r.rig.t.dialogs.alerts(), c.alert.isEmpty() ? QStringList{} : QStringList{c.alert});
        EXPECT_TRUE(r.rig.outbox().isEmpty());
    }

    r.rig.t.dialogs.clear();
    // Thirteen digits with a plus sign, a dot, a dash and spaces. The outer spaces are trimmed and
    // the rest is kept as typed, in the payload and on the label.
    r.rig.t.dialogs.queuePrompt(QStringLiteral(" +225 07.08-09 10 11 "));
    screen.contactButton()->click();
    EXPECT_EQ(r.rig.t.dialogs.alerts(), QStringList{"Brouillon enregistré hors-ligne ! (Vérifiez la console)"});
    ASSERT_EQ(r.rig.outbox().size(), 1);
    const QJsonObject change = r.rig.outbox().first();
    EXPECT_EQ(change.value("entity_type").toString(), QStringLiteral("student"));
    EXPECT_EQ(change.value("action").toString(), QStringLiteral("UPDATE_CONTACT"));
    EXPECT_EQ(change.value("entity_id").toString(), QStringLiteral("s3"));
    EXPECT_EQ(screens::testing::payloadOf(change), (QJsonObject{{"new_phone", "+225 07.08-09 10 11"}}));
    // The label changes at once, with no new answer from the server.
    EXPECT_EQ(screen.phoneLabel()->text(), QStringLiteral("+225 07.08-09 10 11"));

    // Back on the file later: the queued draft is the newest number, over the server's.
    StudentRecordsScreen& again = r.open();
    r.choose("Ba Moussa");
    EXPECT_EQ(again.phoneLabel()->text(), QStringLiteral("+225 07.08-09 10 11"));
}

} // namespace
