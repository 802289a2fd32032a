/*
 * Drives the real side bar with scripted menu answers and reads back the widgets it builds.
 * SidebarFixture supplies the services: loads go to scriptedLoad(), which answers from NavScript,
 * and the user record comes from a member that a test can change. Creating a Sidebar starts the
 * first load, so the script, the user and the network state must be set before it. An ungated load
 * finishes within the call, which is why most tests can read the menu at once; gated loads wait
 * for release().
 */
#include "ui/shell/frame/Sidebar.h"

#include "tests/support/QtPrinters.h"
#include "ui/runtime/testing/FakeNetworkFlag.h"
#include "ui/shell/frame/FrameServices.h"
#include "ui/shell/frame/Menu.h"
#include "ui/shell/frame/MenuButtons.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

using namespace brevaro;
using namespace brevaro::shell;

namespace {

// Answers the side bar's loads from a script; a gated load waits for release().
class NavScript : public QObject {
    Q_OBJECT
public:
    // Payload first, error text second. It stays in place after a load, so reloads get the same
    // answer until a test sets another.
    NavigationLoad next;
    bool gated = false;
    int calls = 0;
    // One value per load, in order, so a test can check which network state each load was told.
    QList<bool> onlineArgs;
signals:
    // Signals need Q_OBJECT, and a class using it inside a .cpp file needs the .moc include at the
    // end of that file.
    void release();
};

// A free function taking the script as a parameter: parameters are kept in the coroutine's own
// frame, so nothing depends on a lambda's captures while the load is suspended.
QCoro::Task<NavigationLoad> scriptedLoad(NavScript* script, bool online) {
    ++script->calls;
    script->onlineArgs.append(online);
    // Copied before the wait, so a pending load keeps the answer it started with even if the test
    // changes the script meanwhile.
    const NavigationLoad answer = script->next;
    // Without the gate there is no suspension at all, and the task is finished when the call
    // returns.
    if (script->gated)
        co_await qCoro(script, &NavScript::release);
    co_return answer;
}

// A signal awaited by a coroutine resumes it from the event loop.
void release(NavScript& script) {
    emit script.release();
    // Emitting is not enough to finish the load; the events have to run here so that callers can
    // check the side bar right after this call.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Gives an object even for broken text, then an empty one. A test that needs "no payload" must
// pass a default QJsonValue instead.
QJsonValue json(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Holds the three section forms: a direct link, groups with items, and items alone. It draws eight
// lines: one for Accueil, which gets no title, four for Scolarité (title, group label, two items)
// and three for Portail. Several tests below rely on that count.
const char* const fullView = R"({
  "etablissement": {"nom": "Lycée Les Palmiers"},
  "annee_scolaire": "2025-2026",
  "sections": [
    {"section": "Accueil", "direct": {"key": "home", "label": "Tableau de bord", "native_path": "/"}},
    {"section": "Scolarité",
     "groups": [{"label": "Élèves", "items": [{"key": "dossiers", "label": "Dossiers", "native_path": "/dossiers",
                                                "icon": "M4 4h16v16H4z"}]}],
     "items": [{"key": "appel", "label": "Appel", "native_path": "/appel"}]},
    {"section": "Portail",
     "items": [{"key": "web", "label": "Marketing", "native_path": null, "web_path": "/marketing"},
               {"key": "dead", "label": "Sans adresse", "native_path": ""}]}
  ]})";

// The services capture this fixture by address, so it must outlive the side bar; the tests declare
// it first for that reason.
struct SidebarFixture {
    NavScript script;
    runtime::testing::FakeNetworkFlag network{true};
    std::optional<QJsonObject> user = QJsonObject{{"prenom", "Awa"}, {"nom", "Diop"}, {"role", "secretaire"}};
    FrameServices services;

    SidebarFixture() {
        // The lambda only forwards and is not a coroutine itself, so its capture is used before
        // the task can suspend.
        services.loadNavigation = [this](bool online) { return scriptedLoad(&script, online); };
        // Reads the member at each call, so changing the user takes effect the next time the side
        // bar asks.
        services.currentUser = [this] { return user; };
        services.menuLabel = [](const QString& role) { return menuRoleLabel(role); };
    }
};

// Looked up on each call, so the helpers do not rely on the same content widget staying in place
// after a reload.
QWidget* menuContent(Sidebar& bar) {
    return bar.findChild<QScrollArea*>(QStringLiteral("menuArea"))->widget();
}

// The menu area as read from top to bottom.
QStringList menuLines(Sidebar& bar) {
    QStringList out;
    QLayout* layout = menuContent(bar)->layout();
    for (int i = 0; i < layout->count(); ++i) {
        // Spacers and stretches are layout items without a widget and are passed over.
        QWidget* w = layout->itemAt(i)->widget();
        if (!w)
            continue;
        // The menu's own types are tried before the plain QLabel, so they are listed under their
        // own kind. Visibility is not looked at: a row is listed as long as it is in the layout,
        // and a widget of another kind is left out.
        if (auto* t = qobject_cast<SectionTitle*>(w))
            out << QStringLiteral("title:") + t->text();
        else if (auto* e = qobject_cast<MenuEntry*>(w))
            out << QStringLiteral("item:") + e->text();
        else if (auto* l = qobject_cast<QLabel*>(w))
            out << QStringLiteral("text:") + l->text();
        else if (w->objectName() == QLatin1String("menuPanel"))
            out << QStringLiteral("panel:") + w->findChild<QLabel*>(QStringLiteral("menuPanelText"))->text();
    }
    return out;
}

// Searches the menu area only, so footer links are not found here. The first match wins, and null
// means that no entry has this label.
MenuEntry* entry(Sidebar& bar, const QString& label) {
    for (MenuEntry* e : menuContent(bar)->findChildren<MenuEntry*>())
        if (e->text() == label)
            return e;
    return nullptr;
}

TEST(SidebarMenu, DrawsTheThreeSectionFormsAndTheSchoolCard) {
    SidebarFixture f;
    // An empty error text with a payload is the successful answer.
    f.script.next = {json(fullView), {}};
    Sidebar bar(f.services, &f.network);
    bar.show();
    EXPECT_EQ(menuLines(bar),
              (QStringList{"item:Tableau de bord", "title:Scolarité", "text:Élèves", "item:Dossiers",
                           "item:Appel", "title:Portail", "item:Marketing", "item:Sans adresse"}));
    EXPECT_EQ(bar.findChild<QLabel*>(QStringLiteral("schoolName"))->text(),
              QStringLiteral("Lycée Les Palmiers"));
    EXPECT_EQ(bar.findChild<QLabel*>(QStringLiteral("roleBadge"))->text(), QStringLiteral("Secrétariat"));
    // The year is checked through the accessible name, the text given to screen readers.
    EXPECT_EQ(bar.findChild<QLabel*>(QStringLiteral("yearBadge"))->accessibleName(),
              QStringLiteral("2025-2026"));

    // A link opens its route.
    QSignalSpy nav(&bar, &Sidebar::navigateRequested);
    entry(bar, QStringLiteral("Dossiers"))->click();
    // Fatal because the next line reads the first recorded signal, which must exist.
    ASSERT_EQ(nav.count(), 1);
    EXPECT_EQ(nav.at(0).at(0).toString(), QStringLiteral("/dossiers"));
}

TEST(SidebarMenu, SchoolNameFallsBackToTheUserRecordThenTheProductName) {
    SidebarFixture f;
    f.user =
        QJsonObject{{"role", "caissier"}, {"etablissement", QJsonObject{{"id", 3}, {"nom", "École Baobab"}}}};
    // The payload has a section but no school and no year. The section keeps the "unavailable"
    // panel away, so only the missing fields are under test.
    f.script.next = {json(R"({"sections": [{"section": "A", "items": []}]})"), {}};
    Sidebar bar(f.services, &f.network);
    EXPECT_EQ(bar.findChild<QLabel*>(QStringLiteral("schoolName"))->text(), QStringLiteral("École Baobab"));
    EXPECT_EQ(bar.findChild<QLabel*>(QStringLiteral("roleBadge"))->text(), QStringLiteral("Caisse"));
    EXPECT_EQ(bar.findChild<QLabel*>(QStringLiteral("yearBadge")), nullptr);

    f.user = QJsonObject{{"role", "inconnu"}};
    // Refreshes the card without a new load. With neither a school in the menu nor one in the user
    // record, the name falls to its last fallback.
    bar.refreshUser();
    EXPECT_EQ(bar.findChild<QLabel*>(QStringLiteral("schoolName"))->text(), QStringLiteral("Oska Desktop"));
    EXPECT_EQ(bar.findChild<QLabel*>(QStringLiteral("roleBadge")),
              nullptr); // a role without a label has no badge
}

TEST(SidebarMenu, ActiveItemRule) {
    struct Case {
        const char* item;
        const char* current;
        bool active;
    };
    // An item is active on its own path and below it, where "below" starts at a slash: "/appel"
    // covers "/appel/feuille" but not "/appel-creneau". The root is matched exactly, or it would
    // be active everywhere, and an item without a path is not active even on "/".
    const Case cases[] = {
        {"/", "/", true},
        {"/", "/appel", false},
        {"/appel", "/appel", true},
        {"/appel", "/appel/feuille", true},
        {"/appel", "/appel-creneau", false},
        {"/appel-creneau", "/appel", false},
        {"/appel", "/", false},
        {"", "/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isMenuItemActive(QString::fromUtf8(c.item), QString::fromUtf8(c.current)), c.active)
            << c.item << " on " << c.current;

    SidebarFixture f;
    f.script.next = {json(fullView), {}};
    Sidebar bar(f.services, &f.network);
    bar.setCurrentPath(QStringLiteral("/appel/feuille"));
    EXPECT_TRUE(entry(bar, QStringLiteral("Appel"))->isActive());
    EXPECT_FALSE(entry(bar, QStringLiteral("Tableau de bord"))->isActive());
    bar.setCurrentPath(QStringLiteral("/appel-creneau"));
    EXPECT_FALSE(entry(bar, QStringLiteral("Appel"))->isActive());
    bar.setCurrentPath(QStringLiteral("/"));
    EXPECT_TRUE(entry(bar, QStringLiteral("Tableau de bord"))->isActive());

    // Footer links are highlighted on their exact route only.
    auto footer = [&bar](const QString& label) {
        // Searches the whole bar and leaves out what lies inside the menu area, the reverse of
        // entry(). A menu item with the same label therefore cannot be mistaken for a footer link.
        for (MenuEntry* e : bar.findChildren<MenuEntry*>())
            if (e->text() == label && !menuContent(bar)->isAncestorOf(e))
                return e;
        // The cast gives both returns the same type; a bare nullptr would break the lambda's type
        // deduction.
        return static_cast<MenuEntry*>(nullptr);
    };
    bar.setCurrentPath(QStringLiteral("/sync-status"));
    EXPECT_TRUE(footer(QStringLiteral("Diagnostic sync"))->isActive());
    EXPECT_FALSE(footer(QStringLiteral("Paramètres locaux"))->isActive());
    // A menu item would be active one level below its route; the footer link must not be.
    bar.setCurrentPath(QStringLiteral("/parametres/x"));
    EXPECT_FALSE(footer(QStringLiteral("Paramètres locaux"))->isActive());
}

TEST(SidebarMenu, FoldingIsKeptAcrossReloads) {
    SidebarFixture f;
    f.script.next = {json(fullView), {}};
    Sidebar bar(f.services, &f.network);
    bar.show();
    // The first title found is Scolarité, because the direct Accueil section has none. The next
    // check stops the test if that changes.
    auto* title = menuContent(bar)->findChild<SectionTitle*>(QStringLiteral("menuSectionTitle"));
    ASSERT_EQ(title->text(), QStringLiteral("Scolarité"));
    QTest::mouseClick(title, Qt::LeftButton);
    // Lets anything the click has queued run before the menu is read.
    QApplication::processEvents();
    // Five of the eight lines: the title stays so it can be clicked again, while the group label
    // and both items of Scolarité are gone.
    const QStringList folded{"item:Tableau de bord", "title:Scolarité", "title:Portail", "item:Marketing",
                             "item:Sans adresse"};
    EXPECT_EQ(menuLines(bar), folded);
    EXPECT_TRUE(menuContent(bar)->findChild<SectionTitle*>()->isFolded());

    bar.reload(); // "Réessayer"
    EXPECT_EQ(menuLines(bar), folded);
    f.network.setOnline(false); // a change of connectivity reloads too
    f.network.setOnline(true);
    // One load at construction, one from reload() and one for each of the two network changes. The
    // arguments below show the same order.
    EXPECT_EQ(f.script.calls, 4);
    EXPECT_EQ(f.script.onlineArgs, (QList<bool>{true, true, false, true}));
    EXPECT_EQ(menuLines(bar), folded);

    // The title is searched for again, since the one clicked earlier may have been replaced by the
    // reloads.
    QTest::mouseClick(menuContent(bar)->findChild<SectionTitle*>(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(menuLines(bar).size(), 8);
}

// The menu's font comes from the style sheet in pixels; a badge sized from
// its point size (-1 then) fell to the smallest size whatever the label's.
TEST(SidebarMenu, OfflineBadgeIsALittleSmallerThanItsLabelInTheLabelsUnit) {
    // One font is sized in pixels and the other in points; the badge must answer in the unit it
    // was given, 13 pixels giving 10 and 11 points giving 8.5.
    QFont pixels;
    pixels.setPixelSize(13);
    EXPECT_EQ(MenuEntry::badgeFont(pixels).pixelSize(), 10);
    QFont points;
    points.setPointSizeF(11);
    EXPECT_DOUBLE_EQ(MenuEntry::badgeFont(points).pointSizeF(), 8.5);
    EXPECT_EQ(MenuEntry::badgeFont(pixels).weight(), QFont::DemiBold);

    MenuEntry entry(QStringLiteral("Marketing"), QString());
    // Applies the style to the widget first; until then font() may not be the one it is drawn
    // with.
    entry.ensurePolished();
    const QFont label = entry.font();
    const QFont badge = MenuEntry::badgeFont(label);
    // QFontInfo reports the size in pixels whichever unit the font was set in, which makes the two
    // comparable. The badge must be smaller, but by four pixels at most.
    EXPECT_LT(QFontInfo(badge).pixelSize(), QFontInfo(label).pixelSize());
    EXPECT_GE(QFontInfo(badge).pixelSize(), QFontInfo(label).pixelSize() - 4);
}

TEST(SidebarMenu, WebOnlyItemsNeedTheNetwork) {
    SidebarFixture f;
    // Set before the side bar exists, so the first load and the first drawing already happen
    // offline.
    f.network.setOnline(false);
    f.script.next = {json(fullView), {}};
    Sidebar bar(f.services, &f.network);
    bar.show();
    QSignalSpy web(&bar, &Sidebar::webPortalRequested);

    MenuEntry* marketing = entry(bar, QStringLiteral("Marketing"));
    EXPECT_FALSE(marketing->isUsable());
    EXPECT_EQ(marketing->toolTip(), QStringLiteral("Indisponible hors ligne"));
    // A real mouse event is sent, not click(), so the entry's own handling of the press is what
    // has to hold the request back.
    QTest::mouseClick(marketing, Qt::LeftButton);
    EXPECT_EQ(web.count(), 0);

    f.network.setOnline(true); // the menu reloads; the item becomes usable
    // Fetched again because the reload may have replaced the entry; the earlier pointer must not
    // be used after it.
    marketing = entry(bar, QStringLiteral("Marketing"));
    EXPECT_TRUE(marketing->isUsable());
    EXPECT_TRUE(marketing->toolTip().isEmpty());
    QTest::mouseClick(marketing, Qt::LeftButton);
    ASSERT_EQ(web.count(), 1);
    EXPECT_EQ(web.at(0).at(0).toString(), QStringLiteral("/marketing"));

    // Without a web path an item is never usable.
    EXPECT_FALSE(entry(bar, QStringLiteral("Sans adresse"))->isUsable());
}

TEST(SidebarMenu, UnavailablePanelTexts) {
    // Both endings start with a blank because they are appended directly to the sentence before
    // them.
    const QString online = QStringLiteral(" Réessayez, ou reconnectez-vous si le problème persiste.");
    const QString offline = QStringLiteral(" Reconnectez-vous une fois en ligne pour le télécharger.");
    const QString never = QStringLiteral("Le menu n’a pas encore été téléchargé sur ce poste.");
    struct Case {
        bool online;
        QJsonValue payload;
        QString error;
        QString text;
    };
    // A given error text is shown as it is. Without one, a payload whose sections are empty or
    // missing counts as a menu not yet downloaded, and no payload at all gives "Menu
    // indisponible.". The ending depends on the network alone.
    const QList<Case> cases = {
        {true, QJsonValue(), QStringLiteral("Aucun établissement associé à ce compte."),
         QStringLiteral("Aucun établissement associé à ce compte.") + online},
        {false, QJsonValue(), QStringLiteral("Connectez-vous une fois en ligne pour charger l’Accueil."),
         QStringLiteral("Connectez-vous une fois en ligne pour charger l’Accueil.") + offline},
        {true, QJsonValue(), QStringLiteral("Impossible de charger la navigation."),
         QStringLiteral("Impossible de charger la navigation.") + online},
        {true, json(R"({"sections": []})"), QString(), never + online},
        {false, json(R"({"etablissement": {"nom": "X"}})"), QString(), never + offline},
        {true, QJsonValue(), QString(), QStringLiteral("Menu indisponible.") + online},
    };
    for (const Case& c : cases) {
        // A new fixture per case, so the call count starts from zero each time.
        SidebarFixture f;
        f.network.setOnline(c.online);
        f.script.next = {c.payload, c.error};
        Sidebar bar(f.services, &f.network);
        EXPECT_EQ(menuLines(bar), QStringList{QStringLiteral("panel:") + c.text});
        auto* panel = menuContent(bar)->findChild<QWidget*>(QStringLiteral("menuPanel"));
        EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("menuPanelTitle"))->text(),
                  QStringLiteral("Menu indisponible"));
        auto* retry = panel->findChild<QPushButton*>(QStringLiteral("menuRetry"));
        // The leading blank is part of the button's text.
        EXPECT_EQ(retry->text(), QStringLiteral(" Réessayer"));

        // Retrying loads again; a success replaces the panel by the menu.
        f.script.next = {json(fullView), {}};
        retry->click();
        // The first load and the retry. The panel's widgets are not used past the click, since a
        // successful load replaces them.
        EXPECT_EQ(f.script.calls, 2);
        EXPECT_EQ(menuLines(bar).first(), QStringLiteral("item:Tableau de bord"));
    }
}

TEST(SidebarMenu, LoadingTextAndLateAnswers) {
    SidebarFixture f;
    // Has to be set before the side bar is created, or its first load would finish inside the
    // constructor and the loading text could not be seen.
    f.script.gated = true;
    f.script.next = {json(fullView), {}};
    // On the heap so that the test can delete it while a load is still waiting.
    auto* bar = new Sidebar(f.services, &f.network);
    EXPECT_TRUE(bar->isLoading());
    EXPECT_EQ(menuLines(*bar), QStringList{QStringLiteral("text:Chargement du menu…")});
    release(f.script);
    EXPECT_FALSE(bar->isLoading());
    EXPECT_EQ(menuLines(*bar).size(), 8);

    // A reload keeps the shown sections instead of the loading text.
    bar->reload();
    EXPECT_TRUE(bar->isLoading());
    EXPECT_EQ(menuLines(*bar).size(), 8);
    release(f.script);

    // An answer arriving after the side bar closed is dropped.
    bar->reload();
    // The load is suspended at this point. The script belongs to the fixture and lives on, so the
    // answer can still be released to a side bar that no longer exists.
    delete bar;
    release(f.script);
    // Reaching this line is the result: a late answer that touched the deleted side bar could
    // crash before it.
    SUCCEED();
}

TEST(SidebarProfile, InitialsNameAndSignOut) {
    struct Case {
        std::optional<QJsonObject> user;
        const char* initials;
        const char* name;
    };
    // In the second row the name falls back to "name", giving "Admin Sy", but the initials look at
    // prenom only and take U in its place, giving "US". With no nom, the blank between the two
    // parts remains, hence "Utilisateur " with its trailing blank.
    const QList<Case> cases = {
        {QJsonObject{{"prenom", "awa"}, {"nom", "diop"}}, "AD", "awa diop"},
        {QJsonObject{{"name", "Admin"}, {"nom", "Sy"}}, "US", "Admin Sy"},
        {QJsonObject{}, "U", "Utilisateur "},
        {std::nullopt, "U", "Utilisateur "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(profileInitials(c.user), QString::fromUtf8(c.initials));
        EXPECT_EQ(profileDisplayName(c.user), QString::fromUtf8(c.name));
    }

    SidebarFixture f;
    f.script.next = {json(fullView), {}};
    Sidebar bar(f.services, &f.network);
    EXPECT_EQ(bar.findChild<QLabel*>(QStringLiteral("profileInitials"))->text(), QStringLiteral("AD"));
    EXPECT_EQ(bar.findChild<QLabel*>(QStringLiteral("profileName"))->text(), QStringLiteral("Awa Diop"));
    auto* profile = bar.findChild<QPushButton*>(QStringLiteral("profileLink"));
    EXPECT_EQ(profile->toolTip(), QStringLiteral("Mon profil"));
    QSignalSpy nav(&bar, &Sidebar::navigateRequested);
    // The link reports its route through the same signal as the menu entries, so one handler can
    // serve both.
    profile->click();
    EXPECT_EQ(nav.at(0).at(0).toString(), QStringLiteral("/profil"));

    QSignalSpy out(&bar, &Sidebar::signOutRequested);
    auto* signOut = bar.findChild<QToolButton*>(QStringLiteral("signOut"));
    EXPECT_EQ(signOut->toolTip(), QStringLiteral("Déconnexion"));
    signOut->click(); // at once, no confirmation in between
    EXPECT_EQ(out.count(), 1);
}

} // namespace

#include "SidebarTest.moc"
