// Sign-in, token checks on every call, the marking call and the navigation view.

#include "tests/devserver/Fixture.h"

#include <QRegularExpression>
#include <QSet>
#include <sqlite3.h>

using namespace devserver;
using namespace devserver::test;

namespace {

// One row of the sign-in test: the login to use and what the answer must say about it. The two
// flags are kept apart from the role because accounts with the same role may differ in them.
struct AccountCase {
    const char* login;
    const char* role;
    bool gerant;
    bool mandataire;
    // Decides whether the answer must carry a numeric `profiles.enseignant.id`; where this is
    // false, the id must not be a number.
    bool teacherProfile;
};

// The role "fondateur" is listed twice, once with `gerant` false and once with it true, so a
// server that worked the flag out from the role alone would fail one of the two rows.
const AccountCase kAccountCases[] = {
    {"directeur@demo.brevaro.test", "directeur", false, false, false},
    {"fondateur@demo.brevaro.test", "fondateur", false, false, false},
    {"fondateur.gerant@demo.brevaro.test", "fondateur", true, false, false},
    {"gestionnaire.mandataire@demo.brevaro.test", "gestionnaire", false, true, false},
    {"enseignant@demo.brevaro.test", "enseignant", false, false, true},
    {"educateur@demo.brevaro.test", "educateur", false, false, false},
    {"caissier@demo.brevaro.test", "caissier", false, false, false},
    {"super_admin@demo.brevaro.test", "super_admin", false, false, false},
};

// Returns the first column of every row as text. A file that can't be opened and a statement that
// can't be prepared both give an empty list, the same as a query with no rows, so a caller must
// check for content before it trusts an "is absent" result.
QStringList querySqlite(const QString& file, const char* sql) {
    sqlite3* db = nullptr;
    QStringList out;
    // Read-only without the create flag: a wrong path fails here instead of leaving a new empty
    // database behind, and the query can't alter what the server has stored.
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW)
                out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            // The statement has to be finalized before the close below, since SQLite refuses to
            // close a connection that still has prepared statements.
            sqlite3_finalize(st);
        }
    }
    // Runs after a failed open too, because SQLite usually hands back a handle even then; closing
    // a null handle does nothing.
    sqlite3_close(db);
    return out;
}

} // namespace

TEST_F(ServerTest, SignInAnswersTokenUserAndProfilesForEveryKindOfAccount) {
    for (const AccountCase& c : kAccountCases) {
        // Adds the login to each failure message of this pass; without it a failure in the loop
        // would not say which account it concerns.
        SCOPED_TRACE(c.login);
        // The identifier arrives exactly as typed: blanks and capitals are the server's business.
        const QString typed = QStringLiteral("  %1 ").arg(QString::fromLatin1(c.login).toUpper());
        const HttpResult r = m_http->post(
            "/api/v1/auth/login",
            QJsonObject{{"login", typed}, {"password", kPassword}, {"device_name", "Oska Desktop Client"}},
            {{}, "device-A"});
        // An ASSERT, not an EXPECT: without a 200 the checks below would only repeat the same
        // failure, so the test ends here and the remaining accounts are not tried.
        ASSERT_EQ(r.status, 200) << r.body.toStdString();
        const QJsonObject o = r.json();
        EXPECT_TRUE(o.value("success").toBool());
        const QJsonObject data = o.value("data").toObject();
        // Exactly 64 lower-case hexadecimal digits, the text form of 32 bytes. A missing token
        // reads as an empty string and fails the pattern.
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(data.value("token").toString()).hasMatch());
        EXPECT_EQ(data.value("role").toString(), c.role);
        const QJsonObject user = data.value("user").toObject();
        // The role is given twice in the answer, beside the token and inside `user`, and both
        // places must agree with the table.
        EXPECT_EQ(user.value("role").toString(), c.role);
        EXPECT_EQ(user.value("is_gerant").toBool(), c.gerant);
        EXPECT_EQ(user.value("is_mandataire").toBool(), c.mandataire);
        EXPECT_FALSE(user.value("prenom").toString().isEmpty());
        EXPECT_FALSE(user.value("nom").toString().isEmpty());
        // Checks the type first, because `toInt()` turns a missing value into 0: without this line
        // the comparison of the two school ids below could pass as 0 == 0.
        EXPECT_TRUE(user.value("etablissement_id").isDouble());
        const QJsonObject school = data.value("etablissement").toObject();
        EXPECT_EQ(school.value("id").toInt(), user.value("etablissement_id").toInt());
        EXPECT_FALSE(school.value("nom").toString().isEmpty());
        // Must be an object for accounts without any profile as well; an empty list `[]` or null
        // would fail.
        EXPECT_TRUE(data.value("profiles").isObject());
        // Tests the presence of the key only, so null or an empty list is accepted.
        EXPECT_TRUE(data.contains("ecoles_enseignant"));
        // Each `toObject()` on a missing or null value gives an empty object, so the chain can be
        // followed for accounts without a teacher profile. It then ends in an undefined value, for
        // which `isDouble()` is false.
        const QJsonValue teacherId =
            data.value("profiles").toObject().value("enseignant").toObject().value("id");
        EXPECT_EQ(teacherId.isDouble(), c.teacherProfile);
    }
}

// Ties two answers together: the teacher id given at sign-in must be the one the pulled timetable
// uses, or a teacher's client could not pick out its own sessions.
TEST_F(ServerTest, TeacherProfileNamesTheTeacherOfTheTimetable) {
    // Posts the sign-in directly because `login()` yields just the token, while this test needs
    // the profile from the same answer as well.
    const HttpResult r = m_http->post(
        "/api/v1/auth/login", QJsonObject{{"login", "enseignant@demo.brevaro.test"}, {"password", kPassword}},
        {{}, "device-A"});
    const QJsonObject data = r.json().value("data").toObject();
    const int teacherId =
        data.value("profiles").toObject().value("enseignant").toObject().value("id").toInt();
    // The pull uses the token and the device name of the sign-in above.
    const QJsonObject p = pull({data.value("token").toString(), "device-A"});
    int sessions = 0;
    for (const QJsonValue& s : p.value("data").toObject().value("schedules").toArray())
        sessions += s.toObject().value("enseignant_id").toInt() == teacherId ? 1 : 0;
    // One matching session is enough; the exact number is left to the demo data.
    EXPECT_GT(sessions, 0);
}

TEST_F(ServerTest, WrongCredentialsAreRefusedWith401) {
    // A wrong password for a known login, an unknown login with the right password, and the right
    // password with one blank added. The last row fixes a difference from the identifier: blanks
    // around a login are ignored, but a password counts to the last character.
    const QJsonObject cases[] = {
        {{"login", "directeur@demo.brevaro.test"}, {"password", "mauvais"}},
        {{"login", "personne@demo.brevaro.test"}, {"password", kPassword}},
        {{"login", "directeur@demo.brevaro.test"}, {"password", kPassword + " "}},
    };
    for (const QJsonObject& body : cases) {
        const HttpResult r = m_http->post("/api/v1/auth/login", body);
        EXPECT_EQ(r.status, 401);
        // The same text for all three rows, so the answer does not tell an unknown login from a
        // wrong password.
        EXPECT_EQ(r.message(), QStringLiteral("Identifiants incorrects."));
        EXPECT_FALSE(r.json().value("data").toObject().contains("token"));
    }
    // An empty login with no password at all is an incomplete request rather than a failed
    // sign-in, hence 422 and not 401.
    const HttpResult empty = m_http->post("/api/v1/auth/login", QJsonObject{{"login", ""}});
    EXPECT_EQ(empty.status, 422);
    EXPECT_FALSE(empty.message().isEmpty());
}

TEST_F(ServerTest, EveryCallButSignInNeedsAValidBearerToken) {
    const QString token = login("directeur@demo.brevaro.test");
    ASSERT_FALSE(token.isEmpty());
    struct Call {
        // A `QByteArray` so that `== "POST"` below compares the text; with a `const char*` it
        // would compare addresses.
        QByteArray method;
        const char* path;
    };
    const Call calls[] = {{"GET", "/api/v1/desktop/navigation"},
                          {"GET", "/api/v1/desktop/sync/pull"},
                          {"POST", "/api/v1/desktop/sync/push"},
                          {"POST", "/api/v1/desktop/finance/receipt-book/allocate"},
                          {"POST", "/api/v1/desktop/mark-client"}};
    // No token, a token the server did not issue, and the valid token with one character added.
    // The third catches a lookup that compares only the beginning of the token.
    const QString wrong[] = {QString(), QStringLiteral("0123456789abcdef"), token + "0"};
    for (const Call& call : calls) {
        for (const QString& t : wrong) {
            SCOPED_TRACE(std::string(call.path) + " token=" + t.toStdString());
            // A POST gets "[]" as its body so that it carries valid JSON, and the refusal can be
            // put down to the token. Five calls with three wrong tokens each make 15 refusals.
            const HttpResult r =
                Http::wait(m_http->start(call.method, call.path, {t, "device-A"},
                                         call.method == "POST" ? QByteArray("[]") : QByteArray()));
            EXPECT_EQ(r.status, 401);
            EXPECT_FALSE(r.message().isEmpty());
        }
        // The same call with the right token is the counter-check: it shows that the 401 above
        // came from the token and not from the route or the body. Any status except 401 passes,
        // since an empty body may still be refused for other reasons.
        const HttpResult ok = Http::wait(
            m_http->start(call.method, call.path, {token, "device-A"},
                          call.method == "POST" ? QByteArray(QByteArrayLiteral("[]")) : QByteArray()));
        // Push and the marking call accept an empty list / no field; none refuses the token.
        EXPECT_NE(ok.status, 401) << call.path;
    }
}

// Looks past the HTTP interface into the database file, because no answer of the server could show
// how a secret is stored.
TEST_F(ServerTest, PasswordsAndTokensAreStoredOnlyAsHashes) {
    const QString token = login("caissiere@demo.brevaro.test");
    ASSERT_FALSE(token.isEmpty());
    const QString file = m_dir.filePath("devserver.sqlite");
    const QStringList hashes = querySqlite(file, "SELECT password_hash FROM users");
    // Needed because `querySqlite` returns an empty list on failure, and the loop below would then
    // pass without having checked a single row.
    ASSERT_FALSE(hashes.isEmpty());
    for (const QString& h : hashes) {
        // The prefix that an encoded Argon2id hash starts with; a hash made by another method, or
        // a plain password, fails here.
        EXPECT_TRUE(h.startsWith("$argon2id$")) << h.toStdString();
        EXPECT_FALSE(h.contains(kPassword));
    }
    const QStringList tokens = querySqlite(file, "SELECT token_hash FROM tokens");
    // This would also hold for an empty list. The next check closes that gap, since it needs the
    // row of this very token to be there.
    EXPECT_FALSE(tokens.contains(token));
    // The stored value is the SHA-256 of the token's text in lower-case hexadecimal, not of the 32
    // bytes which that text stands for. Any code that looks a token up has to hash it the same
    // way.
    EXPECT_TRUE(tokens.contains(
        QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex())));
}

TEST_F(ServerTest, MarkClientAcceptsTheReturnAddress) {
    const QString token = login("secretaire@demo.brevaro.test");
    // The address uses the application's own scheme rather than http, and the server has to take
    // it.
    const HttpResult r =
        m_http->post("/api/v1/desktop/mark-client", QJsonObject{{"return_url", "brevaro://app/finances"}},
                     {token, "device-A"});
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.json().value("success").toBool());
    // A number in place of the text must be refused as invalid input, not converted or ignored.
    const HttpResult bad =
        m_http->post("/api/v1/desktop/mark-client", QJsonObject{{"return_url", 12}}, {token, "device-A"});
    EXPECT_EQ(bad.status, 422);
}

namespace {

// The routes of the desktop interface, with `:id` segments.
const QStringList kRoutes = {"/",
                             "/inscriptions",
                             "/preinscriptions",
                             "/dossiers",
                             "/cartes-scolaires",
                             "/fiche-classe",
                             "/plan-classe",
                             "/emargement",
                             "/emploi-du-temps",
                             "/fournitures",
                             "/agenda",
                             "/annonces",
                             "/gouvernance",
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
                             "/appel",
                             "/appel-creneau",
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
                             "/director/classes-a-confirmer",
                             "/caissiere/inscriptions",
                             "/caissiere/debiteurs",
                             "/caissiere/depots-wave",
                             "/debiteurs",
                             "/depenses",
                             "/examens",
                             "/conseils-classe",
                             "/agence-ia",
                             "/portefeuille",
                             "/page-web"};

// Flattens a navigation view into its native paths, in the order of the view and with repeats
// kept. It checks each entry on the way with EXPECTs, so a bad entry is reported and the walk goes
// on. Both counters are optional, and `webOnly` is added to, so the caller must start it at 0.
QStringList nativePaths(const QJsonObject& view, int* webOnly = nullptr, int* forms = nullptr) {
    QStringList out;
    // Shared by the three places where an entry can stand, so that the same rules hold wherever it
    // is.
    auto item = [&](const QJsonObject& it) {
        EXPECT_FALSE(it.value("key").toString().isEmpty());
        EXPECT_FALSE(it.value("label").toString().isEmpty());
        // SVG path data: it must begin with an absolute move, followed by path commands and
        // numbers only. "M4 6h16" passes; markup, an icon name, an empty string or a number with
        // an exponent fails.
        EXPECT_TRUE(QRegularExpression("^M[0-9MmLlHhVvCcSsQqTtAaZz .,-]+$")
                        .match(it.value("icon").toString())
                        .hasMatch())
            << it.value("icon").toString().toStdString();
        // A native path takes precedence, so an entry that has both kinds is not counted as
        // web-only. A null or missing `native_path` leads to the second branch.
        if (it.value("native_path").isString())
            out << it.value("native_path").toString();
        else if (webOnly && it.value("web_path").toString().startsWith('/'))
            ++*webOnly;
    };
    // A bit set of the section forms met: 1 for a direct entry, 2 for groups, 4 for plain items.
    int seen = 0;
    for (const QJsonValue& sv : view.value("sections").toArray()) {
        const QJsonObject s = sv.toObject();
        EXPECT_FALSE(s.value("section").toString().isEmpty());
        // A section with `direct` is a single entry, and any groups or items beside it are not
        // read. The other two forms may occur together in one section, and both are then walked.
        if (s.contains("direct")) {
            seen |= 1;
            item(s.value("direct").toObject());
            continue;
        }
        for (const QJsonValue& g : s.value("groups").toArray()) {
            // Set inside the loop, so an empty `groups` list does not count as a form that was
            // met; the same goes for `items`.
            seen |= 2;
            EXPECT_FALSE(g.toObject().value("label").toString().isEmpty());
            for (const QJsonValue& it : g.toObject().value("items").toArray())
                item(it.toObject());
        }
        for (const QJsonValue& it : s.value("items").toArray()) {
            seen |= 4;
            item(it.toObject());
        }
    }
    if (forms)
        *forms = seen;
    return out;
}

} // namespace

TEST_F(ServerTest, NavigationViewSuitsTheRoleAndNamesOnlyDesktopRoutes) {
    struct Case {
        const char* login;
        // Paths that must be in the role's view, and below it paths that must not be. Neither list
        // is complete: a path named in neither is only checked against `kRoutes`.
        QStringList has;
        QStringList hasNot;
    };
    // Paths are compared whole, which is why the teacher can be required to have "/appel-creneau"
    // and at the same time not "/appel". The last row has nothing to exclude, so its second loop
    // runs zero times.
    const Case cases[] = {
        {"caissiere@demo.brevaro.test",
         {"/", "/finances", "/duplicatas", "/cloture-caisse"},
         {"/appel", "/pilotage"}},
        {"enseignant@demo.brevaro.test",
         {"/", "/appel-creneau", "/cahier-texte", "/pedagogie"},
         {"/finances", "/appel"}},
        {"secretaire@demo.brevaro.test",
         {"/appel", "/inscriptions", "/dossiers"},
         {"/finances", "/pilotage"}},
        {"fondateur.gerant@demo.brevaro.test", {"/pilotage", "/strategie", "/gouvernance", "/finances"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.login);
        // Signs in anew for each account, since the server chooses the view from the token's user.
        const HttpResult r = m_http->get("/api/v1/desktop/navigation", {login(c.login), "device-A"});
        ASSERT_EQ(r.status, 200);
        const QJsonObject view = r.json().value("data").toObject();
        EXPECT_FALSE(view.value("etablissement").toObject().value("nom").toString().isEmpty());
        EXPECT_EQ(view.value("annee_scolaire").toString(), QStringLiteral("2026-2027"));
        int webOnly = 0;
        int forms = 0;
        const QStringList paths = nativePaths(view, &webOnly, &forms);
        for (const QString& p : paths)
            EXPECT_TRUE(kRoutes.contains(p)) << p.toStdString();
        for (const QString& p : c.has)
            EXPECT_TRUE(paths.contains(p)) << p.toStdString();
        for (const QString& p : c.hasNot)
            EXPECT_FALSE(paths.contains(p)) << p.toStdString();
        // At least one entry must lead to the web only, so that a client's handling of such
        // entries has something to work on.
        EXPECT_GE(webOnly, 1);
        // 7 is 1 | 2 | 4: the view of each account in the table must contain all three forms, not
        // just the four views taken together.
        EXPECT_EQ(forms, 7) << "direct, groups and items forms";
    }
}
