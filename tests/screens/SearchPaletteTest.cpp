// The search palette over a real window: Ctrl+K from a focused field, the
// pause before the one online request, stale answers and failures against
// the reference server, the offline search over this machine's pupils, and
// what a sign-out leaves behind.

#include "tests/screens/ReferenceSchool.h"
#include "ui/kit/RecordsView.h"
#include "ui/shell/SearchPalette.h"

#include <QLineEdit>
#include <QUrlQuery>

using brevaro::screens::testing::ScreenRig;
using brevaro::shell::SearchPalette;

namespace {

// Keeps the palette's own order, so comparing the list checks the ranking as well as the content.
QStringList titles(const SearchPalette& palette) {
    QStringList out;
    for (const SearchPalette::Result& r : palette.results())
        out << r.title;
    return out;
}

// Finds the field through the object tree because it searches the palette's descendants. The
// result is used without a null check, so the palette must own a QLineEdit by then.
QLineEdit* fieldOf(SearchPalette& palette) {
    return palette.findChild<QLineEdit*>();
}

// Typed at the cursor, as keystrokes would (accented letters included).
void type(SearchPalette& palette, const QString& text) {
    // insert() keeps what is already there and puts the text at the cursor, so consecutive calls
    // build one query: "an" and then "qzx" leave "anqzx". A test that wants a fresh query clears
    // the field first.
    fieldOf(palette)->insert(text);
}

// A window with a text field of its own and the palette over it.
struct PaletteWindow {
    QWidget window;
    // Declared after window because its initialiser uses it as the parent, and the parent deletes
    // it.
    QLineEdit* own = new QLineEdit(&window);
    // Declared last so that it is destroyed first, while the window it was built over still
    // exists.
    std::unique_ptr<SearchPalette> palette;

    explicit PaletteWindow(ScreenRig& rig) {
        window.resize(1000, 700);
        palette = std::make_unique<SearchPalette>(rig.ctx, &window);
        // The window has to be shown for the isVisible() checks: a child of a hidden window never
        // counts as visible.
        window.show();
    }
};

// The reference school with the rig signed in as the secretary.
struct OnlineRig : brevaro::screens::testing::SignedInSchool {
    // The base class is complete before this body runs, so http is ready for use. The reset starts
    // each test without the previous test's requests.
    OnlineRig() { http->post("/__control/reset", QJsonObject{{"requests", true}}); }
    // The queries the palette sent, in order.
    QStringList searches() const {
        QStringList out;
        // The log covers the whole server, so only search paths are kept. The path carries its
        // query string, and decoding it fully turns "%20a%20n" back into " a n", which can be
        // compared with the typed text.
        for (const QJsonValue& v : http->get("/__control/requests").json().value("data").toArray()) {
            const QString path = v.toObject().value("path").toString();
            if (path.startsWith("/api/v1/search"))
                out << QUrlQuery(QUrl(path).query()).queryItemValue("q", QUrl::FullyDecoded);
        }
        return out;
    }
};

bool answered(const SearchPalette& palette) {
    // Runs the event loop for up to 10 seconds, because the answer crosses a real connection that
    // the fake timers do not drive. It returns true at once when no search is pending, so the text
    // must be typed before the call.
    return QTest::qWaitFor([&] { return !palette.isSearching(); }, 10000);
}

} // namespace

TEST(SearchPalette, CtrlKOpensFromAFocusedFieldWithoutEditingItAndEscapeCloses) {
    ScreenRig rig;
    PaletteWindow w(rig);
    w.window.activateWindow();
    // Keyboard focus exists only in an active window; without this wait the hasFocus() check below
    // could fail for reasons outside the palette.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    w.own->setText("Bonjour");
    w.own->setFocus();
    // With the cursor at the start, a Ctrl+K handled by the field as a delete to the end of the
    // line would remove all of "Bonjour". At the end of the text it would remove nothing and the
    // check would prove nothing.
    w.own->setCursorPosition(0);
    QTest::keyClick(w.own, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(w.palette->isOpen());
    EXPECT_EQ(w.own->text(), "Bonjour"); // not "delete to the end of the line"
    EXPECT_TRUE(fieldOf(*w.palette)->hasFocus());
    EXPECT_EQ(fieldOf(*w.palette)->placeholderText(),
              QStringLiteral("Rechercher un élève, un document (Cmd + K)..."));

    QTest::keyClick(fieldOf(*w.palette), Qt::Key_Escape);
    EXPECT_FALSE(w.palette->isOpen());
}

TEST(SearchPalette, OnlineSendsOneRequestForTheLatestTextAfterThePause) {
    OnlineRig o;
    PaletteWindow w(*o.rig);
    w.palette->open();
    // One letter between blanks does not start a search: the status stays empty even after a full
    // second of timer time.
    type(*w.palette, " a ");
    o.rig->t.timers.advance(1000);
    EXPECT_EQ(w.palette->statusText(), QString());

    // Typed after the trailing blank, so the field now holds " a n". The status announces the
    // search at once, before the pause is over and before anything is sent.
    type(*w.palette, "n");
    EXPECT_EQ(w.palette->statusText(), QStringLiteral("Recherche en cours..."));
    // One millisecond short of the pause nothing may have left; the next single millisecond
    // completes it and sends the request.
    o.rig->t.timers.advance(SearchPalette::debounceMs - 1);
    EXPECT_TRUE(o.searches().isEmpty());
    o.rig->t.timers.advance(1);
    ASSERT_TRUE(answered(*w.palette));
    // As typed, blanks included.
    EXPECT_EQ(o.searches(), QStringList{" a n"});
    // Guards the comparison after reopening, which two empty lists would also pass.
    EXPECT_FALSE(w.palette->results().isEmpty());
    EXPECT_LE(w.palette->results().size(), 20);
    EXPECT_EQ(w.palette->statusText(), QString());
    EXPECT_TRUE(w.palette->resultsView()->isVisible());
    EXPECT_FALSE(w.palette->showsOfflineNotice());

    // Kept across closing and opening.
    const QStringList shown = titles(*w.palette);
    w.palette->dismiss();
    w.palette->open();
    EXPECT_EQ(titles(*w.palette), shown);
    EXPECT_EQ(w.palette->text(), " a n");
}

TEST(SearchPalette, AnOlderAnswerArrivingLastIsDropped) {
    OnlineRig o;
    PaletteWindow w(*o.rig);
    w.palette->open();
    // Delays one search by 600 ms. The count of 1 uses the rule up on "an", so "anqzx" is answered
    // first and the older answer comes in after it.
    o.http->post("/__control/fail", QJsonObject{{"path", "/api/v1/search"}, {"count", 1}, {"delay_ms", 600}});
    type(*w.palette, "an");
    o.rig->t.timers.advance(SearchPalette::debounceMs);
    type(*w.palette, "qzx");
    o.rig->t.timers.advance(SearchPalette::debounceMs);
    // The search counts as finished once the latest query has its answer, even though the first
    // one is still on its way.
    ASSERT_TRUE(answered(*w.palette));
    EXPECT_EQ(w.palette->statusText(), QStringLiteral("Aucun résultat trouvé pour \"anqzx\""));
    // Waits in real time and longer than the 600 ms delay, so the late answer has arrived when the
    // same checks are repeated. "an" has matches, so accepting it would fill the list again.
    QTest::qWait(900); // the first answer comes in meanwhile
    EXPECT_EQ(o.searches(), (QStringList{"an", "anqzx"}));
    EXPECT_TRUE(w.palette->results().isEmpty());
    EXPECT_EQ(w.palette->statusText(), QStringLiteral("Aucun résultat trouvé pour \"anqzx\""));
}

TEST(SearchPalette, AFailureClearsTheResultsAndShowsItsMessage) {
    OnlineRig o;
    PaletteWindow w(*o.rig);
    w.palette->open();
    type(*w.palette, "an");
    o.rig->t.timers.advance(SearchPalette::debounceMs);
    ASSERT_TRUE(answered(*w.palette));
    // There must be results on screen first, or the emptiness checked after the failure would mean
    // nothing.
    ASSERT_FALSE(w.palette->results().isEmpty());

    o.http->post("/__control/fail",
                 QJsonObject{{"path", "/api/v1/search"}, {"status", 503}, {"message", "Recherche en maintenance."}});
    // Extends the query to "ana", which triggers a new request and meets the 503. The server's own
    // message becomes the status text.
    type(*w.palette, "a");
    o.rig->t.timers.advance(SearchPalette::debounceMs);
    ASSERT_TRUE(answered(*w.palette));
    EXPECT_TRUE(w.palette->results().isEmpty());
    EXPECT_EQ(w.palette->statusText(), QStringLiteral("Recherche en maintenance."));
    EXPECT_FALSE(w.palette->resultsView()->isVisible());
}

class OfflinePalette : public ::testing::Test {
protected:
    // The names cover an accent, an apostrophe and capitals, and the ids start with different
    // characters so that a search by pupil number can match one pupil only.
    void SetUp() override {
        rig.addClass("c6", "6e A");
        rig.addClass("c5", "5e B");
        rig.addStudent("a1b2c3d4-1111-4111-8111-111111111111", "Zoé", "Koffi", "c6");
        rig.addStudent("b2c3d4e5-2222-4222-8222-222222222222", "Awa", "N'GUESSAN", "c5");
        rig.addStudent("c3d4e5f6-3333-4333-8333-333333333333", "Marc", "Traoré", "c5");
    }
    ScreenRig rig; // offline, signed in
};

TEST_F(OfflinePalette, FindsThePupilsOfThisMachineByEveryWordFoldedAndSendsNothing) {
    PaletteWindow w(rig);
    w.palette->open();
    // Each word has to match the same pupil, in either order of the names: "awa n'guessan" finds
    // one, while "koffi awa" mixes two pupils and finds none. The last three queries hold
    // characters with a meaning in search patterns. They are taken literally, otherwise "%o%"
    // would match Koffi and "a*" would match Awa.
    const struct {
        const char* query;
        QStringList expected;
    } cases[] = {
        {"zoe", {"Koffi Zoé"}},
        {"ZOÉ", {"Koffi Zoé"}},
        {"n'gu", {"N'GUESSAN Awa"}},
        {"awa n'guessan", {"N'GUESSAN Awa"}},
        {"koffi awa", {}},
        {"mat-a1b2", {"Koffi Zoé"}},
        {"tra", {"Traoré Marc"}},
        {"a*", {}},
        {"%o%", {}},
        {"\"zoe\"", {}},
    };
    for (const auto& c : cases) {
        // type() appends, so without this each query would be added to the one before.
        fieldOf(*w.palette)->clear();
        type(*w.palette, QString::fromUtf8(c.query));
        // No timer is advanced and nothing is awaited: offline results are there as soon as the
        // text changes.
        EXPECT_EQ(titles(*w.palette), c.expected) << c.query;
        // The offline notice goes with a list of results and stays away when nothing was found.
        EXPECT_EQ(w.palette->showsOfflineNotice(), !c.expected.isEmpty()) << c.query;
    }
    fieldOf(*w.palette)->clear();
    type(*w.palette, "zoe");
    ASSERT_EQ(w.palette->results().size(), 1);
    EXPECT_EQ(w.palette->results().first().type, "student");
    // The subtitle joins the class name and a pupil number made from the first eight characters of
    // the id in capitals: a1b2c3d4-1111... gives MAT-A1B2C3D4.
    EXPECT_EQ(w.palette->results().first().subtitle, QStringLiteral("6e A · MAT-A1B2C3D4"));
    EXPECT_TRUE(rig.server.requests().isEmpty());
}

TEST_F(OfflinePalette, ListsTheFirstTwentyByName) {
    // Inserted from 30 down to 1, so a list in insertion order would begin with Z30 and fail. The
    // numbers are padded to two digits because Z2 would otherwise sort after Z10.
    for (int i = 30; i >= 1; --i)
        rig.addStudent(QStringLiteral("e%1-0000").arg(i, 2, 10, QChar('0')), "Élève", QStringLiteral("Z%1").arg(i, 2, 10, QChar('0')), "c6");
    PaletteWindow w(rig);
    w.palette->open();
    type(*w.palette, "eleve");
    // All thirty match "eleve", so the limit does the cutting, and it has to cut after sorting:
    // Z01 to Z20 remain.
    ASSERT_EQ(w.palette->results().size(), SearchPalette::offlineLimit);
    EXPECT_EQ(titles(*w.palette).first(), QStringLiteral("Z01 Élève"));
    EXPECT_EQ(titles(*w.palette).last(), QStringLiteral("Z20 Élève"));
}

TEST_F(OfflinePalette, TheSignInScreenListsNoPupilAndASignOutClearsEverything) {
    PaletteWindow w(rig);
    w.palette->open();
    type(*w.palette, "zoe");
    ASSERT_EQ(titles(*w.palette), QStringList{"Koffi Zoé"});

    // Signs out while the palette is open with a result showing, so closing it, emptying the field
    // and dropping the list are all put to the test.
    rig.auth->signOut();
    EXPECT_FALSE(w.palette->isOpen());
    EXPECT_EQ(w.palette->text(), QString());
    EXPECT_TRUE(w.palette->results().isEmpty());

    // Without a session token, as on the sign-in screen.
    w.palette->open();
    type(*w.palette, "zoe");
    // The same query found a pupil before the sign-out. Now it ends in the ordinary message for no
    // results, not in an error.
    EXPECT_TRUE(w.palette->results().isEmpty());
    EXPECT_EQ(w.palette->statusText(), QStringLiteral("Aucun résultat trouvé pour \"zoe\""));
}
