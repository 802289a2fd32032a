/*
 * Checks the path from an address to a screen: parsing and decoding it, matching it against the
 * route table, then moving through the router's history. The matching tests use the product's own
 * table through resolve(), while the tests on row order and on redirects build small tables of
 * their own. Route carries the path, pattern, parameters and query between the two halves. The
 * router tests are sequences in which each step relies on the entries and position left by the
 * step before.
 */
#include "ui/shell/frame/Router.h"

#include "tests/support/ProductScreens.h"
#include "tests/support/QtPrinters.h"
#include "ui/shell/frame/Route.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace brevaro::shell;

namespace {

// Uses the product's registered routes, so a row renamed or dropped there makes the matching cases
// below fail.
Route resolve(const QString& address) {
    return brevaro::support::productScreens().routes().resolve(address);
}

struct MatchCase {
    const char* address;
    const char* pattern; // "" when no row matches
    // Compared as a whole map, so an extra parameter fails the case just as a missing one does.
    QMap<QString, QString> params;
};

// GoogleTest finds this function by argument lookup, so it has to stay in the namespace of
// MatchCase. Failures then show the address instead of the raw bytes of the struct.
void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.address;
}

class RouteTableMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RouteTableMatch, FirstMatchingRowWins) {
    const MatchCase& c = GetParam();
    const Route r = resolve(QString::fromUtf8(c.address));
    // An unmatched address still gives a Route, with an empty pattern; callers tell "no such
    // screen" by that, not by an exception or a null.
    EXPECT_EQ(r.pattern, QString::fromUtf8(c.pattern)) << c.address;
    EXPECT_EQ(r.params, c.params) << c.address;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RouteTableMatch,
    ::testing::Values(
        MatchCase{"/", "/", {}}, MatchCase{"/appel", "/appel", {}},
        MatchCase{"/appel/feuille", "/appel/feuille", {}}, MatchCase{"/appel-creneau", "/appel-creneau", {}},
        // The fixed row comes before the :id row and wins.
        MatchCase{"/emploi-du-temps/seance/nouvelle", "/emploi-du-temps/seance/nouvelle", {}},
        MatchCase{"/emploi-du-temps/seance/42", "/emploi-du-temps/seance/:id", {{"id", "42"}}},
        MatchCase{"/caissiere/inscriptions/7/eleve/abc-9",
                  "/caissiere/inscriptions/:id/eleve/:eleveId",
                  {{"id", "7"}, {"eleveId", "abc-9"}}},
        MatchCase{
            "/director/classes-a-confirmer/12?x=1", "/director/classes-a-confirmer/:id", {{"id", "12"}}},
        // A :name matches exactly one segment: not zero, not two.
        MatchCase{"/emploi-du-temps/seance/", "", {}}, MatchCase{"/emploi-du-temps/seance/1/2", "", {}},
        MatchCase{"/educateur/rentree/nouveau", "/educateur/rentree/nouveau", {}},
        MatchCase{"/educateur/rentree/5", "/educateur/rentree/:id", {{"id", "5"}}},
        // Exact paths only: no prefix, no trailing slash, no case folding.
        MatchCase{"/appel/", "", {}}, MatchCase{"/Appel", "", {}}, MatchCase{"/appelx", "", {}},
        MatchCase{"/nimporte/quoi", "", {}}, MatchCase{"/agence-ia", "", {}}));

// Adds the :id row first, the reverse of what row order alone would need.
// "/emploi-du-temps/seance/nouvelle" must still reach the fixed row rather than match with id
// "nouvelle".
TEST(RouteTable, AFixedSegmentWinsWhicheverRowCameFirstAndBadPatternsAreRefused) {
    RouteTable table;
    ASSERT_TRUE(table.add(QStringLiteral("/emploi-du-temps/seance/:id")));
    ASSERT_TRUE(table.add(QStringLiteral("/emploi-du-temps/seance/nouvelle")));
    EXPECT_EQ(table.resolve(QStringLiteral("/emploi-du-temps/seance/nouvelle")).pattern,
              QStringLiteral("/emploi-du-temps/seance/nouvelle"));
    EXPECT_EQ(table.resolve(QStringLiteral("/emploi-du-temps/seance/7")).param(QStringLiteral("id")),
              QStringLiteral("7"));
    // In order: empty, no leading slash, trailing slash, empty first segment, parameter without a
    // name, and a pattern already in the table.
    for (const char* bad : {"", "appel", "/appel/", "//appel", "/appel/:", "/emploi-du-temps/seance/:id"})
        EXPECT_FALSE(table.add(QString::fromUtf8(bad))) << bad;
    // Still the two rows added at the start: a refused pattern leaves nothing behind.
    EXPECT_EQ(table.patterns().size(), 2);
}

TEST(Route, QueryIsDecodedAndKeptInTheAddress) {
    const Route r = resolve(QStringLiteral("/page-web?path=%2Ftoday%3Fa%3D1&x=deux%20mots"));
    EXPECT_EQ(r.path, QStringLiteral("/page-web"));
    // %2F, %3F and %3D decode to "/", "?" and "=". Splitting has to come before decoding, or the
    // inner "?a=1" would be taken for part of the outer query.
    EXPECT_EQ(r.queryValue(QStringLiteral("path")), QStringLiteral("/today?a=1"));
    EXPECT_EQ(r.queryValue(QStringLiteral("x")), QStringLiteral("deux mots"));
    EXPECT_FALSE(r.queryValue(QStringLiteral("absent")).has_value());
    // A round trip through address() must give the same value, so history entries can be parsed
    // again without losing a nested address.
    EXPECT_EQ(Route::parse(r.address()).queryValue(QStringLiteral("path")), QStringLiteral("/today?a=1"));
    EXPECT_EQ(resolve(QStringLiteral("/dossiers")).address(), QStringLiteral("/dossiers"));
}

TEST(Router, HistoryBackForwardAndReplace) {
    Router router;
    QSignalSpy changed(&router, &Router::routeChanged);
    // A new router already stands on "/", which is why the history below has four entries after
    // three navigations.
    EXPECT_FALSE(router.canGoBack());
    router.navigate(QStringLiteral("/appel"));
    router.navigate(QStringLiteral("/dossiers?q=1"));
    router.navigate(QStringLiteral("/profil"));
    EXPECT_EQ(router.entries(), (QStringList{"/", "/appel", "/dossiers?q=1", "/profil"}));

    // Going back moves the position only: the entries stay, so forward() can return to
    // "/dossiers?q=1" with its query intact.
    EXPECT_TRUE(router.back());
    EXPECT_EQ(router.current().address(), QStringLiteral("/dossiers?q=1"));
    EXPECT_TRUE(router.back());
    EXPECT_EQ(router.currentPath(), QStringLiteral("/appel"));
    EXPECT_TRUE(router.forward());
    EXPECT_EQ(router.current().queryValue(QStringLiteral("q")), QStringLiteral("1"));

    // Opening a route from the middle drops the forward entries.
    router.navigate(QStringLiteral("/pointage"));
    EXPECT_FALSE(router.canGoForward());
    EXPECT_EQ(router.entries(), (QStringList{"/", "/appel", "/dossiers?q=1", "/pointage"}));

    // Replacing rewrites the current entry without adding one.
    router.replace(QStringLiteral("/conges"));
    EXPECT_EQ(router.entries(), (QStringList{"/", "/appel", "/dossiers?q=1", "/conges"}));
    EXPECT_TRUE(router.back());
    EXPECT_EQ(router.currentPath(), QStringLiteral("/dossiers"));

    // The same address again changes nothing.
    const int before = changed.count();
    // The current entry is already "/dossiers?q=1" after the step back, so neither a signal nor a
    // second entry may follow.
    router.navigate(QStringLiteral("/dossiers?q=1"));
    EXPECT_EQ(changed.count(), before);

    // Ends because back() returns false on the first entry; the test then checks that a further
    // call stays false.
    while (router.back()) {
    }
    EXPECT_EQ(router.currentPath(), QStringLiteral("/"));
    EXPECT_FALSE(router.back());
}

TEST(Router, RedirectTakesThePlaceOfTheAskedAddress) {
    RouteTable table;
    for (const char* p :
         {"/appel", "/emploi-du-temps/grille", "/emploi-du-temps/salles", "/emploi-du-temps/seance/:id"})
        table.add(QString::fromUtf8(p));
    // The router is given a pointer to the table, so the table is declared first and outlives it.
    Router router(&table);
    // The rule sees the route after matching, so it can test the pattern:
    // "/emploi-du-temps/seance/9" arrives with the :id pattern and is caught whatever the number.
    // An empty result lets the address through.
    router.setRedirect([](const Route& r) -> std::optional<QString> {
        if (r.pattern == QLatin1String("/emploi-du-temps/salles") ||
            r.pattern == QLatin1String("/emploi-du-temps/seance/:id"))
            return QStringLiteral("/emploi-du-temps/grille");
        return std::nullopt;
    });
    router.navigate(QStringLiteral("/appel"));
    router.navigate(QStringLiteral("/emploi-du-temps/salles"));
    EXPECT_EQ(router.currentPath(), QStringLiteral("/emploi-du-temps/grille"));
    // The refused address leaves no trace, so going back from the grid leads to "/appel" and does
    // not trigger the redirect again.
    EXPECT_EQ(router.entries(), (QStringList{"/", "/appel", "/emploi-du-temps/grille"}));
    router.navigate(QStringLiteral("/emploi-du-temps/seance/9"));
    EXPECT_EQ(router.entries().size(), 3); // same as the current entry: nothing added

    // A rule that keeps sending elsewhere cannot hang the router.
    Router looping;
    looping.setRedirect([](const Route& r) -> std::optional<QString> {
        return r.path == QLatin1String("/a") ? QStringLiteral("/b") : QStringLiteral("/a");
    });
    looping.navigate(QStringLiteral("/a"));
    // Either end is accepted. What counts is that navigate() returns and that the router stands on
    // one of the two addresses, not how many hops it allowed.
    EXPECT_TRUE(looping.currentPath() == QLatin1String("/a") || looping.currentPath() == QLatin1String("/b"));
}

} // namespace
