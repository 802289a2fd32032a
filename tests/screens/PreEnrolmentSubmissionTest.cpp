/*
 * Drives the access step that closes the pre-enrolment wizard, and the follow-up screen after it,
 * against a scripted server and a local database. A submission test stores the wizard's answers in
 * the session, opens the step online or offline, types passwords and submits, then checks what was
 * sent or queued, what was deleted locally and which address the frame ended on. Online, the
 * server's answer is recorded for the follow-up; offline, a mutation goes to the outbox. A refused
 * submission stays on the step, and an incomplete file goes back to an earlier one. Answers and
 * network state must be set before the step opens.
 */
#include "ui/screens/enrolment/PreEnrolmentSubmission.h"

#include "tests/screens/ProductFrame.h"
#include "ui/kit/SaveButton.h"
#include "ui/screens/common/WizardStep.h"
#include "ui/screens/enrolment/PreEnrolmentStore.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUuid>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::enrolment;
using brevaro::screens::common::WizardState;
using brevaro::screens::testing::payloadOf;
using brevaro::sync::testing::awaitTask;
using Reply = brevaro::sync::testing::ScriptedServer::Reply;
using Request = brevaro::sync::testing::ScriptedServer::Request;

namespace {

const QByteArray kAccountPath = "/api/v1/auth/famille/compte-existant";
const QByteArray kSubmitPath = "/api/v1/auth/famille/inscrire";

// Keeps the addresses it is asked to open; refuses what the system opener refuses.
class RecordingOpener final : public host::Opener {
public:
    QStringList opened;
    void openUrl(const QString& address) override {
        const QString scheme = QUrl(address).scheme();
        // Throwing before the address is stored keeps opened empty for a refused link, so a
        // javascript: address leaves nothing behind and the screen has an error to report.
        if (scheme != "http" && scheme != "https")
            throw host::HostError(QStringLiteral("adresse refusée"));
        opened << address;
    }
    void revealItemInDir(const QString&) override {}
};

// Every answer of steps 1 to 6.
const QJsonObject kComplete{
    {"etablissement_id", 3},
    {"nom", "KONÉ"},
    {"prenom", "Aïcha"},
    {"date_naissance", "2014-03-02"},
    {"saisi_par", "parent"},
    {"ecole_precedente", "EPP Cocody"},
    {"classe_precedente", "CM2"},
    {"niveau_id", 12},
    {"statut_eleve", "AFF"},
    {"sans_matricule", true},
    {"nom_parent", "Koné"},
    {"prenom_parent", "Mariam"},
    {"telephone_parent", "0701020304"},
};

// Joins the frame to a scripted server and a recording opener. The handler reads existingAccount,
// submitStatus and submitAnswer at the moment of a request, so a test may set them after SetUp as
// long as it does so before that request is made.
struct PreEnrolmentSubmissionTest : ::testing::Test, brevaro::screens::testing::ProductFrame {
    RecordingOpener opener;
    QList<QByteArray> asked;
    bool existingAccount = false;
    // The id P/7 contains a slash, which has to be percent-encoded to fit in one path segment.
    // With wave_url null and wave_actif true, payment is on offer but its link must be fetched on
    // demand.
    QByteArray submitAnswer =
        R"({"data":{"preinscription":{"id":"P/7","numero_dossier":"PRE-2025-0007",)"
        R"("school_relation":"linked"},"facturation":{"libelle_inscription":"Frais 6e",)"
        R"("montant_inscription":25000,"montant_scolarite":150000},"wave_url":null,)"
        R"("options_paiement":{"wave_actif":true}}})";
    int submitStatus = 200;

    void SetUp() override {
        // Pulled levels: an incomplete file sent back to step 3 asks the server nothing.
        rig.local.exec("INSERT INTO preinscription_niveaux (id, code, libelle) VALUES ('12', '6E', 'Sixième')");
        rig.ctx.host.opener = &opener;
        rig.server.setHandler([this](const Request& r) {
            asked << r.path;
            if (r.path == kAccountPath)
                return Reply::json(200, existingAccount ? R"({"data":{"compte_existant":true}})"
                                                        : R"({"data":{"compte_existant":false}})");
            if (r.path == kSubmitPath)
                return Reply::json(submitStatus, submitAnswer);
            // The path is matched in its encoded form, so an id sent unescaped as P/7 would miss
            // this route and get the 503 below.
            if (r.path == "/api/v1/preinscriptions/P%2F7/paiement-wave")
                return Reply::json(200, R"({"data":{"url":"https://pay.wave.test/c/77"}})");
            // The follow-up test relies on this fallback: file 99 has no route, so its expected
            // error text is indisponible.
            return Reply::json(503, R"({"message":"indisponible"})");
        });
    }
    void setState(const QJsonObject& s) {
        WizardState w(&rig.t.session, kPreEnrolmentStateKey);
        // merge adds to what is already stored, so without the clear an answer removed for one
        // case, such as niveau_id, would survive from the case before.
        w.clear();
        w.merge(s);
    }
    QList<QJsonObject> bodiesFor(const QByteArray& path) const {
        QList<QJsonObject> bodies;
        for (const Request& r : rig.server.requests())
            if (r.path == path)
                bodies << QJsonDocument::fromJson(r.body).object();
        return bodies;
    }
    bool stateKept() const { return rig.t.session.contains(kPreEnrolmentStateKey); }
    // A missing key gives an empty object, so an empty record means that no follow-up was stored.
    QJsonObject record() const {
        return QJsonDocument::fromJson(rig.t.session.read(kFollowUpKey).value_or(QString()).toUtf8())
            .object();
    }
    // The network is set before the frame opens, so the step starts in the wanted mode; the wait
    // then lasts until its check is done. EXPECT is used because GoogleTest's ASSERT needs a
    // function returning void, so callers must test the pointer themselves.
    FamilyAccessStep* openAccess(bool online) {
        rig.t.network.setOnline(online);
        open();
        go("/preinscriptions/acces");
        auto* step = screen<FamilyAccessStep>();
        EXPECT_NE(step, nullptr);
        if (step)
            EXPECT_TRUE(QTest::qWaitFor([&] { return step->isChecked(); }, 5000));
        return step;
    }
    // The confirmation is filled in even when the step does not show it, which lets the
    // existing-account case prove that its content is ignored. Once a submission has gone through,
    // the caller's step pointer must no longer be used.
    void submit(FamilyAccessStep* step, const QString& password, const QString& confirmation) {
        step->passwordField()->setText(password);
        step->confirmationField()->setText(confirmation);
        // A submission that goes through leaves the step.
        QPointer<FamilyAccessStep> alive(step);
        step->submitButton()->click();
        // The pointer is tested before the button is read, since QPointer turns null when the step
        // is destroyed. A refusal leaves the step alive, and then the end of the saving state
        // stops the wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !alive || !alive->submitButton()->isSaving(); }, 5000));
        settle();
    }
};

TEST_F(PreEnrolmentSubmissionTest, PasswordRulesOfANewAccountAndTheExistingAccountsOneField) {
    struct Case {
        const char* name;
        bool existing;
        QString password, confirmation, error;
    };
    // Seven characters fail and eight pass, but only for a new account: an existing parent's
    // password is accepted at three. An empty error means the submission must go through.
    const QList<Case> cases{
        {"seven characters", false, "1234567", "1234567", FamilyAccessStep::kTooShort},
        {"not confirmed", false, "12345678", "12345679", FamilyAccessStep::kMismatch},
        {"eight, confirmed", false, "12345678", "12345678", {}},
        {"existing account, short", true, "abc", "ignored", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setState(kComplete);
        rig.local.exec("DELETE FROM offline_mutations");
        existingAccount = c.existing;
        auto* step = openAccess(true);
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(step->isExistingAccount(), c.existing);
        EXPECT_EQ(step->confirmationShown(), !c.existing);
        EXPECT_EQ(step->intro()->text(), c.existing
                                             ? "Compte parent existant — saisissez le mot de passe du parent."
                                             : "Créez le mot de passe du compte parent.");
        EXPECT_EQ(step->passwordField()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(step->confirmationField()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(step->submitButton()->text(), QStringLiteral("Enregistrer le dossier"));
        EXPECT_FALSE(step->offlineNoticeShown());
        // Drops the requests of the cases before. Two cases submit successfully, so without this
        // the last one would find two bodies.
        rig.server.clearRequests();
        submit(step, c.password, c.confirmation);
        const QList<QJsonObject> sent = bodiesFor(kSubmitPath);
        if (c.error.isEmpty()) {
            ASSERT_EQ(sent.size(), 1);
            EXPECT_EQ(sent.first().value("password").toString(), c.password);
            EXPECT_EQ(sent.first().value("password_confirmation").toString(), c.password);
            EXPECT_EQ(path(), kFollowUpAddress);
        } else {
            EXPECT_EQ(step->errorText(), c.error);
            EXPECT_TRUE(sent.isEmpty());
            EXPECT_TRUE(stateKept());
        }
        // value_or covers the successful cases, where the state is gone. In the refused ones it
        // remains, and the typed password must not have been written to it.
        EXPECT_FALSE(rig.t.session.read(kPreEnrolmentStateKey).value_or("").contains(c.password));
    }
}

TEST_F(PreEnrolmentSubmissionTest, AnOnlineFileOpensItsFollowUpWithAmountsAndTheWaveLink) {
    setState(kComplete);
    rig.local.exec("INSERT INTO preinscription_drafts (id, payload) VALUES ('active', '{}')");
    auto* step = openAccess(true);
    ASSERT_NE(step, nullptr);
    submit(step, "motdepasse", "motdepasse");
    const QJsonObject payload = bodiesFor(kSubmitPath).value(0);
    // Comparing the whole object also catches extra members. Unanswered fields go out as explicit
    // nulls or false, and sans_matricule is not sent at all: it shows only as a null
    // matricule_desps.
    EXPECT_EQ(payload, (QJsonObject{
                           {"etablissement_id", 3},
                           {"niveau_id", 12},
                           {"nom", "KONÉ"},
                           {"prenom", "Aïcha"},
                           {"date_naissance", "2014-03-02"},
                           {"lieu_naissance", QJsonValue::Null},
                           {"ecole_precedente", "EPP Cocody"},
                           {"classe_precedente", "CM2"},
                           {"preinscription_etat_faite", false},
                           {"reference_inscription_etat", QJsonValue::Null},
                           {"numero_extrait_naissance", QJsonValue::Null},
                           {"statut_eleve", "AFF"},
                           {"matricule_desps", QJsonValue::Null},
                           {"nom_parent", "Koné"},
                           {"prenom_parent", "Mariam"},
                           {"profession_parent", QJsonValue::Null},
                           {"telephone_parent", "0701020304"},
                           {"telephone_eleve", QJsonValue::Null},
                           {"redoublant", false},
                           {"saisi_par", "parent"},
                           {"password", "motdepasse"},
                           {"password_confirmation", "motdepasse"},
                           {"parcours_court", false},
                           {"device_name", "Oska Desktop Client"},
                       }));
    EXPECT_FALSE(stateKept());
    EXPECT_EQ(rig.local.count("preinscription_drafts"), 0);
    EXPECT_TRUE(rig.outbox().isEmpty());
    EXPECT_EQ(record().value("numero_dossier").toString(), QStringLiteral("PRE-2025-0007"));

    ASSERT_EQ(path(), kFollowUpAddress);
    auto* follow = screen<PreEnrolmentFollowUp>();
    ASSERT_NE(follow, nullptr);
    const QString nnbsp = QString(QChar(0x202F));
    EXPECT_EQ(follow->texts(),
              (QStringList{"Numéro de dossier", "PRE-2025-0007", "Frais 6e",
                           "Inscription : 25" + nnbsp + "000 F", "Scolarité : 150" + nnbsp + "000 F"}));
    ASSERT_TRUE(follow->waveShown());
    follow->waveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opener.opened.isEmpty(); }, 5000));
    EXPECT_EQ(opener.opened, QStringList{"https://pay.wave.test/c/77"});
    EXPECT_EQ(record().value("wave_url").toString(), QStringLiteral("https://pay.wave.test/c/77"));
    const QList<QJsonObject> waveAsked = bodiesFor("/api/v1/preinscriptions/P%2F7/paiement-wave");
    ASSERT_EQ(waveAsked.size(), 1);
    // The wizard state is already gone at this point, so the phone number must have been kept past
    // the submission.
    EXPECT_EQ(waveAsked.first(), (QJsonObject{{"telephone_parent", "0701020304"}}));
}

TEST_F(PreEnrolmentSubmissionTest, FollowUpStatesAndWaveFailures) {
    // Nothing stored: back to step 1 in place of the entry.
    rig.t.network.setOnline(true);
    open();
    go(kFollowUpAddress);
    ASSERT_TRUE(QTest::qWaitFor([&] { return path() == "/preinscriptions"; }, 2000));
    // A third entry would mean the redirect was pushed on top. With two, going back leads to
    // /dossiers and not to the follow-up again.
    EXPECT_EQ(frame->router().entries(), (QStringList{"/dossiers", "/preinscriptions"}));

    // The query alone is enough for the waiting text: there is still no record, and without
    // pending=1 the screen would redirect as above.
    go(kFollowUpAddress + QStringLiteral("?pending=1"));
    auto* follow = screen<PreEnrolmentFollowUp>();
    ASSERT_NE(follow, nullptr);
    EXPECT_EQ(follow->texts(), (QStringList{"Dossier en attente de synchronisation",
                                            "Reconnectez-vous et synchronisez pour obtenir le numéro de "
                                            "dossier et le lien Wave."}));
    EXPECT_FALSE(follow->waveShown());

    struct Case {
        const char* name;
        QJsonObject record;
        bool online, waveShown;
        QString error; // after a press, when shown
        QStringList opened;
    };
    // A pending school relation hides the button even with Wave active, and so does an inactive
    // option without a link, while a known link shows it by itself. A missing file id is only
    // reported once the button is pressed.
    const QList<Case> cases{
        {"relation pending hides Wave",
         {{"preinscription_id", 4},
          {"school_relation", "pending"},
          {"options_paiement", QJsonObject{{"wave_actif", true}}}},
         true,
         false,
         {},
         {}},
        {"Wave off and no link",
         {{"preinscription_id", 4}, {"options_paiement", QJsonObject{{"wave_actif", false}}}},
         true,
         false,
         {},
         {}},
        {"a known link is opened as it is",
         {{"wave_url", "https://pay.wave.test/known"}},
         true,
         true,
         {},
         {"https://pay.wave.test/known"}},
        {"a link the opener refuses",
         {{"wave_url", "javascript:alert(1)"}},
         true,
         true,
         PreEnrolmentFollowUp::kWaveUnavailable,
         {}},
        {"no file id",
         {{"options_paiement", QJsonObject{{"wave_actif", true}}}},
         true,
         true,
         "Dossier non synchronisé — synchronisez d'abord.",
         {}},
        {"the server fails",
         {{"preinscription_id", 99}, {"options_paiement", QJsonObject{{"wave_actif", true}}}},
         true,
         true,
         "indisponible",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opener.opened.clear();
        rig.t.session.write(kFollowUpKey, QString::fromUtf8(QJsonDocument(c.record).toJson()));
        rig.t.network.setOnline(c.online);
        // Passing through another address makes the second go a real move, made after the new
        // record is stored; otherwise the frame would already be on the follow-up.
        go("/preinscriptions");
        go(kFollowUpAddress);
        follow = screen<PreEnrolmentFollowUp>();
        ASSERT_NE(follow, nullptr);
        EXPECT_EQ(follow->waveShown(), c.waveShown);
        if (c.record.value("school_relation") == QJsonValue("pending"))
            EXPECT_TRUE(follow->texts().contains(
                "L'école doit confirmer le rattachement avant tout paiement en ligne."));
        if (!c.waveShown)
            continue;
        follow->waveButton()->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !follow->errorText().isEmpty() || !opener.opened.isEmpty(); }, 5000));
        EXPECT_EQ(follow->errorText(), c.error);
        EXPECT_EQ(opener.opened, c.opened);
    }
}

TEST_F(PreEnrolmentSubmissionTest, AnOfflineFileIsQueuedAndItsPasswordsLeaveOnceDelivered) {
    setState(kComplete);
    rig.local.exec("INSERT INTO preinscription_drafts (id, payload) VALUES ('active', '{}')");
    auto* step = openAccess(false);
    ASSERT_NE(step, nullptr);
    EXPECT_TRUE(step->offlineNoticeShown());
    EXPECT_EQ(step->submitButton()->text(), QStringLiteral("Enregistrer hors-ligne"));
    submit(step, "motdepasse", "motdepasse");
    EXPECT_FALSE(asked.contains(kAccountPath));
    EXPECT_FALSE(asked.contains(kSubmitPath));

    const QList<QJsonObject> outbox = rig.outbox();
    ASSERT_EQ(outbox.size(), 1);
    EXPECT_EQ(outbox.first().value("entity_type").toString(), QStringLiteral("preinscription"));
    EXPECT_EQ(outbox.first().value("action").toString(), QStringLiteral("CREATE_PREINSCRIPTION"));
    // Text that is no UUID parses to a null one, whose version is not Random, so this checks both
    // the form and the kind of the id.
    EXPECT_EQ(QUuid(outbox.first().value("entity_id").toString()).version(), QUuid::Random);
    // The password has to stay in the queued row until delivery, because the submission is sent
    // later from there.
    EXPECT_EQ(payloadOf(outbox.first()).value("password").toString(), QStringLiteral("motdepasse"));
    EXPECT_EQ(rig.local.count("preinscription_drafts"), 0);
    EXPECT_FALSE(stateKept());
    EXPECT_EQ(record(), (QJsonObject{{"pending_sync", true}, {"telephone_parent", "0701020304"}}));
    EXPECT_EQ(path(), kFollowUpAddress);
    EXPECT_EQ(frame->router().current().queryValue("pending"), QStringLiteral("1"));

    // The push that delivers it strips the passwords from the stored row.
    rig.server.setHandler([](const Request& r) {
        if (r.path == "/api/v1/desktop/sync/push")
            return Reply::json(200, R"({"success":true,"mutation_results":{}})");
        return Reply::json(503, R"({"message":"indisponible"})");
    });
    rig.t.network.setOnline(true);
    rig.settle();
    awaitTask(rig.engine->triggerSync());
    // The row stays in the outbox after delivery, so its payload can still be read: both password
    // members are gone and the other answers remain.
    const QJsonObject delivered = rig.outbox().value(0);
    EXPECT_EQ(delivered.value("status").toString(), QStringLiteral("SYNCED"));
    const QJsonObject stored = payloadOf(delivered);
    EXPECT_FALSE(stored.contains("password"));
    EXPECT_FALSE(stored.contains("password_confirmation"));
    EXPECT_EQ(stored.value("nom").toString(), QStringLiteral("KONÉ"));
}

TEST_F(PreEnrolmentSubmissionTest, AnIncompleteFileSendsNothingAndOpensTheFirstStepLackingAnAnswer) {
    struct Case {
        const char* name;
        QJsonObject state;
        QString opened;
    };
    // Each variant breaks one requirement of a complete file. The status AFF calls for a number
    // unless sans_matricule is set, and a state pre-enrolment marked as done calls for its
    // reference.
    QJsonObject noLevel = kComplete;
    noLevel.remove("niveau_id");
    QJsonObject assignedWithoutNumber = kComplete;
    assignedWithoutNumber.remove("sans_matricule");
    QJsonObject stateDoneWithoutReference = kComplete;
    stateDoneWithoutReference.insert("preinscription_etat_faite", true);
    const QList<Case> cases{
        {"emptied wizard", {}, "/preinscriptions"},
        {"no level", noLevel, "/preinscriptions/niveau"},
        {"assigned without number", assignedWithoutNumber, "/preinscriptions/statut"},
        {"state pre-enrolment without reference", stateDoneWithoutReference, "/preinscriptions/complements"},
    };
    // Online and offline submissions take different routes, and the check for missing answers must
    // come before either. The outbox and asked are not reset between rounds, so a single leak
    // makes the later rounds fail too.
    for (const bool online : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (online ? " online" : " offline"));
            setState(c.state);
            auto* step = openAccess(online);
            ASSERT_NE(step, nullptr);
            submit(step, "motdepasse", "motdepasse");
            EXPECT_EQ(path(), c.opened);
            EXPECT_TRUE(rig.outbox().isEmpty());
            EXPECT_FALSE(asked.contains(kSubmitPath));
        }
    }
}

TEST_F(PreEnrolmentSubmissionTest, ARefusedSubmissionShowsTheServersMessageAndKeepsTheState) {
    setState(kComplete);
    submitStatus = 422;
    submitAnswer = R"({"message":"Le niveau demandé n'existe pas."})";
    auto* step = openAccess(true);
    ASSERT_NE(step, nullptr);
    submit(step, "motdepasse", "motdepasse");
    // The text is the server's message member, unchanged. With the state kept and no record
    // written, the file can be submitted again from the same step.
    EXPECT_EQ(step->errorText(), QStringLiteral("Le niveau demandé n'existe pas."));
    EXPECT_EQ(path(), QStringLiteral("/preinscriptions/acces"));
    EXPECT_TRUE(stateKept());
    EXPECT_TRUE(record().isEmpty());
}

} // namespace
