// The profile screen on the reference server: the load and its failure, the
// save merged into the stored user record, the password change with the
// offline credential following it, the deactivation; no password is left
// in the logs, the storage, offline.db or the server's files.

#include "tests/screens/ReferenceSchool.h"
#include "ui/screens/profile/ProfileScreen.h"

#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <gmock/gmock.h>
#include <limits>

using brevaro::screens::profile::ProfileScreen;
using brevaro::screens::testing::named;
using brevaro::screens::testing::ScreenRig;
using Reply = brevaro::sync::testing::ScriptedServer::Reply;
namespace keys = brevaro::shell::keys;

namespace {

// Serves both as the login name sent to the server and as the address the profile form must show
// after loading.
const QString kSecretary = QStringLiteral("secretaire@demo.brevaro.test");
// Has to be a text found nowhere else, because the password test searches the logs, the storage
// and whole files for it.
const QString kNewPassword = QStringLiteral("Nouveau-Secret-2026");

// Returns once the first load has ended, well or badly. The wait uses EXPECT because a fatal
// assertion cannot stand in a function that returns a value. The default limits keep the password
// derivation cheap; a test can pass others to make it fail.
std::unique_ptr<ProfileScreen> openProfile(ScreenRig& rig,
                                           brevaro::shell::PwhashLimits limits = brevaro::shell::PwhashLimits::minimum()) {
    auto screen = std::make_unique<ProfileScreen>(rig.ctx, nullptr, limits);
    screen->resize(1100, 900);
    screen->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 10000));
    return screen;
}

QLineEdit* field(ProfileScreen& s, const QString& label) {
    return named<QLineEdit>(&s, label);
}

// Compares the whole text, trailing spaces included, and gives null if no button has it.
QPushButton* button(ProfileScreen& s, const QString& text) {
    for (QPushButton* b : s.findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Also returns true at once when the click started nothing, so the tests check the message or the
// effect afterwards.
bool done(ProfileScreen& s) {
    return QTest::qWaitFor([&] { return !s.isBusy(); }, 10000);
}

// isVisibleTo() looks at the label and its parents up to the screen, so a label inside a hidden
// section does not count as shown.
bool shows(ProfileScreen& s, const QString& text) {
    for (QLabel* label : s.findChildren<QLabel*>()) {
        if (label->text() == text && label->isVisibleTo(&s))
            return true;
    }
    return false;
}

// insert() adds at the cursor, so the old text has to be cleared first.
void setText(QLineEdit* edit, const QString& text) {
    edit->clear();
    edit->insert(text);
}

// The reference school with the rig signed in as the secretary, her user
// record as the sign-in screen builds it: the school with its id.
struct SignedIn : brevaro::screens::testing::SignedInSchool {
    // Adds the school to the record the rig already has and writes the whole back. With this id
    // the active school is 1, which the save and photo tests check again after the record has been
    // rewritten.
    SignedIn() {
        QJsonObject user = *rig->auth->currentUser();
        user.insert("etablissement", QJsonObject{{"id", 1}, {"nom", "Groupe Scolaire Les Flamboyants"}});
        rig->t.storage.write(keys::user, QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)));
    }
    // The offline credential the last online sign-in of `identifier` left.
    void keepCredential(const QString& identifier, const QString& password) {
        // The salt is stored along with the secret because the check derives from both: a
        // credential made with another salt would not open.
        const QString salt = QStringLiteral("5f0c2f8e-9a41-4c3e-8d43-6f1b2a7c9e10");
        rig->t.storage.write(keys::localSalt, salt);
        const QString normalised = brevaro::shell::normaliseIdentifier(identifier);
        rig->t.storage.write(keys::localSecret,
                             brevaro::shell::credentialJson(
                                 normalised, *brevaro::shell::deriveCredential(salt, normalised, password,
                                                                              brevaro::shell::PwhashLimits::minimum())));
    }
    // False when nothing is stored, when the credential belongs to another account or when the
    // password does not match. `identifier` is compared as given, so it must already be in the
    // normalised form that keepCredential() stored.
    bool credentialOpensWith(const QString& identifier, const QString& password) const {
        const auto stored = brevaro::shell::parseCredential(rig->t.storage.read(keys::localSecret));
        return stored && stored->identifiant == identifier &&
               brevaro::shell::verifyCredential(stored->hash, *rig->t.storage.read(keys::localSalt), identifier,
                                                password);
    }
    // Asks the server directly, under another device name and past the screen, which tells whether
    // a change really reached the account.
    int loginStatus(const QString& password) {
        return http
            ->post("/api/v1/auth/login",
                   QJsonObject{{"login", kSecretary}, {"password", password}, {"device_name", "Oska Desktop Client"}},
                   {{}, "autre-poste"})
            .status;
    }
};

} // namespace

// The cases cover the fallbacks. Names in lower case give capital initials, "awa diop" becoming
// "AD"; with no first name a U takes its place, so Koné alone gives "UK". A role without a label
// of its own is shown as it is, and a missing one as "Utilisateur".
TEST(Profile, InitialsRoleAndSchoolFollowTheProfile) {
    const struct {
        const char* profile;
        const char* initials;
        const char* role;
        const char* school;
    } cases[] = {
        {R"({"prenom":"awa","nom":"diop","role":"secretaire","etablissement":{"nom":"Lycée A"}})", "AD", "Secrétariat",
         "Lycée A"},
        {R"({"nom":"Koné","role":"caissier"})", "UK", "caissier", ""},
        {R"({"prenom":"Ali","nom":"Sy"})", "AS", "Utilisateur", ""},
    };
    for (const auto& c : cases) {
        ScreenRig rig(true);
        // Puts the profile under `data`, the envelope in which the screen expects the answer.
        const QByteArray body = QByteArray(R"({"success":true,"data":)") + c.profile + "}";
        rig.server.setHandler([body](const auto&) { return Reply::json(200, body); });
        auto screen = openProfile(rig);
        EXPECT_TRUE(shows(*screen, QString::fromUtf8(c.initials))) << c.profile;
        EXPECT_TRUE(shows(*screen, QString::fromUtf8(c.role))) << c.profile;
        // An empty school in the table means that the profile has none, so there is no label to
        // look for.
        if (*c.school)
            EXPECT_TRUE(shows(*screen, QString::fromUtf8(c.school))) << c.profile;
    }
}

// Used as a StrictMock, so a call that was not announced, revealItemInDir() included, fails the
// test.
class MockOpener : public brevaro::host::Opener {
public:
    MOCK_METHOD(void, openUrl, (const QString& address), (override));
    MOCK_METHOD(void, revealItemInDir, (const QString& path), (override));
};

TEST(Profile, TheServicesPagesOpenUnderTheRootAddress) {
    ScreenRig rig(true);
    rig.server.setHandler([](const auto&) { return Reply::json(200, R"({"data":{"prenom":"Awa","nom":"Diop"}})"); });
    ::testing::StrictMock<MockOpener> opener;
    // Set before the screen is made. The mock is also declared before the screen, so it is still
    // there when the screen is destroyed.
    rig.ctx.host.opener = &opener;
    auto screen = openProfile(rig);
    const QString root = rig.api->rootUrl();
    // The link texts end in a space, which button() needs to find them.
    for (const auto& [link, path] : {std::pair{"Confidentialité ", "/confidentialite"},
                                     std::pair{"Conditions d'utilisation ", "/conditions-utilisation"},
                                     std::pair{"Supprimer mon compte ", "/supprimer-compte"}}) {
        // The pages sit directly under the root address. Each turn of the loop sets one
        // expectation and verifies it before the next, so a link that opened another link's page
        // would fail on its own turn.
        EXPECT_CALL(opener, openUrl(root + QString::fromUtf8(path)));
        QPushButton* b = button(*screen, QString::fromUtf8(link));
        ASSERT_NE(b, nullptr) << link;
        b->click();
        ::testing::Mock::VerifyAndClearExpectations(&opener);
    }
}

TEST(Profile, AFailedLoadShowsOnlyItsMessage) {
    ScreenRig rig(true);
    rig.server.setHandler([](const auto&) { return Reply::json(503, R"({"message":"Service en pause."})"); });
    auto screen = openProfile(rig);
    // The text is the one the server sent with its 503, not a general message of the screen.
    EXPECT_EQ(screen->placeholderText(), QStringLiteral("Service en pause."));
    // The form exists even after a failed load, so the test first makes sure that the field was
    // found and then that it is hidden.
    ASSERT_NE(field(*screen, "Prénom"), nullptr);
    EXPECT_FALSE(field(*screen, "Prénom")->isVisibleTo(screen.get()));
}

// The new profile wins key by key and what it lacks stays, such as the role. The school is merged
// one level deeper: the new name replaces the old one while id 3 remains, where a plain overwrite
// would have dropped the id.
TEST(Profile, MergingKeepsTheStoredSchoolIdWhenTheProfileHasNone) {
    const QJsonObject stored{{"id", 7},
                             {"prenom", "Awa"},
                             {"role", "secretaire"},
                             {"etablissement_id", 3},
                             {"etablissement", QJsonObject{{"id", 3}, {"nom", "Ancien nom"}}}};
    const QJsonObject merged = ProfileScreen::mergedUser(
        stored, QJsonObject{{"prenom", "Aminata"}, {"etablissement", QJsonObject{{"nom", "Nouveau nom"}}}});
    EXPECT_EQ(merged.value("prenom").toString(), "Aminata");
    EXPECT_EQ(merged.value("role").toString(), "secretaire");
    EXPECT_EQ(merged.value("etablissement").toObject(), (QJsonObject{{"id", 3}, {"nom", "Nouveau nom"}}));
    EXPECT_EQ(brevaro::shell::AuthSession::etablissementIdOf(merged), 3);
}

// One screen goes through a refusal and then a success, which also shows that the success removes
// the earlier error message.
TEST(Profile, SavingCopiesTheNewProfileOverTheUserRecordAndRefusalsKeepTheForm) {
    SignedIn s;
    auto screen = openProfile(*s.rig);
    ASSERT_EQ(field(*screen, "E-mail")->text(), kSecretary);

    setText(field(*screen, "E-mail"), "pas-une-adresse");
    button(*screen, "Enregistrer")->click();
    ASSERT_TRUE(done(*screen));
    EXPECT_EQ(screen->errorText(), QStringLiteral("Adresse e-mail invalide."));
    EXPECT_EQ(field(*screen, "E-mail")->text(), "pas-une-adresse");

    setText(field(*screen, "E-mail"), kSecretary);
    setText(field(*screen, "Prénom"), "Aminata");
    button(*screen, "Enregistrer")->click();
    // Checked before the event loop runs again, while the request is still under way. The other
    // two actions must be disabled during that time, so that two changes to the account cannot
    // overlap.
    EXPECT_TRUE(screen->isBusy());
    EXPECT_FALSE(button(*screen, "Modifier le mot de passe")->isEnabled());
    EXPECT_FALSE(button(*screen, "Désactiver mon compte")->isEnabled());
    ASSERT_TRUE(done(*screen));
    EXPECT_EQ(screen->errorText(), QString());
    EXPECT_EQ(screen->successText(), QStringLiteral("Informations personnelles mises à jour."));
    const QJsonObject user = *s.rig->auth->currentUser();
    EXPECT_EQ(user.value("prenom").toString(), "Aminata");
    // The save rewrites the stored user record; the session must still find its school in it.
    EXPECT_EQ(s.rig->auth->activeEtablissementId(), 1);
    EXPECT_EQ(user.value("etablissement").toObject().value("nom").toString(), "Groupe Scolaire Les Flamboyants");
}

TEST(Profile, APasswordChangeMovesTheOfflineCredentialToTheNewPasswordAndLeavesNoTrace) {
    SignedIn s;
    // The credential belongs to the account on screen and opens with the present password, so the
    // change has to replace it.
    s.keepCredential(kSecretary, s.demo.options.demoPassword);
    // Starts before the screen is made, so that its whole output is part of the search at the end.
    brevaro::support::ConsoleCapture console;
    auto screen = openProfile(*s.rig);

    // Refused: the message, the fields kept, the credential unchanged.
    setText(field(*screen, "Mot de passe actuel"), "pas-le-bon");
    setText(field(*screen, "Nouveau mot de passe"), kNewPassword);
    setText(field(*screen, "Confirmation"), kNewPassword);
    button(*screen, "Modifier le mot de passe")->click();
    ASSERT_TRUE(done(*screen));
    EXPECT_EQ(screen->errorText(), QStringLiteral("Le mot de passe actuel est incorrect."));
    EXPECT_EQ(field(*screen, "Nouveau mot de passe")->text(), kNewPassword);
    EXPECT_TRUE(s.credentialOpensWith(kSecretary, s.demo.options.demoPassword));

    // Only the current password is typed again: the refusal left the other two fields filled, and
    // this second attempt depends on it.
    setText(field(*screen, "Mot de passe actuel"), s.demo.options.demoPassword);
    button(*screen, "Modifier le mot de passe")->click();
    ASSERT_TRUE(done(*screen));
    EXPECT_EQ(screen->successText(), QStringLiteral("Mot de passe mis à jour. Reconnectez-vous sur vos appareils."));
    for (const char* label : {"Mot de passe actuel", "Nouveau mot de passe", "Confirmation"})
        EXPECT_EQ(field(*screen, label)->text(), QString()) << label;
    // Checked both ways: the new password must open the offline credential and the old one must
    // not. The sign-in after that shows that the server changed as well.
    EXPECT_TRUE(s.credentialOpensWith(kSecretary, kNewPassword));
    EXPECT_FALSE(s.credentialOpensWith(kSecretary, s.demo.options.demoPassword));
    EXPECT_EQ(s.loginStatus(kNewPassword), 200);
    // The screen is destroyed before the search, so anything written up to its end is searched
    // too.
    screen.reset();

    const QByteArray secret = kNewPassword.toUtf8();
    EXPECT_FALSE(console.lines().join('\n').contains(kNewPassword));
    for (const QString& key : s.rig->t.storage.keys())
        EXPECT_FALSE(s.rig->t.storage.read(key)->contains(kNewPassword)) << key.toStdString();
    // The outbox holds changes waiting to be sent, so a password change must not be put there.
    EXPECT_TRUE(s.rig->outbox().isEmpty());
    // Searches the folder of the local database and that of the server, subfolders included, for
    // the password's UTF-8 bytes.
    for (const QString& dir : {s.rig->local.dir.path(), s.demo.dir.path()}) {
        QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_FALSE(f.readAll().contains(secret)) << f.fileName().toStdString();
        }
    }
}

// Covers the two ways the offline credential does not follow the change. If it belongs to the
// cashier, the secretary's change must not touch it. If it is the secretary's own but the new one
// cannot be derived, it has to go, as it would still open with the old password.
TEST(Profile, AnotherAccountsCredentialStaysAndAFailedDerivationLeavesNone) {
    // libsodium refuses a memory limit beyond its maximum without trying.
    const brevaro::shell::PwhashLimits refused{brevaro::shell::PwhashLimits::minimum().opsLimit,
                                               std::numeric_limits<std::size_t>::max()};
    const struct {
        const char* owner;
        brevaro::shell::PwhashLimits limits;
        // True expects the stored text to be unchanged to the character, false expects the key to
        // be gone.
        bool kept;
    } cases[] = {
        {"caissiere@demo.brevaro.test", brevaro::shell::PwhashLimits::minimum(), true},
        {"secretaire@demo.brevaro.test", refused, false},
    };
    for (const auto& c : cases) {
        SignedIn s;
        s.keepCredential(QString::fromUtf8(c.owner), "Mot-De-Passe-Ancien");
        const QString before = *s.rig->t.storage.read(keys::localSecret);
        auto screen = openProfile(*s.rig, c.limits);
        setText(field(*screen, "Mot de passe actuel"), s.demo.options.demoPassword);
        setText(field(*screen, "Nouveau mot de passe"), kNewPassword);
        setText(field(*screen, "Confirmation"), kNewPassword);
        button(*screen, "Modifier le mot de passe")->click();
        ASSERT_TRUE(done(*screen));
        // The change counts as successful in both cases: a failed derivation costs the offline
        // sign-in, not the new password.
        ASSERT_FALSE(screen->successText().isEmpty()) << c.owner;
        EXPECT_EQ(s.rig->t.storage.read(keys::localSecret), c.kept ? std::optional<QString>(before) : std::nullopt)
            << c.owner;
    }
}

TEST(Profile, DeactivationAsksFirstThenClosesTheSession) {
    SignedIn s;
    auto screen = openProfile(*s.rig);
    // Watches the session rather than the screen, as the signal tells when the sign-out has really
    // taken place.
    QSignalSpy signedOut(s.rig->auth.get(), &brevaro::shell::AuthSession::signedOut);
    QLineEdit* password = field(*screen, "Mot de passe pour désactiver l'accès");
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);

    // Empty: refused as a required field, nothing asked.
    button(*screen, "Désactiver mon compte")->click();
    EXPECT_TRUE(s.rig->t.dialogs.shown().isEmpty());

    // Cancelled: nothing sent, the password kept.
    s.http->post("/__control/reset", QJsonObject{{"requests", true}});
    setText(password, "faux");
    // The answer is queued before the click because the question is asked and answered during it.
    s.rig->t.dialogs.queueConfirm(false);
    button(*screen, "Désactiver mon compte")->click();
    EXPECT_EQ(s.rig->t.dialogs.messages(brevaro::runtime::testing::ScriptedDialogs::Kind::Confirm),
              QStringList{QStringLiteral("Désactiver votre compte maintenant ?")});
    EXPECT_FALSE(screen->isBusy());
    EXPECT_EQ(password->text(), "faux");
    EXPECT_TRUE(s.http->get("/__control/requests").json().value("data").toArray().isEmpty());

    // Refused by the server.
    s.rig->t.dialogs.queueConfirm(true);
    // The field still holds "faux" from the cancelled attempt, so this time the wrong password
    // reaches the server.
    button(*screen, "Désactiver mon compte")->click();
    ASSERT_TRUE(done(*screen));
    EXPECT_EQ(screen->errorText(), QStringLiteral("Mot de passe incorrect."));
    // A refusal must leave the session as it was: the token stays and no sign-out is signalled.
    EXPECT_TRUE(s.rig->auth->hasToken());
    EXPECT_EQ(signedOut.count(), 0);

    setText(password, s.demo.options.demoPassword);
    s.rig->t.dialogs.queueConfirm(true);
    button(*screen, "Désactiver mon compte")->click();
    // Waits for the signal instead of done(), since success here ends in a closed session and not
    // in a message on the screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return signedOut.count() == 1; }, 10000));
    EXPECT_FALSE(s.rig->t.storage.read(keys::authToken).has_value());
    EXPECT_FALSE(s.rig->t.storage.read(keys::user).has_value());
    // The password is the right one, so the 403 comes from the account: it is closed on the server
    // and not merely signed out on this device.
    EXPECT_EQ(s.loginStatus(s.demo.options.demoPassword), 403);
}

TEST(Profile, PhotoFromTheHostsChooserIsCheckedThenSentAndShown) {
    SignedIn s;
    auto screen = openProfile(*s.rig);
    QPushButton* change = button(*screen, "Changer la photo");
    ASSERT_NE(change, nullptr);
    EXPECT_FALSE(screen->showsPhoto());
    // Counts the uploads in the server's own list of requests. This tells a refusal by the screen,
    // which leaves the count alone, from one by the server, which raises it, although both show
    // the same message.
    auto avatarPosts = [&] {
        int n = 0;
        for (const QJsonValue& v : s.http->get("/__control/requests").json().value("data").toArray())
            n += v.toObject().value("path").toString() == "/api/v1/me/avatar";
        return n;
    };

    // None chosen: nothing happens.
    change->click();
    // With no file queued the chooser returns nothing. It must have been asked exactly once, and
    // for images.
    ASSERT_EQ(s.rig->t.files.asked(), QList<brevaro::host::FileFilter>{brevaro::host::FileFilter::Images});
    EXPECT_FALSE(screen->isBusy());
    EXPECT_EQ(screen->errorText(), QString());

    // Too large: refused before sending.
    s.rig->t.files.queueFile("grande.png", "image/png", QByteArray(ProfileScreen::maxPhotoBytes + 1, 'x'));
    change->click();
    EXPECT_EQ(screen->errorText(),
              QStringLiteral("La photo doit être une image PNG, JPEG ou WebP de 2 Mo au plus."));
    EXPECT_EQ(avatarPosts(), 0);

    // Refused by the server: not an image by its bytes.
    s.rig->t.files.queueFile("faux.png", "image/png", "GIF89a pas une photo");
    change->click();
    ASSERT_TRUE(done(*screen));
    EXPECT_EQ(screen->errorText(),
              QStringLiteral("La photo doit être une image PNG, JPEG ou WebP de 2 Mo au plus."));
    EXPECT_EQ(avatarPosts(), 1);

    // A one-pixel PNG.
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    // The name contains double quotes, and the upload must succeed all the same.
    s.rig->t.files.queueFile("moi \"photo\".png", "image/png", png);
    change->click();
    EXPECT_FALSE(button(*screen, "Enregistrer")->isEnabled());
    ASSERT_TRUE(done(*screen));
    EXPECT_EQ(screen->errorText(), QString());
    EXPECT_EQ(screen->successText(), QStringLiteral("Photo de profil mise à jour."));
    // The new address is read from the stored user record, so it shows that the answer was merged
    // there and not just drawn on the screen.
    const QString avatar = s.rig->auth->currentUser()->value("avatar_url").toString();
    EXPECT_TRUE(avatar.startsWith(s.demo.server.rootUrl().toString() + "/avatars/")) << avatar.toStdString();
    EXPECT_EQ(s.rig->auth->activeEtablissementId(), 1);
    // The picture may appear after the upload has ended, so it gets a wait of its own beyond
    // done().
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->showsPhoto(); }, 10000));
}
