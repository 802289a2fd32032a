/*
 * Exercises the application frame around the screens: refresh, header, routing by role, history,
 * sign-out, the offline web portal and the menu. A fixture joins a test context, a session, a
 * screen registry and a scripted sync, and builds frames from them; the tests then act through the
 * router or the buttons and read the widgets back. Network state, clock and timers are set by
 * hand, so message delays need no real waiting. The last test replaces the empty menu with the
 * real loader and a real database. Frames point into their fixture and must be destroyed before
 * it.
 */
#include "ui/shell/frame/Frame.h"

#include "host/database/SqliteBridge.h"
#include "tests/support/FrameDoubles.h"
#include "tests/support/ProductScreens.h"
#include "tests/support/QtPrinters.h"
#include "ui/kit/Badge.h"
#include "ui/runtime/French.h"
#include "ui/runtime/testing/TestContext.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/frame/FrameHeader.h"
#include "ui/shell/frame/Sidebar.h"
#include "ui/shell/frame/UnknownPathScreen.h"
#include "ui/shell/portal/PortalScreen.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/store/DbService.h"
#include "ui/sync/CachedView.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>
#include <stdexcept>

using namespace brevaro;
using namespace brevaro::shell;
using brevaro::support::emptyMenu;

namespace {

// Stands for one sync run whose outcome and timing the test decides. It is a QObject because a
// held run waits on its signal; having Q_OBJECT in a .cpp file is why the .moc file is included at
// the end.
class SyncScript : public QObject {
    Q_OBJECT
public:
    // Read when the run finishes, not when it starts, so it can be changed while a run is held.
    sync::SyncResult result = sync::SyncResult::synced();
    bool throws = false;
    // When set, a run stops until release is emitted, which lets a test look at the frame in the
    // middle of a refresh.
    bool gated = false;
    int calls = 0;
signals:
    void release();
};

// QCoro tasks start at once, so an ungated run finishes within the call, and a click on the
// refresh button can be checked on the next line. The script is held by pointer and must outlive a
// suspended run.
QCoro::Task<sync::SyncResult> scriptedSync(SyncScript* script) {
    // Counted before the gate, so a run that is still held is already included.
    ++script->calls;
    if (script->gated)
        co_await qCoro(script, &SyncScript::release);
    if (script->throws)
        throw std::runtime_error("réseau coupé");
    co_return script->result;
}

// A signal awaited by a coroutine resumes it from the event loop.
void release(SyncScript& script) {
    // The first pass of the event loop resumes the coroutine; the second lets whatever that queued
    // run before the test looks.
    emit script.release();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// A screen that counts how often it was built.
struct Built {
    int count = 0;
};

// The factory keeps a raw pointer to the counter, which must outlive the registry's use of it. The
// label is made without a parent, so whoever calls the factory takes ownership.
ScreenFactory counting(Built* built, const QString& name) {
    return [built, name](shell::AppContext&, const Route&) {
        ++built->count;
        auto* w = new QLabel(name);
        w->setObjectName(QStringLiteral("testScreen"));
        return static_cast<QWidget*>(w);
    };
}

// The member order matters: ctx and auth are built from t, so t has to come first. Tests declare
// the fixture before the frame, which makes the frame go first at the end of the test.
struct FrameFixture {
    runtime::testing::TestContext t;
    shell::AppContext ctx = t.context();
    AuthSession auth{t.storage};
    SyncScript sync;
    ScreenRegistry registry;
    Built built;

    FrameFixture() {
        ctx.auth = &auth;
        setUser(QJsonObject{{"prenom", "Awa"},
                            {"nom", "Diop"},
                            {"role", "directeur"},
                            {"etablissement", QJsonObject{{"id", 4}, {"nom", "Lycée Les Palmiers"}}}});
        t.storage.write(keys::authToken, QStringLiteral("tok"));
    }
    // Writes the record as JSON text into storage and tells no one. A frame already open shows the
    // change only at its next redraw.
    void setUser(const QJsonObject& user) {
        t.storage.write(keys::user, QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)));
    }
    // Starts from the product's own services and replaces two: the sync becomes the script and the
    // menu an empty one, so neither depends on a server.
    FrameServices services() {
        FrameServices s = frameServicesFor(ctx);
        s.triggerSync = [this] { return scriptedSync(&sync); };
        s.loadNavigation = emptyMenu;
        return s;
    }
    // The context is read at this point, so the user, network state and screens that a first
    // display should reflect must be set before the call.
    std::unique_ptr<Frame> frame(const QString& address = QStringLiteral("/dossiers"),
                                 const QString& dbError = {}) {
        auto f = std::make_unique<Frame>(ctx, dbError, services(), &registry, address);
        f->resize(1200, 800);
        f->show();
        return f;
    }
    // A test screen named `name` on a route, under the product's rules for it.
    void screen(const QString& pattern, const QString& name) {
        registry.add(brevaro::support::productScreenWith(pattern, counting(&built, name)));
    }
    // Gives an empty string when the current screen is not a label, as with the unknown path
    // screen, so a comparison fails instead of dereferencing null.
    QString screenName(Frame& f) {
        auto* label = qobject_cast<QLabel*>(f.currentScreen());
        return label ? label->text() : QString();
    }
};

TEST(FrameRefresh, MessagesRebuildAndClearAfter3500ms) {
    struct Case {
        sync::SyncResult result;
        const char* message;
    };
    // All four outcomes rebuild the screen, even the failed one. The error detail "HTTP Error 502"
    // is not shown: the user gets the general wording.
    const Case cases[] = {
        {sync::SyncResult::synced(), "Actualisé"},
        {sync::SyncResult::offline(), "Données locales actualisées"},
        {sync::SyncResult::unauthenticated(), "Session absente"},
        {sync::SyncResult::failed(QStringLiteral("HTTP Error 502")), "Échec de synchronisation"},
    };
    // A new fixture for each case brings the build count, refresh version and timers back to zero.
    for (const Case& c : cases) {
        FrameFixture fx;
        fx.screen(QStringLiteral("/dossiers"), QStringLiteral("dossiers"));
        fx.sync.result = c.result;
        // Without the gate the run would be over before click() returned, and the busy state could
        // not be seen.
        fx.sync.gated = true;
        auto frame = fx.frame();
        QPushButton* button = frame->header()->refreshButton();
        // Kept only to compare addresses later; the widget behind it may be gone by then.
        QWidget* before = frame->currentScreen();
        ASSERT_EQ(fx.built.count, 1);

        button->click();
        EXPECT_TRUE(frame->isRefreshing());
        // Qt ignores click() on a disabled button, which is what keeps the second click below from
        // starting another run.
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(button->text(), QStringLiteral("Synchronisation..."));
        button->click(); // one refresh at a time
        EXPECT_EQ(fx.sync.calls, 1);

        release(fx.sync);
        EXPECT_FALSE(frame->isRefreshing());
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(button->text(), QStringLiteral("Actualiser"));
        EXPECT_EQ(frame->refreshVersion(), 1);
        EXPECT_EQ(frame->header()->message(), QString::fromUtf8(c.message));
        // The current screen was thrown away and built again.
        EXPECT_EQ(fx.built.count, 2);
        EXPECT_NE(frame->currentScreen(), before);

        // One millisecond short and then the last one: the message must last for the full 3500 ms
        // and no longer.
        fx.t.timers.advance(3499);
        EXPECT_EQ(frame->refreshMessage(), QString::fromUtf8(c.message));
        fx.t.timers.advance(1);
        EXPECT_TRUE(frame->refreshMessage().isEmpty());
        EXPECT_TRUE(frame->header()->message().isEmpty());
    }
}

// An exception differs from a returned failure: SyncResult::failed still rebuilds and shows a
// message, while a throw only ends the busy state and leaves the screen as it was.
TEST(FrameRefresh, ATriggerThatThrowsLeavesNoMessageAndNoRebuild) {
    FrameFixture fx;
    fx.screen(QStringLiteral("/dossiers"), QStringLiteral("dossiers"));
    fx.sync.throws = true;
    auto frame = fx.frame();
    frame->header()->refreshButton()->click();
    EXPECT_FALSE(frame->isRefreshing());
    EXPECT_TRUE(frame->header()->refreshButton()->isEnabled());
    EXPECT_EQ(frame->refreshVersion(), 0);
    EXPECT_TRUE(frame->refreshMessage().isEmpty());
    EXPECT_EQ(fx.built.count, 1);
}

// The first message is set at 0 and due at 3500, the second at 2000 and due at 5500. The clock
// stops at 2000 + 1600 = 3600, where the second message must still stand, and then at 5500, where
// it must be gone.
TEST(FrameRefresh, ALaterMessageIsNotClearedByAnEarlierTimer) {
    FrameFixture fx;
    auto frame = fx.frame();
    frame->header()->refreshButton()->click();
    fx.t.timers.advance(2000);
    // A different outcome gives a different text, so the test can tell which message is on
    // display.
    fx.sync.result = sync::SyncResult::offline();
    frame->header()->refreshButton()->click();
    fx.t.timers.advance(1600); // the first message's timer falls due here
    EXPECT_EQ(frame->refreshMessage(), QStringLiteral("Données locales actualisées"));
    fx.t.timers.advance(1900);
    EXPECT_TRUE(frame->refreshMessage().isEmpty());
}

TEST(FrameRefresh, AnAnswerAfterTheFrameClosedIsDropped) {
    FrameFixture fx;
    fx.sync.gated = true;
    auto frame = fx.frame();
    frame->header()->refreshButton()->click();
    // Destroys the frame while its refresh is still suspended. The release that follows resumes
    // that run, which must then not touch the frame.
    frame.reset(); // signed out while the run was going
    release(fx.sync);
    EXPECT_EQ(fx.t.timers.pendingCount(), 0); // no message timer for a frame that is gone
}

TEST(FrameHeaderTest, GreetingSchoolDateAndConnectivity) {
    FrameFixture fx;
    // Set before the frame exists, so this half checks the state read at construction; the switch
    // further down checks that an open header follows the network.
    fx.t.network.setOnline(false);
    auto frame = fx.frame();
    FrameHeader* header = frame->header();
    EXPECT_EQ(header->greeting(), QStringLiteral("Bienvenue, Awa Diop"));
    // Taken from the test clock and converted to local time before the date is cut off, since near
    // midnight the UTC date can be another day.
    const QString day = runtime::formatLongDay(fx.t.clock.now().toLocalTime().date());
    EXPECT_EQ(header->subtitle(), QStringLiteral("Lycée Les Palmiers — ") + day);
    EXPECT_EQ(header->connectivityBadge()->text(), QStringLiteral("Hors-ligne"));
    EXPECT_EQ(header->connectivityBadge()->toolTip(), QStringLiteral("Connexion Internet indisponible"));
    EXPECT_EQ(header->refreshButton()->toolTip(), QStringLiteral("Actualiser les données locales"));

    // No navigation here: the badge and both tooltips must change on the network signal alone.
    fx.t.network.setOnline(true);
    EXPECT_EQ(header->connectivityBadge()->text(), QStringLiteral("En ligne"));
    EXPECT_EQ(header->connectivityBadge()->toolTip(), QStringLiteral("Connexion Internet active"));
    EXPECT_EQ(header->refreshButton()->toolTip(), QStringLiteral("Synchroniser puis actualiser les données"));

    // The user record is read again at every redraw; no school, no dash.
    fx.setUser(QJsonObject{{"prenom", ""}, {"name", "Admin"}, {"nom", "Sy"}});
    frame->router().navigate(QStringLiteral("/profil"));
    EXPECT_EQ(header->greeting(), QStringLiteral("Bienvenue, Admin Sy"));
    EXPECT_EQ(header->subtitle(), day);

    // Without a record the first name becomes "Utilisateur" and the last name is empty, which
    // leaves the trailing space in the expected text.
    fx.t.storage.remove(keys::user);
    frame->router().navigate(QStringLiteral("/agenda"));
    EXPECT_EQ(header->greeting(), QStringLiteral("Bienvenue, Utilisateur "));
}

TEST(FrameScreens, UnknownPathsAndUnbuiltRoutes) {
    FrameFixture fx;
    fx.t.network.setOnline(false);
    auto frame = fx.frame(QStringLiteral("/nulle-part/ici"));
    auto* unknown = qobject_cast<UnknownPathScreen*>(frame->currentScreen());
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->findChild<QLabel*>(QStringLiteral("unknownPathTitle"))->text(),
              QStringLiteral("Rubrique introuvable"));
    // The accessible name carries the message as plain text, while text() holds markup in which
    // the path is escaped, as the check on "&lt;b&gt;" shows.
    const QString text = unknown->findChild<QLabel*>(QStringLiteral("unknownPathText"))->accessibleName();
    EXPECT_EQ(text,
              QStringLiteral("Aucun écran ne correspond à /nulle-part/ici. Si vous y êtes arrivé depuis le "
                             "menu, signalez-le : c'est un défaut de l'application, pas une manipulation de "
                             "votre part."));
    // The path is shown as text, never interpreted as markup.
    frame->router().navigate(QStringLiteral("/<b>x</b>"));
    EXPECT_TRUE(frame->findChild<QLabel*>(QStringLiteral("unknownPathText"))->text().contains("&lt;b&gt;"));

    // A route of the table without a screen in this build shows the same screen.
    frame->router().navigate(QStringLiteral("/appel"));
    ASSERT_NE(qobject_cast<UnknownPathScreen*>(frame->currentScreen()), nullptr);
    // A QPointer turns null when its object is destroyed, so it can be tested after the screen is
    // gone.
    QPointer<QWidget> left = frame->currentScreen();
    frame->findChild<QPushButton*>(QStringLiteral("unknownPathHome"))->click();
    EXPECT_EQ(frame->router().currentPath(), QStringLiteral("/"));
    // Deletion asked for with deleteLater() waits for the event loop to get back to its caller,
    // which does not happen inside a test body, so these events are sent by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(left.isNull()); // the left screen is destroyed
}

TEST(FrameScreens, RedirectsAndHomesOffline) {
    // The path requested, the path the router ends on and the name of the screen displayed. The
    // last two are separate because "/" keeps its address while its screen depends on the role.
    struct Case {
        QJsonObject user;
        const char* asked;
        const char* landed;
        const char* shown;
    };
    // The third and fourth rows differ only in is_gerant: a "fondateur" is sent from the plages
    // page to the grid, and the flag opens that page. Likewise is_mandataire changes the home of a
    // "gestionnaire" from strategie to pilotage.
    const QList<Case> cases = {
        {QJsonObject{{"role", "secretaire"}}, "/emploi-du-temps/salles", "/emploi-du-temps/grille", "grille"},
        {QJsonObject{{"role", "educateur"}}, "/emploi-du-temps/seance/12", "/emploi-du-temps/grille",
         "grille"},
        {QJsonObject{{"role", "fondateur"}}, "/emploi-du-temps/plages", "/emploi-du-temps/grille", "grille"},
        {QJsonObject{{"role", "fondateur"}, {"is_gerant", true}}, "/emploi-du-temps/plages",
         "/emploi-du-temps/plages", "plages"},
        {QJsonObject{{"role", "directeur"}}, "/emploi-du-temps/salles", "/emploi-du-temps/salles", "salles"},
        // Offline, "/" shows the role's own home.
        {QJsonObject{{"role", "directeur"}}, "/", "/", "suivi"},
        {QJsonObject{{"role", "super_admin"}}, "/", "/", "dossiers"},
        {QJsonObject{{"role", "comptable"}}, "/", "/", "caissiere"},
        {QJsonObject{{"role", "gestionnaire"}, {"is_mandataire", true}}, "/", "/", "pilotage"},
        {QJsonObject{{"role", "gestionnaire"}}, "/", "/", "strategie"},
    };
    for (const Case& c : cases) {
        FrameFixture fx;
        // Has to precede the frame, because the homes expected for "/" are the offline ones.
        fx.t.network.setOnline(false);
        fx.setUser(c.user);
        const QStringList screens{"/emploi-du-temps/grille",
                                  "/emploi-du-temps/salles",
                                  "/emploi-du-temps/plages",
                                  "/emploi-du-temps/seance/:id",
                                  "/suivi-pedagogique",
                                  "/dossiers",
                                  "/caissiere",
                                  "/pilotage",
                                  "/strategie"};
        // Each screen is named after the last path segment, cut at its first dash:
        // "/suivi-pedagogique" gives "suivi" and "/emploi-du-temps/grille" gives "grille".
        for (const QString& p : screens)
            fx.screen(p, p.section(QLatin1Char('/'), -1).section(QLatin1Char('-'), 0, 0));
        // Starting on a neutral page makes every requested path a navigation, so the history
        // should hold "/profil" and the landing path.
        auto frame = fx.frame(QStringLiteral("/profil"));
        frame->router().navigate(QString::fromUtf8(c.asked));
        EXPECT_EQ(frame->router().currentPath(), QString::fromUtf8(c.landed)) << c.asked;
        EXPECT_EQ(fx.screenName(*frame), QString::fromUtf8(c.shown)) << c.asked;
        EXPECT_EQ(frame->router().entries().last(), QString::fromUtf8(c.landed));
        EXPECT_EQ(frame->router().entries().size(), 2); // the redirect replaced the asked entry
    }
}

TEST(FrameScreens, DatabaseBandAndAssistant) {
    FrameFixture fx;
    // A non-empty error text is what brings up the band. The error itself is not displayed; the
    // user reads a general sentence.
    auto frame = fx.frame(QStringLiteral("/profil"), QStringLiteral("disk I/O error"));
    auto* band = frame->findChild<QLabel*>(QStringLiteral("databaseBand"));
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->text(),
              QStringLiteral("Le moteur de base de données local a rencontré un problème. Les outils "
                             "hors-ligne pourraient être inopérants."));
    // The band belongs to the frame and not to a screen, so it must survive a change of page.
    frame->router().navigate(QStringLiteral("/agenda"));
    EXPECT_TRUE(frame->isDatabaseBandShown());
    // A second frame on the same fixture, opened without an error, shows that the band is not
    // there by default.
    EXPECT_FALSE(fx.frame(QStringLiteral("/profil"))->isDatabaseBandShown());

    // The frame only announces the request by a signal; the click has to emit it exactly once.
    QSignalSpy assistant(frame.get(), &Frame::assistantRequested);
    auto* button = frame->findChild<QToolButton*>(QStringLiteral("assistantButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->findChild<QLabel*>(QStringLiteral("assistantBadge"))->text(), QStringLiteral("IA"));
    button->click();
    EXPECT_EQ(assistant.count(), 1);
}

TEST(FrameNavigation, MouseButtonsAndAltArrowsWalkTheHistory) {
    FrameFixture fx;
    auto frame = fx.frame(QStringLiteral("/profil"));
    frame->router().navigate(QStringLiteral("/agenda"));
    // The click goes to the screen inside the frame, which shows that the side buttons work over
    // the content and not only on the frame itself.
    QWidget* inside = frame->currentScreen();
    QTest::mouseClick(inside, Qt::BackButton);
    EXPECT_EQ(frame->router().currentPath(), QStringLiteral("/profil"));
    // Fetched again because going back replaced the screen, so the earlier pointer no longer
    // applies.
    QTest::mouseClick(frame->currentScreen(), Qt::ForwardButton);
    EXPECT_EQ(frame->router().currentPath(), QStringLiteral("/agenda"));

    // The Alt shortcuts are sent to the frame as an active window, hence the wait before the first
    // key.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    QTest::keyClick(frame.get(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(frame->router().currentPath(), QStringLiteral("/profil"));
    QTest::keyClick(frame.get(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(frame->router().currentPath(), QStringLiteral("/agenda"));
}

TEST(FrameSignOut, SignsOutAtOnce) {
    FrameFixture fx;
    auto frame = fx.frame(QStringLiteral("/profil"));
    QSignalSpy out(frame.get(), &Frame::signedOut);
    frame->findChild<QToolButton*>(QStringLiteral("signOut"))->click();
    EXPECT_EQ(out.count(), 1);
    // Only the token goes; it was written by the fixture's constructor, so its absence here is the
    // work of the click.
    EXPECT_FALSE(fx.auth.hasToken());
    EXPECT_TRUE(fx.t.storage.read(keys::user).has_value()); // the user record stays
    EXPECT_TRUE(fx.t.dialogs.shown().isEmpty());            // no confirmation asked
}

TEST(FramePortalPaths, OfflinePortalScreenWithoutWebEngine) {
    FrameFixture fx;
    fx.t.network.setOnline(false);
    // The fixture's user is a "directeur", whose offline home is this screen. It has to be
    // registered for the way back from the portal to have something to show.
    fx.screen(QStringLiteral("/suivi-pedagogique"), QStringLiteral("suivi"));
    auto frame = fx.frame(QStringLiteral("/agence-ia"));
    ASSERT_NE(frame->portal(), nullptr);
    EXPECT_EQ(frame->sidebar(), nullptr); // the frame is not drawn for the portal
    EXPECT_EQ(frame->portal()->state(), PortalScreen::State::Offline);
    // The portal's target is a web path that differs from the local address: "/agence-ia" leads to
    // the community manager page.
    EXPECT_EQ(frame->portal()->target(), QStringLiteral("/marketing/agent/community-manager"));
    EXPECT_FALSE(frame->portal()->hasWebView()); // the web engine is not started offline
    auto* title = frame->portal()->findChild<QLabel*>(QStringLiteral("portalTitle"));
    EXPECT_EQ(title->text(), QStringLiteral("Mode hors ligne"));
    EXPECT_EQ(
        frame->portal()->findChild<QLabel*>(QStringLiteral("portalText"))->text(),
        QStringLiteral("Le portail web complet demande une connexion Internet. Vos outils hors ligne restent "
                       "disponibles et vos saisies seront synchronisées au retour du réseau."));

    // Leaving the portal must bring the ordinary frame back: the portal is gone, the sidebar
    // exists again and "/" shows the role's home.
    frame->portal()->findChild<QPushButton*>(QStringLiteral("portalBackHome"))->click();
    EXPECT_EQ(frame->router().currentPath(), QStringLiteral("/"));
    EXPECT_EQ(frame->portal(), nullptr);
    ASSERT_NE(frame->sidebar(), nullptr);
    EXPECT_EQ(fx.screenName(*frame), QStringLiteral("suivi"));

    // The target comes from the query and is percent-decoded: "%2Ftoday" becomes "/today".
    frame->router().navigate(QStringLiteral("/page-web?path=%2Ftoday"));
    ASSERT_NE(frame->portal(), nullptr);
    EXPECT_EQ(frame->portal()->target(), QStringLiteral("/today"));
    // Without a path in the query there is no target at all, which is kept distinct from an empty
    // one.
    frame->router().navigate(QStringLiteral("/page-web"));
    EXPECT_FALSE(frame->portal()->target().has_value());
    frame->router().navigate(QStringLiteral("/portefeuille"));
    EXPECT_EQ(frame->portal()->target(), QStringLiteral("/marketing/organizations"));
}

TEST(FrameScreens, RegistryTakesOnlyRowsOfTheTableAndKeepsScreensAlreadyThere) {
    ScreenRegistry registry;
    Built built;
    // add() reports a refusal by returning false. Refused here are two patterns that are not rows
    // of the route table and, after them, an entry with neither a pattern nor a home kind.
    EXPECT_FALSE(registry.add(
        {.pattern = QStringLiteral("pas-une-route"), .factory = counting(&built, QStringLiteral("x"))}));
    EXPECT_FALSE(registry.add(
        {.pattern = QStringLiteral("/appel//x"), .factory = counting(&built, QStringLiteral("x"))}));
    EXPECT_FALSE(registry.add({.title = QStringLiteral("ni route ni accueil")}));
    // Added before the product's screens on purpose: registering those must leave this entry in
    // place, which the label "mine" confirms at the end.
    EXPECT_TRUE(registry.add(
        {.pattern = QStringLiteral("/profil"), .factory = counting(&built, QStringLiteral("mine"))}));
    app::registerProductScreens(registry);
    EXPECT_NE(registry.find(QStringLiteral("/dossiers")), nullptr);
    EXPECT_NE(registry.homeScreen(HomeKind::Dossiers), nullptr);
    // A second screen for a home kind already served is refused too.
    EXPECT_FALSE(
        registry.add({.home = HomeKind::Dossiers, .factory = counting(&built, QStringLiteral("x"))}));
    runtime::testing::TestContext t;
    shell::AppContext ctx = t.context();
    // The factory returns a widget without a parent, so the test owns it and has to delete it.
    std::unique_ptr<QWidget> screen(registry.find(QStringLiteral("/profil"))->factory(ctx, Route{}));
    EXPECT_EQ(qobject_cast<QLabel*>(screen.get())->text(), QStringLiteral("mine"));
}

// The menu through the real cached view and database: offline, the snapshot
// kept on this machine is drawn.
TEST(FrameMenu, OfflineMenuComesFromTheSnapshot) {
    // Each object below relies on ones declared above it, so the order also settles the teardown:
    // the frame goes first and the temporary directory last, once the database is no longer in
    // use.
    QTemporaryDir dir;
    host::SqliteBridge bridge(dir.path(), {{store::DbService::address, {store::initialMigration()}}});
    store::DbService db(&bridge);
    db.init();

    FrameFixture fx;
    fx.ctx.db = &db;
    fx.t.network.setOnline(false);
    // School 5 is the key that links this user to the snapshot saved below.
    fx.setUser(QJsonObject{{"prenom", "Awa"}, {"role", "secretaire"}, {"etablissement_id", 5}});
    // The application's own views, the context's.
    sync::CachedViews views(&db, nullptr, &fx.t.storage, &fx.t.clock);
    fx.ctx.views = &views;
    views.navigation.save(5,
                          QJsonDocument::fromJson(R"({"etablissement": {"nom": "Collège Kora"}, "sections": [
        {"section": "Vie scolaire", "items": [{"key": "appel", "label": "Appel du jour", "native_path": "/appel"}]}]})")
                              .object());

    // Taken after the database and the views are in the context. The fixture's own services()
    // would put the empty menu in place of this loader.
    FrameServices services = frameServicesFor(fx.ctx); // the real navigation loader
    // The address lies below the entry's native path "/appel", so the check on isActive() covers a
    // child page lighting up its parent's menu entry.
    Frame frame(fx.ctx, {}, services, &fx.registry, QStringLiteral("/appel/feuille"));
    frame.show();
    // The real loader answers asynchronously, so the menu's entries are looked up only once
    // loading has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.sidebar()->isLoading(); }, 5000));
    QWidget* menu = frame.sidebar()->findChild<QScrollArea*>(QStringLiteral("menuArea"))->widget();
    // Stays null when no entry has that label, which the assertion below catches before the
    // pointer is used.
    MenuEntry* appel = nullptr;
    for (MenuEntry* e : menu->findChildren<MenuEntry*>())
        if (e->text() == QLatin1String("Appel du jour"))
            appel = e;
    ASSERT_NE(appel, nullptr);
    EXPECT_TRUE(appel->isActive());
    EXPECT_EQ(frame.sidebar()->findChild<QLabel*>(QStringLiteral("schoolName"))->text(),
              QStringLiteral("Collège Kora"));

    // Another school has no snapshot: the offline panel.
    fx.setUser(QJsonObject{{"role", "secretaire"}, {"etablissement_id", 6}});
    // Changing the stored user does not redraw the menu by itself, so the reload is asked for
    // explicitly.
    frame.sidebar()->reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.sidebar()->isLoading(); }, 5000));
    auto* panel = frame.sidebar()->findChild<QLabel*>(QStringLiteral("menuPanelText"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->text(),
              QStringLiteral("Connectez-vous une fois en ligne pour charger l’Accueil. Reconnectez-vous "
                             "une fois en ligne pour le télécharger."));
}

} // namespace

#include "FrameTest.moc"
