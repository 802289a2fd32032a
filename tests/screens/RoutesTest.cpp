/*
 * Checks which screen an address opens in the product's frame, which roles are let in, and that
 * the registered route table is exactly the expected one. The RoutesTest cases seed a rig, call
 * open() and go(address), then read the outcome from the router's path and history and from
 * screen<T>(), which gives null when no such screen is found. Roles and extra classes are set
 * before open(). ProductRoutes needs no frame: it fills a ScreenRegistry of its own and compares
 * it with literal lists, so a route added, removed or given another access rule must be changed
 * there too.
 */
#include "tests/screens/ScreenFixture.h"
#include "tests/screens/ProductFrame.h"
#include "ui/kit/RecordsView.h"
#include "ui/kit/Fields.h"
#include "ui/kit/PageHeader.h"
#include "ui/screens/finance/CashDeskScreen.h"
#include "ui/screens/finance/DuplicatesScreen.h"
#include "ui/screens/school/RollCallScreens.h"
#include "ui/shell/frame/Frame.h"

#include <QPushButton>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::shell;

namespace {

struct RoutesTest : ::testing::Test, brevaro::screens::testing::ProductFrame {
    void SetUp() override {
        rig.addClass("c1", "6e A");
        // An id with a space, a slash and a non-ASCII letter, so that a class id put into an
        // address without proper encoding does not come back unchanged.
        rig.addClass("c 2/é", "5e B");
        // The only student of c1; the row count of 1 expected from the sheet of that class depends
        // on it.
        rig.addStudent("s1", "Awa", "Diop", "c1");
    }
};

// No role is set here, so the rig's default role must be one that the school staff rule of /appel
// admits.
TEST_F(RoutesTest, TheFourRoutesOpenTheirScreens) {
    open();
    go("/appel");
    EXPECT_NE(screen<screens::school::RollCallChooser>(), nullptr);
    go("/appel/feuille?classe=c1&date=2025-09-01");
    // Fatal, unlike the checks around it, because the next line dereferences the sheet.
    ASSERT_NE(screen<screens::school::RollCallSheet>(), nullptr);
    EXPECT_EQ(screen<screens::school::RollCallSheet>()->date(), QStringLiteral("2025-09-01"));
    go("/finances");
    EXPECT_NE(screen<screens::finance::CashDeskScreen>(), nullptr);
    go("/duplicatas");
    EXPECT_NE(screen<screens::finance::DuplicatesScreen>(), nullptr);
}

// A refused address must leave no trace: the router swaps its entry for the home instead of adding
// the home after it, so going back cannot lead to the refused screen again.
TEST_F(RoutesTest, OutsideTheSchoolStaffBothStepsReplaceTheEntryWithHome) {
    // The empty string stands for a session without a role, which must be refused like a role
    // outside the staff.
    for (const QString role : {"enseignant", "caissiere", "parent", ""}) {
        rig.setRole(role);
        for (const QString address : {"/appel", "/appel/feuille?classe=c1&date=2025-09-15"}) {
            // The frame is opened again for each address, after the role is set, so that each pass
            // starts from the same history with the single entry /dossiers.
            open();
            go(address);
            EXPECT_EQ(frame->router().currentPath(), QStringLiteral("/")) << role.toStdString();
            // Two entries, not three: /dossiers from the opening, then "/" in the place of the
            // refused address.
            EXPECT_EQ(frame->router().entries(), (QStringList{"/dossiers", "/"})) << role.toStdString();
            EXPECT_EQ(screen<screens::school::RollCallSheet>(), nullptr);
            // A refused visit to the sheet must not queue a change for the server either.
            EXPECT_TRUE(rig.outbox().isEmpty());
        }
    }
    // The other side of the rule: these seven roles stay on /appel. The path is compared rather
    // than the screen, since a refusal would show as "/".
    for (const QString role : {"super_admin", "fondateur", "directeur", "directeur_adjoint", "gestionnaire",
                               "secretaire", "educateur"}) {
        rig.setRole(role);
        open();
        go("/appel");
        EXPECT_EQ(frame->router().currentPath(), QStringLiteral("/appel")) << role.toStdString();
    }
}

TEST_F(RoutesTest, SheetWithoutClassGoesBackToTheChoiceAndWithoutDateOpensToday) {
    open();
    for (const QString address : {"/appel/feuille", "/appel/feuille?classe=&date=2025-09-15"}) {
        // Leaves the roll call between passes; otherwise the second address would be tried from
        // the /appel where the first one ended, and a navigation that did nothing would pass.
        go("/dossiers");
        go(address);
        // The full address is compared, query included: the date of the second case is dropped
        // with the empty class, leaving a bare /appel.
        EXPECT_EQ(frame->router().current().address(), QStringLiteral("/appel"));
        EXPECT_EQ(frame->router().entries().last(), QStringLiteral("/appel"));
        // The incomplete address is replaced, not kept below the chooser, so going back does not
        // bounce the user forward again.
        EXPECT_FALSE(frame->router().entries().contains(address));
        EXPECT_NE(screen<screens::school::RollCallChooser>(), nullptr);
    }
    go("/appel/feuille?classe=c1");
    auto* sheet = screen<screens::school::RollCallSheet>();
    ASSERT_NE(sheet, nullptr);
    // Today comes from the rig's clock, which keeps the result independent of the machine's date.
    EXPECT_EQ(sheet->date(), rig.t.clock.today());
    EXPECT_EQ(sheet->table()->rowCount(), 1);
}

TEST_F(RoutesTest, TheTwoStepsLeadToEachOtherWithTheClassIdEncoded) {
    // Added last but expected first in the chooser. It differs from the class picked below, so the
    // final check can tell a fresh chooser from one that kept the earlier choice.
    rig.addClass("c0", "4e C");
    open();
    go("/appel");
    auto* chooser = screen<screens::school::RollCallChooser>();
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(chooser->classPicker()->setValue("c 2/é"));
    chooser->dateField()->setIsoValue("2025-10-01");
    // The navigation is given time by settle() before the sheet is looked up.
    chooser->openButton()->click();
    settle();
    auto* sheet = screen<screens::school::RollCallSheet>();
    ASSERT_NE(sheet, nullptr);
    // The id must come back character for character after its trip through the address; the title
    // below then shows that it also finds its class.
    EXPECT_EQ(sheet->classId(), QStringLiteral("c 2/é"));
    EXPECT_EQ(sheet->date(), QStringLiteral("2025-10-01"));
    EXPECT_EQ(sheet->header()->title(), QStringLiteral("Feuille d'appel — 5e B"));

    sheet->backLink()->click();
    settle();
    // Looked up again, because the pointer taken before the navigation belongs to the earlier
    // visit.
    chooser = screen<screens::school::RollCallChooser>();
    ASSERT_NE(chooser, nullptr);
    // A fresh start: the first class and today.
    EXPECT_EQ(chooser->classPicker()->value(), QStringLiteral("c0"));
    EXPECT_EQ(chooser->dateField()->isoValue(), rig.t.clock.today());
}

// The route table the product must have, with each row's access rule: the
// registered descriptors of every feature folder must give exactly this.
TEST(ProductRoutes, RegisteredTableIsTheProductsTable) {
    // Patterns are compared as text, with placeholders such as :id left as they are. Both refusal
    // targets used below, "/" and /emploi-du-temps/grille, are in this list, so a refused user
    // lands on a route that refuses nobody.
    const QStringList anyone = {"/",
                                "/dossiers",
                                "/cartes-scolaires",
                                "/fiche-classe",
                                "/plan-classe",
                                "/emargement",
                                "/emploi-du-temps",
                                "/emploi-du-temps/grille",
                                "/fournitures",
                                "/agenda",
                                "/annonces",
                                "/annuaire",
                                "/suppleances",
                                "/finances",
                                "/duplicatas",
                                "/journal-caisse",
                                "/cloture-caisse",
                                "/mouvements-caisse",
                                "/grand-livre",
                                "/releves-compte",
                                "/echeanciers",
                                "/tresorerie-locale",
                                "/depots-wave",
                                "/demandes-raf",
                                "/trop-percus",
                                "/cahier-texte",
                                "/pedagogie",
                                "/bulletins",
                                "/certificats",
                                "/justifications",
                                "/billets-reprise",
                                "/sorties-anticipees",
                                "/infirmerie",
                                "/internat",
                                "/signalement",
                                "/cantine",
                                "/transport",
                                "/bibliotheque",
                                "/pointage",
                                "/conges",
                                "/sync-status",
                                "/parametres",
                                "/profil",
                                "/pilotage",
                                "/strategie",
                                "/suivi-pedagogique",
                                "/caissiere",
                                "/educateur/rentree",
                                "/educateur/rentree/nouveau",
                                "/educateur/rentree/:id",
                                "/director/classes-a-confirmer",
                                "/director/classes-a-confirmer/:id",
                                "/caissiere/inscriptions",
                                "/caissiere/inscriptions/:id/eleve/:eleveId",
                                "/caissiere/debiteurs",
                                "/caissiere/depots-wave",
                                "/debiteurs",
                                "/depenses",
                                "/examens",
                                "/conseils-classe"};
    const QStringList schoolStaff = {
        "/inscriptions",           "/inscriptions/classe",     "/inscriptions/confirmation",
        "/preinscriptions",        "/preinscriptions/origine", "/preinscriptions/niveau",
        "/preinscriptions/statut", "/preinscriptions/tuteur",  "/preinscriptions/complements",
        "/preinscriptions/acces",  "/preinscriptions/suivi",   "/appel",
        "/appel/feuille"};
    const QStringList teacherWithProfile = {"/appel-creneau", "/appel-creneau/liste",
                                            "/appel-creneau/feuille"};
    // Granting cash-desk rights is the direction's own, refused to the home.
    const QStringList directionAtHome = {"/gouvernance"};
    // Same role group as /gouvernance but another refusal target: these go back to the timetable
    // grid, hence a list of their own.
    const QStringList direction = {"/emploi-du-temps/seance/nouvelle", "/emploi-du-temps/seance/:id",
                                   "/emploi-du-temps/creneaux", "/emploi-du-temps/salles",
                                   "/emploi-du-temps/plages"};
    // One access rule and the patterns under it. The list is held by pointer, so it must outlive
    // the rule, as the local lists above do.
    struct Rule {
        const QStringList* patterns;
        RoleGroup group;
        const char* refusedTarget;
    };
    const Rule rules[] = {{&anyone, RoleGroup::Anyone, "/"},
                          {&schoolStaff, RoleGroup::SchoolStaff, "/"},
                          {&teacherWithProfile, RoleGroup::TeacherWithProfile, "/"},
                          {&directionAtHome, RoleGroup::Direction, "/"},
                          {&direction, RoleGroup::Direction, "/emploi-du-temps/grille"}};

    ScreenRegistry registry;
    app::registerProductScreens(registry);
    QStringList expected;
    for (const Rule& rule : rules) {
        for (const QString& pattern : *rule.patterns) {
            expected << pattern;
            // The lookup takes the registered pattern itself, not an address that matches it. A
            // missing one ends the test, since the descriptor is read next.
            const ScreenDescriptor* d = registry.find(pattern);
            ASSERT_NE(d, nullptr) << pattern.toStdString();
            EXPECT_EQ(d->access.group, rule.group) << pattern.toStdString();
            // A route open to anyone never refuses, so its target has no meaning and the "/" in
            // the first rule is not compared.
            if (rule.group != RoleGroup::Anyone)
                EXPECT_EQ(d->access.refusedTarget, QString::fromUtf8(rule.refusedTarget))
                    << pattern.toStdString();
            EXPECT_FALSE(d->title.isEmpty()) << pattern.toStdString();
        }
    }
    // The loop above finds patterns that are missing; this comparison also finds ones that are
    // registered but not listed, or present twice. Both lists are sorted because the order of
    // registration does not matter.
    QStringList registered = registry.routes().patterns();
    registered.sort();
    expected.sort();
    EXPECT_EQ(registered, expected);

    // Every home kind but the portal has its screen.
    const std::pair<HomeKind, const char*> homes[] = {{HomeKind::CaissiereAccueil, "/caissiere"},
                                                      {HomeKind::PilotageGerant, "/pilotage"},
                                                      {HomeKind::SuiviPedagogique, "/suivi-pedagogique"},
                                                      {HomeKind::StrategieFondateur, "/strategie"},
                                                      {HomeKind::Dossiers, "/dossiers"},
                                                      {HomeKind::Enseignant, ""},
                                                      {HomeKind::VieScolaire, ""}};
    // An empty pattern means a home with a descriptor but no address of its own. The table checked
    // above has no empty entry, so those two homes are found by kind and not by route.
    for (const auto& [kind, pattern] : homes) {
        const ScreenDescriptor* d = registry.homeScreen(kind);
        ASSERT_NE(d, nullptr) << homeKindCode(kind).toStdString();
        EXPECT_EQ(d->pattern, QString::fromUtf8(pattern)) << homeKindCode(kind).toStdString();
    }
    EXPECT_EQ(registry.homeScreen(HomeKind::WebPortal), nullptr);
}

} // namespace
