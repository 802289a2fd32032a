/*
 * Drives the sign-in screen from its widgets to its stored results. A test types into the fields
 * and submits, the screen asks a LoginServer through an ApiClient, and the outcome is read from
 * the storage, the requests the server recorded and the error text shown. The client, the session
 * and the screen work on the same storage, so what an online sign-in leaves there is what a later
 * offline attempt is checked against. That is why the offline tests go online first and only then
 * switch the network off. Tests that need another client or storage replace the pointers in ctx
 * before they build the screen.
 */
#include "tests/support/LoginServer.h"
#include "ui/runtime/testing/TestContext.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/shell/session/LocalCredential.h"
#include "ui/shell/session/SecretStore.h"
#include "ui/shell/session/SignInScreen.h"
#include "ui/sync/ApiClient.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::shell;
using brevaro::support::FakeAppInfo;
using brevaro::support::LoginServer;

namespace {

// Expected offline when there is nothing to check against: after a sign-out, or when no local
// credential is stored.
const QString noCachedProfile =
    QStringLiteral("Aucune connexion Internet et aucun profil mis en cache. Impossible de se connecter.");
// Expected offline when a credential is stored but does not let this attempt in: another password,
// another account, unreadable JSON or a missing salt.
const QString wrongCredential = QStringLiteral("Identifiant ou mot de passe incorrect.");

// googletest builds a new fixture for each test, so the storage, the server's request list and the
// network state do not carry over between tests.
class SignInTest : public ::testing::Test {
protected:
    // The client is built from the storage, the app info and the running server's URL, so those
    // three members have to be constructed before it. The address is dereferenced unchecked, which
    // requires a URL that makeServerAddress accepts.
    SignInTest()
        : api(&t.storage, &appInfo, *sync::makeServerAddress(server.url()))
        , auth(t.storage) {
        // Set before context() is called. The version-line test likewise takes a new context after
        // it changes the host.
        t.host.appInfo = &appInfo;
        // Assigning the whole context overwrites every pointer in it, so api and auth are filled
        // in afterwards.
        ctx = t.context();
        ctx.api = &api;
        ctx.auth = &auth;
    }

    // The minimum hashing limits keep password derivation quick, which matters because many tests
    // derive or verify several times. Tests that swap a pointer in ctx do it before calling this.
    std::unique_ptr<SignInScreen> makeScreen() {
        auto screen = std::make_unique<SignInScreen>(ctx, nullptr, PwhashLimits::minimum());
        // Qt reports a child as not visible while its window is hidden, so the isVisible() checks
        // need the screen shown.
        screen->show();
        return screen;
    }

    // Yields null when no descendant has both this object name and this type. Callers mostly
    // dereference the result at once, so the names used here must stay equal to the object names
    // the screen sets.
    template <typename T> static T* child(QWidget& screen, const char* name) {
        return screen.findChild<T*>(QString::fromLatin1(name));
    }

    // Types both fields, presses Enter in the password field and waits for
    // the submission to end. Returns the error text shown.
    QString signIn(SignInScreen& screen, const QString& identifier, const QString& password) {
        child<QLineEdit>(screen, "signInIdentifier")->setText(identifier);
        auto* field = child<QLineEdit>(screen, "signInPassword");
        field->setText(password);
        // The spy is attached before the key press, so a submission that ends within the key event
        // is still counted.
        QSignalSpy finished(&screen, &SignInScreen::submissionFinished);
        QTest::keyClick(field, Qt::Key_Return);
        // wait() only sees signals emitted after it starts. The count is tested first so that a
        // submission already finished does not run into the 15-second timeout.
        EXPECT_TRUE(finished.count() > 0 || finished.wait(15000));
        return screen.errorText();
    }

    // A first online sign-in that leaves a token, a user and a credential.
    void signInOnlineOnce(const QString& identifier, const QString& password) {
        // The count before this sign-in is the baseline, because a test may call the helper twice:
        // the second call starts at 1 and waits for 2.
        const int marks = server.count("/mark-client");
        auto screen = makeScreen();
        // An empty error text is how success shows. A failed ASSERT leaves only this helper, not
        // the calling test, and it needs the void return type.
        ASSERT_EQ(signIn(*screen, identifier, password), QString());
        // The marking call is not awaited by the screen; let it land here.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.count("/mark-client") > marks; }, 5000));
    }

    // Declaration order is construction order: server, appInfo and t come before api and auth,
    // which are built from them. Destruction runs the other way, so the client and the session go
    // before the storage they use.
    LoginServer server;
    FakeAppInfo appInfo;
    runtime::testing::TestContext t;
    sync::ApiClient api;
    AuthSession auth;
    shell::AppContext ctx;
};

} // namespace

TEST_F(SignInTest, ScreenTextsOfflineBoxEyeAndVersion) {
    auto screen = makeScreen();
    QStringList texts;
    // findChildren also returns labels inside hidden widgets, so the offline texts can be checked
    // here although their box is not showing yet.
    for (auto* label : screen->findChildren<QLabel*>())
        texts << label->text();
    // The literals hold accents and an emoji, so they are decoded as UTF-8; fromLatin1 would turn
    // each such character into several wrong ones.
    for (const char* text :
         {"Oska Desktop", "Authentification requise", "Email ou Téléphone", "Mot de passe",
          "⚠️ Mode Hors-Ligne", "Connexion possible uniquement via le cache local.", "Version 1.2.10"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    EXPECT_EQ(child<QLabel>(*screen, "signInLogo")->accessibleName(), QStringLiteral("Brevaro Logo"));
    auto* submit = child<QPushButton>(*screen, "signInSubmit");
    EXPECT_EQ(submit->text(), QStringLiteral("Se connecter"));

    auto* box = child<QFrame>(*screen, "signInOfflineBox");
    EXPECT_FALSE(box->isVisible());
    // No event loop runs between the change and the check, so the box has to react to the
    // connectivity signal directly.
    t.network.setOnline(false);
    EXPECT_TRUE(box->isVisible());
    t.network.setOnline(true);
    EXPECT_FALSE(box->isVisible());

    auto* password = child<QLineEdit>(*screen, "signInPassword");
    auto* eye = screen->findChild<QAction*>(QStringLiteral("signInEye"));
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // One action switches both ways: the first trigger reveals the password and the second hides
    // it again.
    eye->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    eye->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
}

TEST_F(SignInTest, VersionLineIsAbsentWithoutTheHost) {
    t.host.appInfo = nullptr;
    // The new context replaces the one from the constructor, including its api pointer, so the
    // client is put back before the screen is built.
    ctx = t.context();
    ctx.api = &api;
    auto screen = makeScreen();
    // The label still exists without app info and is merely hidden; the lookup result is
    // dereferenced, so a screen that left it out would crash the test.
    EXPECT_FALSE(child<QLabel>(*screen, "signInVersion")->isVisible());
}

TEST_F(SignInTest, BothFieldsAreRequired) {
    auto screen = makeScreen();
    auto* identifier = child<QLineEdit>(*screen, "signInIdentifier");
    auto* password = child<QLineEdit>(*screen, "signInPassword");
    // Covers each field empty on its own and then both together.
    for (const auto& [id, pw] : {std::pair{"", "pw"}, std::pair{"awa", ""}, std::pair{"", ""}}) {
        identifier->setText(QString::fromLatin1(id));
        password->setText(QString::fromLatin1(pw));
        QTest::mouseClick(child<QPushButton>(*screen, "signInSubmit"), Qt::LeftButton);
        // Read right after the click: the refusal has to come before a submission starts, not from
        // the server.
        EXPECT_FALSE(screen->isBusy());
    }
    // Gives a request sent by mistake time to arrive before the list is read.
    QTest::qWait(50);
    EXPECT_EQ(server.requests.size(), 0);
}

TEST_F(SignInTest, OnlineSignInStoresTheSessionAndAVerifierAndMarksTheClient) {
    // The role appears twice on purpose: "ancien" inside user and "directeur" beside it. The
    // stored user must end up with the outer one, and must also take in the school and the
    // teacher's school list, which sit next to user in the answer. The school id 4 then becomes
    // the active one.
    server.loginAnswer = LoginServer::success(
        "tok-42", QJsonObject{{"user", QJsonObject{{"prenom", "Awa"}, {"nom", "Diop"}, {"role", "ancien"}}},
                              {"role", "directeur"},
                              {"etablissement", QJsonObject{{"id", 4}, {"nom", "Lycée Kennedy"}}},
                              {"profiles", QJsonObject{{"enseignant", QJsonObject{{"id", 9}}}}},
                              {"ecoles_enseignant", QJsonArray{1, 2}}});
    auto screen = makeScreen();
    QSignalSpy signedIn(&auth, &AuthSession::signedIn);
    auto* submit = child<QPushButton>(*screen, "signInSubmit");

    child<QLineEdit>(*screen, "signInIdentifier")->setText("  Awa.Diop@Ecole.SN ");
    child<QLineEdit>(*screen, "signInPassword")->setText("Mot de passe ");
    QSignalSpy finished(screen.get(), &SignInScreen::submissionFinished);
    // Clicks the button itself instead of using signIn(), because the label and the disabled state
    // have to be seen while the submission is running.
    QTest::mouseClick(submit, Qt::LeftButton);
    EXPECT_EQ(submit->text(), QStringLiteral("Vérification..."));
    EXPECT_FALSE(submit->isEnabled());
    // A second press while it runs starts nothing.
    QTest::mouseClick(submit, Qt::LeftButton);
    ASSERT_TRUE(finished.wait(15000));

    EXPECT_EQ(screen->errorText(), QString());
    EXPECT_EQ(submit->text(), QStringLiteral("Se connecter"));
    EXPECT_TRUE(submit->isEnabled());
    EXPECT_EQ(signedIn.count(), 1);
    // Still one request after two clicks.
    EXPECT_EQ(server.count("/auth/login"), 1);

    // The identifier goes to the server exactly as typed.
    const auto* login = server.last("/auth/login");
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->body, (QJsonObject{{"login", "  Awa.Diop@Ecole.SN "},
                                        {"password", "Mot de passe "},
                                        {"device_name", "Oska Desktop Client"}}));

    EXPECT_EQ(t.storage.read(keys::authToken), QStringLiteral("tok-42"));
    const auto user = AuthSession::parseUser(t.storage.read(keys::user));
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->value("prenom").toString(), QStringLiteral("Awa"));
    EXPECT_EQ(user->value("role").toString(), QStringLiteral("directeur"));
    EXPECT_EQ(user->value("etablissement").toObject().value("nom").toString(),
              QStringLiteral("Lycée Kennedy"));
    EXPECT_EQ(user->value("ecoles_enseignant").toArray(), (QJsonArray{1, 2}));
    EXPECT_EQ(auth.activeEtablissementId(), 4);

    // A missing salt becomes an empty string, so the size check fails cleanly instead of
    // dereferencing an empty optional.
    const QString salt = t.storage.read(keys::localSalt).value_or(QString());
    EXPECT_EQ(salt.size(), 36);
    const auto credential = parseCredential(t.storage.read(keys::localSecret));
    ASSERT_TRUE(credential.has_value());
    EXPECT_EQ(credential->identifiant, QStringLiteral("awa.diop@ecole.sn"));
    EXPECT_TRUE(credential->hash.startsWith("$argon2id$"));
    // Verification gets the stored salt, the normalised identifier and the password with its
    // trailing space, the same inputs an offline attempt relies on.
    EXPECT_TRUE(verifyCredential(credential->hash, salt, "awa.diop@ecole.sn", "Mot de passe "));

    // The marking call may land after submissionFinished, so it is polled for. Reaching a count of
    // 1 also guarantees that last() below has a request to return.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.count("/mark-client") == 1; }, 5000));
    const auto* mark = server.last("/mark-client");
    EXPECT_EQ(mark->authorization, QByteArray("Bearer tok-42"));
    EXPECT_EQ(mark->accept, QByteArray("application/json"));
    EXPECT_TRUE(mark->contentType.startsWith("application/json"));
    EXPECT_EQ(mark->body, (QJsonObject{{"return_url", "brevaro://app/finances"}}));
}

// Two accounts sign in one after the other on the same storage. The salt must be reused, while the
// single credential slot is overwritten by the second account.
TEST_F(SignInTest, SaltIsMadeOnceAndTheCredentialFollowsTheLastAccount) {
    signInOnlineOnce("awa@ecole.sn", "pw-awa");
    const auto salt = t.storage.read(keys::localSalt);
    // Without this check, two missing salts would compare equal below and the test would pass for
    // nothing.
    ASSERT_TRUE(salt.has_value());
    signInOnlineOnce("Moussa@Ecole.sn", "pw-moussa");
    EXPECT_EQ(t.storage.read(keys::localSalt), salt);
    const auto credential = parseCredential(t.storage.read(keys::localSecret));
    ASSERT_TRUE(credential.has_value());
    EXPECT_EQ(credential->identifiant, QStringLiteral("moussa@ecole.sn"));
}

// The answer has a role but no user object. The token is replaced, but the role is not merged into
// the old record: comparing the raw string shows that the JSON was not even rewritten.
TEST_F(SignInTest, AnswerWithoutUserKeepsTheStoredRecord) {
    t.storage.write(keys::user, R"({"prenom":"Ancien","role":"secretaire"})");
    server.loginAnswer = LoginServer::success("tok-2", QJsonObject{{"role", "directeur"}});
    signInOnlineOnce("awa", "pw");
    EXPECT_EQ(t.storage.read(keys::authToken), QStringLiteral("tok-2"));
    EXPECT_EQ(t.storage.read(keys::user), QStringLiteral(R"({"prenom":"Ancien","role":"secretaire"})"));
}

TEST_F(SignInTest, AFailedMarkingCallStillSignsIn) {
    server.markSucceeds = false;
    QSignalSpy signedIn(&auth, &AuthSession::signedIn);
    signInOnlineOnce("awa", "pw");
    EXPECT_EQ(signedIn.count(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.count("/mark-client") == 1; }, 5000));
    // The token of the server's default answer, since this test sets no loginAnswer.
    EXPECT_EQ(t.storage.read(keys::authToken), QStringLiteral("tok-1"));
}

TEST_F(SignInTest, ServerRefusalsAndFailuresShowTheirMessageAndKeepWhatWasStored) {
    using Status = QHttpServerResponse::StatusCode;
    struct Case {
        const char* name;
        QJsonObject answer;
        QByteArray raw;
        Status status;
        QString expected;
    };
    // The order in which a message is chosen: "message" wins over "error", "error" is used when it
    // stands alone, and a body that is not JSON falls back to the HTTP status. The last three
    // cases answer 200 and must still fail: a token does not count when success is false, and an
    // empty or absent one is reported as not provided.
    const Case cases[] = {
        {"refused_with_message",
         QJsonObject{{"message", "Identifiants invalides"}, {"error", "x"}},
         {},
         Status::Unauthorized,
         QStringLiteral("Erreur de connexion : Identifiants invalides")},
        {"refused_with_error",
         QJsonObject{{"error", "Compte désactivé"}},
         {},
         Status::Forbidden,
         QStringLiteral("Erreur de connexion : Compte désactivé")},
        {"server_error_not_json",
         {},
         "<html>oops</html>",
         Status::BadGateway,
         QStringLiteral("Erreur de connexion : HTTP Error 502")},
        {"success_false",
         QJsonObject{{"success", false}, {"data", QJsonObject{{"token", "t"}}}},
         {},
         Status::Ok,
         QStringLiteral("Jeton de connexion non fourni par le serveur.")},
        {"empty_token",
         LoginServer::success(""),
         {},
         Status::Ok,
         QStringLiteral("Jeton de connexion non fourni par le serveur.")},
        {"no_data",
         QJsonObject{{"success", true}},
         {},
         Status::Ok,
         QStringLiteral("Jeton de connexion non fourni par le serveur.")},
    };
    // Stored beforehand so that the checks after the loop can show that no failed attempt replaced
    // or removed them.
    t.storage.write(keys::authToken, "kept-token");
    t.storage.write(keys::user, R"({"role":"caissiere"})");
    auto screen = makeScreen();
    QSignalSpy signedIn(&auth, &AuthSession::signedIn);
    // All cases go through one screen, so each attempt also shows that the previous failure left
    // the form usable and that its message was replaced.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Answer, raw body and status are all assigned every time, so nothing from the previous
        // case remains on the server.
        server.loginAnswer = c.answer;
        server.rawLoginBody = c.raw;
        server.loginStatus = c.status;
        EXPECT_EQ(signIn(*screen, "awa", "pw"), c.expected);
        EXPECT_EQ(child<QPushButton>(*screen, "signInSubmit")->text(), QStringLiteral("Se connecter"));
    }
    EXPECT_EQ(signedIn.count(), 0);
    EXPECT_EQ(t.storage.read(keys::authToken), QStringLiteral("kept-token"));
    EXPECT_EQ(t.storage.read(keys::user), QStringLiteral(R"({"role":"caissiere"})"));
    // No attempt succeeded, so no credential may have been derived and stored.
    EXPECT_FALSE(t.storage.contains(keys::localSecret));
    EXPECT_EQ(server.count("/mark-client"), 0);
}

TEST_F(SignInTest, UnreachableServerShowsTheConnectionError) {
    // A port that was just free: nothing listens there.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    // Read before close(): a QTcpServer that is not listening reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    // Declared before the screen, so it is destroyed after the screen that uses it.
    sync::ApiClient deadApi(&t.storage, &appInfo,
                            *sync::makeServerAddress(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    ctx.api = &deadApi;
    auto screen = makeScreen();
    const QString error = signIn(*screen, "awa", "pw");
    EXPECT_TRUE(error.startsWith(QStringLiteral("Erreur de connexion : "))) << error.toStdString();
    // Some reason must follow the prefix. Its wording comes from the network layer, so it is not
    // compared.
    EXPECT_GT(error.size(), QStringLiteral("Erreur de connexion : ").size());
    EXPECT_FALSE(t.storage.contains(keys::authToken));
}

// Even the right password for the account that has just been used here is refused once the session
// was signed out.
TEST_F(SignInTest, AfterSignOutAnOfflineAttemptIsRefused) {
    signInOnlineOnce("awa@ecole.sn", "pw");
    auth.signOut();
    t.network.setOnline(false);
    const int before = server.requests.size();
    auto screen = makeScreen();
    QSignalSpy signedIn(&auth, &AuthSession::signedIn);
    EXPECT_EQ(signIn(*screen, "awa@ecole.sn", "pw"), noCachedProfile);
    EXPECT_EQ(signedIn.count(), 0);
    EXPECT_EQ(server.requests.size(), before); // the server is not asked
}

TEST_F(SignInTest, OfflineWithATokenChecksTheLocalCredential) {
    signInOnlineOnce("Awa.Diop@ecole.sn", "Secret 1 ");
    t.network.setOnline(false);
    const int before = server.requests.size();
    struct Case {
        const char* identifier;
        const char* password;
        bool accepted;
    };
    const Case cases[] = {
        {"awa.diop@ecole.sn", "Secret 1 ", true},  {"  AWA.DIOP@Ecole.SN\t", "Secret 1 ", true},
        {"awa.diop@ecole.sn", "Secret 1", false},  {"awa.diop@ecole.sn", " Secret 1 ", false},
        {"awa.diop@ecole.sn", "secret 1 ", false}, {"moussa@ecole.sn", "Secret 1 ", false},
    };
    auto screen = makeScreen();
    QSignalSpy signedIn(&auth, &AuthSession::signedIn);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.identifier) + "|" + c.password);
        // The spy accumulates over the loop: it reaches 2 after the two accepted cases and must
        // stay at 2 through the four refusals.
        const int was = signedIn.count();
        EXPECT_EQ(signIn(*screen, c.identifier, c.password), c.accepted ? QString() : wrongCredential);
        EXPECT_EQ(signedIn.count(), was + (c.accepted ? 1 : 0));
    }
    EXPECT_EQ(server.requests.size(), before);
}

TEST_F(SignInTest, OfflineRefusalsOfAMissingOrDamagedCredential) {
    signInOnlineOnce("awa", "pw");
    t.network.setOnline(false);
    auto screen = makeScreen();
    // Kept so that the good credential can be put back after the damaged ones. The steps share one
    // storage, so their order matters.
    const QString credential = *t.storage.read(keys::localSecret);

    // Another account's credential (the last one to sign in online here).
    t.storage.write(keys::localSecret,
                    credentialJson("moussa", *deriveCredential(*t.storage.read(keys::localSalt), "moussa",
                                                               "pw", PwhashLimits::minimum())));
    EXPECT_EQ(signIn(*screen, "awa", "pw"), wrongCredential);

    t.storage.write(keys::localSecret, "{not json");
    EXPECT_EQ(signIn(*screen, "awa", "pw"), wrongCredential);

    t.storage.write(keys::localSecret, credential);
    const QString salt = *t.storage.read(keys::localSalt);
    // The credential is whole again but cannot be verified without its salt.
    t.storage.remove(keys::localSalt);
    EXPECT_EQ(signIn(*screen, "awa", "pw"), wrongCredential);
    t.storage.write(keys::localSalt, salt);
    // Succeeds once the salt is back, which shows that the refusal just before came from the salt
    // alone.
    EXPECT_EQ(signIn(*screen, "awa", "pw"), QString());

    // A removed credential gives the other message: there is no profile at all, rather than one
    // that does not match.
    t.storage.remove(keys::localSecret);
    EXPECT_EQ(signIn(*screen, "awa", "pw"), noCachedProfile);
}

// One screen serves both attempts, so the choice between server and local check has to be made at
// submission, not when the screen is built. The helper's own login makes the baseline 1; the
// offline attempt leaves it there and the online one makes it 2.
TEST_F(SignInTest, TheSubmissionFollowsTheConnectivityAtThatMoment) {
    signInOnlineOnce("awa", "pw");
    auto screen = makeScreen();
    t.network.setOnline(false);
    const int before = server.count("/auth/login");
    EXPECT_EQ(signIn(*screen, "awa", "pw"), QString());
    EXPECT_EQ(server.count("/auth/login"), before);
    t.network.setOnline(true);
    EXPECT_EQ(signIn(*screen, "awa", "pw"), QString());
    EXPECT_EQ(server.count("/auth/login"), before + 1);
}

namespace {

// A system secret store that keeps the token but refuses the credential.
class CredentialRefusingStore final : public SecretStore {
public:
    // Tells an absent key from an empty value, which value() alone would not do.
    std::optional<QString> read(const QString& key) override {
        if (!values.contains(key))
            return std::nullopt;
        return values.value(key);
    }
    // Reports failure for the credential and stores nothing, so a later read of that key finds no
    // value. Other keys are written normally.
    bool write(const QString& key, const QString& value) override {
        if (key == keys::localSecret)
            return false;
        values.insert(key, value);
        return true;
    }
    bool remove(const QString& key) override {
        values.remove(key);
        return true;
    }
    QHash<QString, QString> values;
};

} // namespace

TEST_F(SignInTest, ACredentialThatCannotBeKeptLeavesTheNewTokenAndRefusesOfflineLater) {
    // The screens see the storage as the application builds it: secrets
    // routed to the system store, the rest in the plain file.
    SessionStorage storage(t.storage, std::make_unique<CredentialRefusingStore>());
    // The client and the session are rebuilt on the routed storage, and all three pointers in ctx
    // are replaced, so that no part of the sign-in still writes through the fixture's own objects.
    sync::ApiClient routedApi(&storage, &appInfo, *sync::makeServerAddress(server.url()));
    AuthSession routedAuth(storage);
    ctx.storage = &storage;
    ctx.api = &routedApi;
    ctx.auth = &routedAuth;
    QSignalSpy signedIn(&routedAuth, &AuthSession::signedIn);
    auto screen = makeScreen();

    const QString error = signIn(*screen, "awa", "pw");

    EXPECT_TRUE(error.startsWith(QStringLiteral("Erreur de connexion : "))) << error.toStdString();
    // The token has been accepted and stored, yet the attempt counts as failed: no signedIn signal
    // and no marking call.
    EXPECT_EQ(signedIn.count(), 0);
    EXPECT_EQ(storage.read(keys::authToken), QStringLiteral("tok-1"));
    EXPECT_FALSE(t.storage.contains(keys::authToken)); // never in the plain file
    EXPECT_FALSE(storage.read(keys::localSecret).has_value());
    EXPECT_EQ(server.count("/mark-client"), 0);

    // With the token still stored but no credential, offline is refused.
    t.network.setOnline(false);
    EXPECT_EQ(signIn(*screen, "awa", "pw"), noCachedProfile);
    EXPECT_EQ(signedIn.count(), 0);
}
