// The back-to-school intake and the director's class confirmation, driven on
// the real screens against the in-process reference server's demo school.

#include "tests/screens/ReferenceSchool.h"
#include "tests/support/Pictures.h"
#include "ui/kit/Badge.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Fields.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/RecordsView.h"
#include "ui/screens/enrolment/IntakeScreens.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::enrolment;
namespace common = brevaro::screens::common;
using brevaro::screens::testing::ScreenRig;
namespace support = brevaro::support;

namespace {

// Root of the intake routes: the list is served here, and a file, its photo, category and
// documents lie below it, as in /91/pieces/releve_cepe.
const QString kFilesPath = QStringLiteral("/api/v1/educateur/preinscriptions");

// Chooses by the label a user sees, for options whose value the test does not know. It returns
// false and leaves the selection alone when the label is absent.
bool selectText(kit::Selector* field, const QString& text) {
    const int index = field->findText(text);
    if (index < 0)
        return false;
    field->setCurrentIndex(index);
    return true;
}

// Runs the event loop until the screen has finished loading, at most 10 seconds. A screen that is
// already idle passes at once, so call it after the action that starts the load.
template <typename S> void waitLoaded(S& screen) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.isLoading(); }, 10000));
}

// The demo school on the reference server, its educator signed in on the rig.
struct IntakeSchool {
    // Declared first so that it is destroyed last: the rig and the client that talk to this server
    // go before it.
    screens::testing::DemoServer demo;
    std::unique_ptr<ScreenRig> rig;
    std::unique_ptr<devserver::test::Http> http;
    devserver::test::Headers educator;

    // A separate step rather than a constructor, because ASSERT needs a function returning void.
    // It leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
    void start(const QString& login = QStringLiteral("educateur@demo.brevaro.test")) {
        QString error;
        ASSERT_TRUE(demo.server.start(&error)) << error.toStdString();
        // The address is read after the server has started, and both the rig and the direct client
        // are built on it.
        rig = std::make_unique<ScreenRig>(true, demo.server.rootUrl().toString());
        http = std::make_unique<devserver::test::Http>(demo.server.rootUrl());
        // Signs the rig in and returns headers for the test's own requests, so both act as the
        // same user.
        educator = screens::testing::signIn(*rig, *http, login, demo.options.demoPassword);
        ASSERT_FALSE(educator.token.isEmpty());
    }

    // Returns the whole data object: the record is under "preinscription", with "dossier_conforme"
    // beside it. An answer without data gives an empty object. The request also enters the
    // server's log.
    QJsonObject file(const QString& id) {
        return http->get(kFilesPath + QLatin1Char('/') + id, educator).json().value("data").toObject();
    }

    // The id of the file of that last name, as the server lists it.
    QString fileNamed(const QString& lastName) {
        // The demo list takes three pages, so four leave room for the files a test adds.
        for (int page = 1; page <= 4; ++page) {
            const QJsonArray files = http->get(kFilesPath + QStringLiteral("?page=%1").arg(page), educator)
                                         .json()
                                         .value("data")
                                         .toObject()
                                         .value("data")
                                         .toArray();
            for (const QJsonValue& f : files) {
                if (f.toObject().value("nom").toString() == lastName)
                    return QString::number(f.toObject().value("id").toInteger());
            }
        }
        // Empty means not found, which the creation test polls on as "not there yet".
        return {};
    }

    // Makes the server refuse the next count requests to that path with the given status and
    // message. With a count of 1 the following attempt goes through, which the retry tests build
    // on.
    void fail(const QString& path, int count, int status = 500, const QString& message = {}) {
        // A rule that was not accepted would let the later request succeed, so the test has to
        // stop here.
        ASSERT_EQ(http->post("/__control/fail",
                             QJsonObject{{"path", path}, {"count", count}, {"status", status}, {"message", message}})
                      .status,
                  200);
    }
};

// Enters just what the create button requires, with neither category nor photo. Calling it again
// restores these values, so a test can spoil one field at a time.
void fillNewFile(NewFileScreen& s) {
    s.lastNameField()->setText("Sanogo");
    s.firstNameField()->setText("Issa");
    s.sexField()->setValue("M");
    // Levels come from the server, so the option is found by its label and not by an assumed id.
    ASSERT_TRUE(selectText(s.levelField(), QStringLiteral("6ème")));
    s.statusField()->setValue("NAFF");
    s.parentNameField()->setText("Sanogo Bakary");
    s.parentPhoneField()->setText("0709080706");
}

TEST(IntakeScreens, ListFollowsEveryAnnouncedPageAndOpensAFile) {
    IntakeSchool school;
    ASSERT_NO_FATAL_FAILURE(school.start());
    IntakeListScreen list(school.rig->ctx);
    waitLoaded(list);
    ASSERT_EQ(list.files().size(), 45);
    const intake::FileSummary& first = list.files().first();
    EXPECT_EQ(first.name(), (first.firstName + " " + first.lastName).toUpper());
    EXPECT_TRUE(first.detail().contains(QStringLiteral(" · "))) << first.detail().toStdString();
    QSet<QString> statuses;
    // Taking what follows the first separator drops the level: "6ème · Payée" gives "Payée".
    for (const intake::FileSummary& f : list.files())
        statuses << f.detail().section(QStringLiteral(" · "), 1);
    EXPECT_EQ(statuses, (QSet<QString>{"À vérifier", "Payée", "Affectée", "Annulée"}));
    EXPECT_EQ(list.createButton()->text(), "Créer un dossier");

    // Three pages asked for, and not one more.
    const QJsonArray requests = school.http->get("/__control/requests").json().value("data").toArray();
    // The log also holds the sign-in and control calls, so it is filtered by path. Calling file()
    // or fileNamed() in this test would add entries under the same path and spoil the count.
    QStringList pages;
    for (const QJsonValue& r : requests) {
        // Cutting off the route leaves the query alone: the first request has none and gives an
        // empty text, the second gives "?page=2".
        if (r.toObject().value("path").toString().startsWith(kFilesPath))
            pages << r.toObject().value("path").toString().mid(kFilesPath.size());
    }
    EXPECT_EQ(pages, (QStringList{"", "?page=2", "?page=3"}));
}

TEST(IntakeScreens, OfflineTheNoticeShowsAndTheCallsAreStillMade) {
    IntakeSchool school;
    ASSERT_NO_FATAL_FAILURE(school.start());
    school.rig->t.network.setOnline(false);
    IntakeListScreen list(school.rig->ctx);
    NewFileScreen creation(school.rig->ctx);
    waitLoaded(list);
    waitLoaded(creation);
    // The two screens have different types, so they are handled through their common base.
    for (common::Screen* screen : std::initializer_list<common::Screen*>{&list, &creation}) {
        EXPECT_TRUE(screen->header()->isOfflineShown());
        QStringList notices;
        // The header may hold other badges, so the texts are collected and the notice is looked
        // for among them.
        for (const kit::Badge* badge : screen->header()->findChildren<kit::Badge*>())
            notices << badge->text();
        EXPECT_TRUE(notices.contains(intake::kOfflineNotice)) << notices.join(" | ").toStdString();
    }
    // The loopback server answers whatever the flag says.
    EXPECT_EQ(list.files().size(), 45);
    EXPECT_GE(creation.levelField()->optionCount(), 1);
    school.rig->t.network.setOnline(true);
    EXPECT_FALSE(list.header()->isOfflineShown());
    // If the return online starts a load, it is over before the screens are destroyed.
    waitLoaded(list);
}

TEST(IntakeScreens, ListReadsThePagesTheServerAnnouncesAndSaysWhenThereIsNone) {
    using Reply = sync::testing::ScriptedServer::Reply;
    // One file reused on each page, so the number of files listed equals the number of pages read;
    // its level and status must come out as "6ème · Payée".
    const QByteArray one = R"({"id":1,"prenom":"Awa","nom":"Koné","niveau":{"libelle":"6ème"},"statut":"payee"})";
    const struct {
        const char* what;
        QList<QByteArray> pages; // the answers, in the order asked
        // The first two cases script one answer more than should be asked for, so a screen that
        // reads on would show an extra file as well as a wrong count.
        int asked;
        int files;
    } cases[] = {
        {"no last_page: one page", {"{\"data\":{\"data\":[" + one + "]}}", "{\"data\":{\"data\":[" + one + "]}}"}, 1, 1},
        {"two announced pages",
         {"{\"data\":{\"data\":[" + one + "],\"current_page\":1,\"last_page\":2}}",
          "{\"data\":{\"data\":[" + one + "],\"current_page\":2,\"last_page\":2}}",
          "{\"data\":{\"data\":[" + one + "],\"current_page\":3,\"last_page\":2}}"},
         2, 2},
        {"nothing", {R"({"data":{"data":[],"current_page":1,"last_page":1}})"}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenRig rig(true);
        int asked = 0;
        rig.server.setHandler([&](const sync::testing::ScriptedServer::Request& r) {
            // Other routes get a 404 and are not counted. The path here comes without its query,
            // so page 2 matches as well.
            if (r.path != kFilesPath)
                return Reply::json(404, R"({"message":"inconnu"})");
            // Past the end of the list, value() falls back to an empty object instead of failing,
            // and the request is still counted.
            return Reply::json(200, c.pages.value(asked++, "{}"));
        });
        IntakeListScreen list(rig.ctx);
        waitLoaded(list);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(list.files().size(), c.files);
        EXPECT_EQ(list.list()->isShowingEmptyRow(), c.files == 0);
        if (c.files == 0)
            EXPECT_EQ(list.list()->emptyText(), IntakeListScreen::kEmptyText);
        else
            EXPECT_EQ(list.files().first().detail(), "6ème · Payée");
    }
}

TEST(IntakeScreens, ListShowsItsFailureAndLoadsOnRetry) {
    IntakeSchool school;
    ASSERT_NO_FATAL_FAILURE(school.start());
    // Set before the screen is built, because the first load starts with it; the single failure is
    // used up and the retry succeeds.
    school.fail(kFilesPath, 1, 500, QStringLiteral("Base indisponible."));
    IntakeListScreen list(school.rig->ctx);
    waitLoaded(list);
    EXPECT_EQ(list.errorText(), "Base indisponible.");
    list.retryButton()->click();
    waitLoaded(list);
    EXPECT_TRUE(list.errorText().isEmpty());
    EXPECT_EQ(list.files().size(), 45);

    // A director has no intake: the server refuses, in French.
    IntakeSchool other;
    // A second server with its own data, so the director's refusal does not depend on what the
    // first school went through.
    ASSERT_NO_FATAL_FAILURE(other.start(QStringLiteral("directeur@demo.brevaro.test")));
    IntakeListScreen refused(other.rig->ctx);
    waitLoaded(refused);
    // Only the presence of a message is checked, since its wording belongs to the server.
    EXPECT_FALSE(refused.errorText().isEmpty());
    EXPECT_TRUE(refused.files().isEmpty());
}

TEST(IntakeScreens, CreateIsEnabledOnlyWhenTheDeskHasWhatTheFileNeeds) {
    IntakeSchool school;
    ASSERT_NO_FATAL_FAILURE(school.start());
    NewFileScreen s(school.rig->ctx);
    waitLoaded(s);
    // isHidden reads the widget's own flag, so it works on a screen that was never shown, where
    // isVisible would be false throughout.
    ASSERT_FALSE(s.form()->isHidden());
    EXPECT_TRUE(s.loadingLabel()->isHidden());
    EXPECT_TRUE(s.errorLine()->isHidden());
    ASSERT_NO_FATAL_FAILURE(fillNewFile(s));
    EXPECT_TRUE(s.createButton()->isEnabled());

    const struct {
        const char* what;
        // Each change is applied to a correctly filled form, so the expected state depends on this
        // one step.
        std::function<void(NewFileScreen&)> change;
        bool enabled;
    } cases[] = {
        {"telephone of 7 after trimming", [](NewFileScreen& f) { f.parentPhoneField()->setText("  0709080 "); }, false},
        {"telephone of 8", [](NewFileScreen& f) { f.parentPhoneField()->setText(" 07090807 "); }, true},
        {"blank last name", [](NewFileScreen& f) { f.lastNameField()->setText("   "); }, false},
        {"blank first name", [](NewFileScreen& f) { f.firstNameField()->setText(""); }, false},
        {"blank parent", [](NewFileScreen& f) { f.parentNameField()->setText(" "); }, false},
        {"no sex", [](NewFileScreen& f) { f.sexField()->setValue(""); }, false},
        {"no level", [](NewFileScreen& f) { f.levelField()->setValue(""); }, false},
        {"no status", [](NewFileScreen& f) { f.statusField()->setValue(""); }, false},
        // The DESPS number is not part of the rule.
        {"AFF without a number", [](NewFileScreen& f) { f.statusField()->setValue("AFF"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the previous case; without it a blank name would keep the button disabled in the
        // cases that follow.
        ASSERT_NO_FATAL_FAILURE(fillNewFile(s));
        c.change(s);
        // The telephone needs eight characters once trimmed: "  0709080 " leaves seven and
        // disables the button, " 07090807 " leaves eight and enables it.
        EXPECT_EQ(s.createButton()->isEnabled(), c.enabled);
    }
    // "Matricule DESPS" only for an assigned pupil.
    s.statusField()->setValue("AFF");
    // The parent is asked because the field is hidden with its surroundings, and its own hidden
    // flag would not show that.
    EXPECT_FALSE(s.despsField()->parentWidget()->isHidden());
    s.statusField()->setValue("NAFF");
    EXPECT_TRUE(s.despsField()->parentWidget()->isHidden());
}

TEST(IntakeScreens, CreationSendsThePhotoTheCategoryAndEveryMarkInOrder) {
    IntakeSchool school;
    ASSERT_NO_FATAL_FAILURE(school.start());
    NewFileScreen s(school.rig->ctx);
    waitLoaded(s);
    ASSERT_NO_FATAL_FAILURE(fillNewFile(s));
    const QByteArray photo = support::pngPicture();
    // The rig's file chooser answers from this queue, so the picture has to be there before the
    // button is clicked.
    school.rig->t.files.queueFile("issa.png", "image/png", photo);
    s.photoButton()->click();
    EXPECT_EQ(school.rig->t.files.asked(), QList<host::FileFilter>{host::FileFilter::Images});

    // A mark made under one category is kept when another is chosen.
    ASSERT_TRUE(selectText(s.categoryField(), QStringLiteral("Ancien élève de l'école")));
    EXPECT_EQ(s.documentsTitle()->text(), "Documents à vérifier — Ancien élève de l'école");
    // This mark is made under the former-pupil category and must still be sent after the switch to
    // the sixth-form one.
    s.documentControls("dernier_bulletin").toggle->click();
    EXPECT_EQ(s.documentControls("dernier_bulletin").toggle->text(), "✓ Conforme, dossier reçu");
    ASSERT_TRUE(selectText(s.categoryField(), QStringLiteral("Inscription en 6ème")));
    // A file turns its toggle on; turned off again, the file still goes as compliant.
    school.rig->t.files.queueFile("acte.pdf", "application/pdf", "%PDF-1.4\n%%EOF\n");
    DocumentControls birth = s.documentControls("extrait_naissance");
    // The button is checked before use. The copied struct keeps pointers to live widgets, so the
    // texts read below are the current ones.
    ASSERT_NE(birth.attach, nullptr);
    birth.attach->click();
    EXPECT_EQ(birth.toggle->text(), "✓ Conforme, dossier reçu");
    EXPECT_EQ(birth.attach->text(), "Fichier joint — reprendre");
    EXPECT_EQ(birth.attach->accessibleName(), "Fichier joint — reprendre — Extrait de naissance");
    // Turned off on purpose: the server must still receive this document as compliant, because a
    // file is attached to it.
    birth.toggle->click();
    EXPECT_EQ(birth.toggle->text(), "Conforme, dossier reçu");

    s.createButton()->click();
    // The new id is not known to the test, so the server's list is polled until the name appears.
    // On a timeout the text stays empty and the next assertion stops the test.
    const QString id = [&] {
        QString found;
        (void)QTest::qWaitFor([&] { return !(found = school.fileNamed("Sanogo")).isEmpty(); }, 10000);
        return found;
    }();
    ASSERT_FALSE(id.isEmpty());
    // The button comes back once every step is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.createButton()->isEnabled(); }, 10000));
    // The file now exists on the server, so its identity stays locked and a later click cannot
    // send a different person for it.
    EXPECT_FALSE(s.lastNameField()->isEnabled());
    EXPECT_TRUE(s.errorLine()->isHidden()) << s.errorLine()->text().toStdString();

    const QJsonObject file = school.file(id).value("preinscription").toObject();
    // The category chosen last is the one stored, although the first mark was made under another.
    EXPECT_EQ(file.value("categorie_dossier").toString(), "sixieme");
    EXPECT_FALSE(file.value("photo_chemin").toString().isEmpty());
    // Keyed by document code, so the checks do not rely on the order in which the server lists
    // them.
    QHash<QString, QJsonObject> pieces;
    for (const QJsonValue& p : file.value("pieces").toArray())
        pieces.insert(p.toObject().value("code_piece").toString(), p.toObject());
    EXPECT_TRUE(pieces.value("dernier_bulletin").value("conforme").toBool());
    // Marked by hand without a file: compliant, but with no stored path, unlike the birth
    // certificate.
    EXPECT_TRUE(pieces.value("dernier_bulletin").value("chemin_stockage").isNull());
    EXPECT_TRUE(pieces.value("extrait_naissance").value("conforme").toBool());
    EXPECT_TRUE(pieces.value("extrait_naissance").value("chemin_stockage").isString());
    // The bytes must come back unchanged, and the request carries the token alone.
    EXPECT_EQ(school.http->get(kFilesPath + "/" + id + "/photo", {school.educator.token, {}}).body, photo);

    // In the order the marks were made: the bulletin first, then the birth certificate.
    QStringList sent;
    for (const QJsonValue& r : school.http->get("/__control/requests").json().value("data").toArray()) {
        const QString path = r.toObject().value("path").toString();
        if (r.toObject().value("method") == "POST" && path.startsWith(kFilesPath + "/" + id + "/"))
            sent << path.mid(kFilesPath.size() + id.size() + 2);
    }
    // The category goes before the documents. The photo has no step of its own in this list of
    // POST requests below the file.
    EXPECT_EQ(sent, (QStringList{"categorie", "pieces/dernier_bulletin", "pieces/extrait_naissance"}));
}

TEST(IntakeScreens, AFailedDocumentIsResumedOnTheSameFileNeverASecondOne) {
    IntakeSchool school;
    ASSERT_NO_FATAL_FAILURE(school.start());
    NewFileScreen s(school.rig->ctx);
    waitLoaded(s);
    ASSERT_NO_FATAL_FAILURE(fillNewFile(s));
    ASSERT_TRUE(selectText(s.categoryField(), QStringLiteral("Inscription en 6ème")));
    // Marked first, so this document is already on the server when the second one fails.
    s.documentControls("releve_cepe").toggle->click();
    s.documentControls("extrait_naissance").toggle->click();
    // The demo schools hold files 1 to 90: the new one is 91.
    school.fail(kFilesPath + "/91/pieces/extrait_naissance", 1, 500, QStringLiteral("Stockage plein."));

    s.createButton()->click();
    // The error line is awaited and not the button, because it is the sign that the sequence
    // stopped on the failing step.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.errorLine()->isHidden(); }, 10000));
    EXPECT_EQ(s.errorLine()->text(), "Stockage plein.");
    EXPECT_FALSE(s.lastNameField()->isEnabled());
    // Confirms the id assumed when the failure was set up, which named the path before the file
    // existed.
    ASSERT_EQ(school.fileNamed("Sanogo"), "91");

    ASSERT_TRUE(s.createButton()->isEnabled());
    s.createButton()->click();
    // The button is disabled while the steps run, so its return marks the end of the resumed
    // sequence.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.createButton()->isEnabled(); }, 10000));
    EXPECT_TRUE(s.errorLine()->isHidden()) << s.errorLine()->text().toStdString();
    EXPECT_EQ(school.file("91").value("preinscription").toObject().value("pieces").toArray().size(), 2);
    // Each comparison adds 0 or 1, so the sums count the matching requests of both attempts
    // together.
    int created = 0, cepe = 0;
    for (const QJsonValue& r : school.http->get("/__control/requests").json().value("data").toArray()) {
        const QJsonObject o = r.toObject();
        created += o.value("method") == "POST" && o.value("path") == kFilesPath;
        cepe += o.value("path") == kFilesPath + "/91/pieces/releve_cepe";
    }
    // The second click must continue with file 91; a second POST to the list route would have
    // created a duplicate.
    EXPECT_EQ(created, 1);
    // The document accepted in the first attempt is not sent again; the resumption starts at the
    // one that failed.
    EXPECT_EQ(cepe, 1);
}

// A compliant demo file of the sixth form, and one not yet compliant.
QString demoFile(IntakeSchool& school, bool compliant, bool withCategory = true) {
    for (int id = 1; id <= 45; ++id) {
        // One request per candidate, up to 45, and each one appears in the server's log.
        const QJsonObject data = school.file(QString::number(id));
        const QJsonObject file = data.value("preinscription").toObject();
        if (file.value("niveau").toObject().value("libelle") == "6ème" &&
            data.value("dossier_conforme").toBool() == compliant &&
            file.value("categorie_dossier").toString().isEmpty() != withCategory &&
            file.value("statut") == "en_attente")
            return QString::number(id);
    }
    // No match gives an empty id, which the caller must check before opening a screen on it.
    return {};
}

TEST(IntakeScreens, FileScreenShowsTheRecordFillsItsFieldsOnceAndReportsItsActions) {
    IntakeSchool school;
    ASSERT_NO_FATAL_FAILURE(school.start());
    const QString id = demoFile(school, false);
    ASSERT_FALSE(id.isEmpty());
    // Read before the screen acts, so the fields are compared with what the server held at
    // opening.
    const QJsonObject stored = school.file(id).value("preinscription").toObject();

    FileScreen s(school.rig->ctx, id);
    waitLoaded(s);
    ASSERT_TRUE(s.errorText().isEmpty()) << s.errorText().toStdString();
    EXPECT_EQ(s.nameLabel()->text(),
              (stored.value("prenom").toString() + " " + stored.value("nom").toString()).toUpper());
    EXPECT_EQ(s.levelLabel()->text(), "6ème");
    // The identity section starts folded and shows its fields after one click.
    EXPECT_TRUE(s.identitySection()->isHidden());
    s.identityToggle()->click();
    EXPECT_FALSE(s.identitySection()->isHidden());
    EXPECT_EQ(s.identityField("nom")->text(), stored.value("nom").toString());
    EXPECT_EQ(s.sexField()->value(), stored.value("sexe").toString());
    EXPECT_EQ(s.birthDateField()->isoValue(), stored.value("date_naissance").toString());
    // Not compliant: the amber badge and the refusal, no class selector.
    ASSERT_NE(s.complianceBadge(), nullptr);
    EXPECT_EQ(s.complianceBadge()->text(), "Fiche d'inscription en ligne requise");
    EXPECT_EQ(s.complianceBadge()->tone(), kit::Tone::Amber);
    // The selector does not exist at all while the file is not compliant, so the test looks for a
    // null pointer and not for a hidden widget.
    EXPECT_EQ(s.classField(), nullptr);
    ASSERT_NE(s.proposalRefusal(), nullptr);

    // Typed text survives the reload that each action makes.
    s.detailField("nationalite")->setText("Burkinabè");
    // Neither this text nor the nationality is saved yet; both must still be in their fields after
    // the reloads below.
    s.identityField("lieu_naissance")->setText("Bobo-Dioulasso");

    // The one document left unmarked: its toggle sends the opposite of the stored mark.
    QString missing;
    // Looks for a required document without a compliant mark. The file becomes compliant after
    // this single document is accepted, so it was the last one outstanding.
    for (const QString& code : s.record().required) {
        if (!s.record().mark(code).compliant)
            missing = code;
    }
    ASSERT_FALSE(missing.isEmpty());
    school.fail(kFilesPath + "/" + id + "/pieces/" + missing, 1, 422, QStringLiteral("Pièce refusée."));
    // Created after the first load, so the signals it waits for come from the actions that follow.
    QSignalSpy loads(&s, &FileScreen::loaded);
    s.documentControls(missing).toggle->click();
    // A refused action reloads the file as well, and the error must survive that reload to be read
    // beside its document.
    ASSERT_TRUE(loads.wait(10000));
    ASSERT_NE(s.documentError(missing), nullptr);
    EXPECT_EQ(s.documentError(missing)->text(), "Pièce refusée.");
    EXPECT_FALSE(s.documentError(missing)->isHidden());

    // The refused mark was not stored, so the same click asks for compliance again and now goes
    // through.
    s.documentControls(missing).toggle->click();
    ASSERT_TRUE(loads.wait(10000));
    EXPECT_TRUE(s.record().compliant);
    EXPECT_EQ(s.complianceBadge()->text(), "Autorisé pour la caisse");
    EXPECT_EQ(s.complianceBadge()->tone(), kit::Tone::Green);
    EXPECT_EQ(s.documentControls(missing).toggle->text(), "✓ Conforme, dossier reçu");
    EXPECT_EQ(s.detailField("nationalite")->text(), "Burkinabè");
    EXPECT_EQ(s.identityField("lieu_naissance")->text(), "Bobo-Dioulasso");

    // Compliant: the classes with room, each with its head count and fee.
    ASSERT_NE(s.classField(), nullptr);
    ASSERT_GE(s.classField()->optionCount(), 1);
    EXPECT_FALSE(s.proposeButton()->isEnabled());
    // Index 0 leaves the button disabled, as just checked; index 1 is the first real class.
    s.classField()->setCurrentIndex(1);
    EXPECT_TRUE(s.classField()->currentText().contains(QStringLiteral("/60 · 25 000 F inscription")))
        << s.classField()->currentText().toStdString();
    ASSERT_TRUE(s.proposeButton()->isEnabled());
    s.proposeButton()->click();
    ASSERT_TRUE(loads.wait(10000));
    ASSERT_NE(s.proposalResult(), nullptr);
    EXPECT_EQ(s.proposalResult()->text(), "Classe proposée. Autorisation d'inscription prête.");

    // The identity: the server's refusal is shown as it is, then the save.
    s.statusField()->setValue("AFF");
    // An assigned pupil needs the number, and the rule is left to the server: the button sends the
    // form and the answer is shown.
    s.identityField("matricule_desps")->setText("");
    s.saveIdentityButton()->click();
    // The result label is awaited here, while the successful save below is followed by its reload.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.identityResult()->isHidden(); }, 10000));
    EXPECT_EQ(s.identityResult()->text(), "Matricule DESPS obligatoire pour un élève affecté.");
    s.identityField("matricule_desps")->setText("D-4242");
    s.repeatingField()->setChecked(true);
    s.saveIdentityButton()->click();
    ASSERT_TRUE(loads.wait(10000));
    EXPECT_EQ(s.identityResult()->text(), "Identité mise à jour.");
    // Read back from the server, so the test sees what was stored and not what the screen still
    // displays.
    const QJsonObject saved = school.file(id).value("preinscription").toObject();
    EXPECT_EQ(saved.value("matricule_desps").toString(), "D-4242");
    EXPECT_TRUE(saved.value("redoublant").toBool());

    s.relationshipField()->setValue("mere");
    s.saveDetailsButton()->click();
    ASSERT_TRUE(loads.wait(10000));
    EXPECT_EQ(s.detailsResult()->text(), "Informations complétées.");
    const QJsonObject completed = school.file(id).value("preinscription").toObject();
    // Typed near the start and sent only now: the text outlived the reloads of four different
    // actions and was then saved with the details.
    EXPECT_EQ(completed.value("nationalite").toString(), "Burkinabè");
    EXPECT_EQ(completed.value("lien_parente").toString(), "mere");
}

TEST(IntakeScreens, AFileWithoutCategoryOffersItsCategoriesAndThePhotoGoesWithTheTokenAlone) {
    IntakeSchool school;
    ASSERT_NO_FATAL_FAILURE(school.start());
    // A file with a photo and a payment, and no category yet.
    QString id;
    // The loop ends at the first match, since a non-empty id stops it.
    for (int n = 1; n <= 45 && id.isEmpty(); ++n) {
        const QJsonObject file = school.file(QString::number(n)).value("preinscription").toObject();
        if (file.value("categorie_dossier").toString().isEmpty() && file.value("photo_chemin").isString() &&
            file.value("niveau").toObject().value("libelle") == "6ème")
            id = QString::number(n);
    }
    ASSERT_FALSE(id.isEmpty());
    FileScreen s(school.rig->ctx, id);
    waitLoaded(s);
    // The picture can arrive after the record has loaded, so it needs a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.hasPhoto(); }, 10000));
    EXPECT_FALSE(s.thumbnail()->isHidden());
    EXPECT_EQ(s.amountLabel()->text(), "25 000 F");
    // Without a category there is no list of required documents to judge, so neither the badge nor
    // the refusal is shown.
    EXPECT_EQ(s.complianceBadge(), nullptr);
    EXPECT_EQ(s.proposalRefusal(), nullptr);

    // The server's log keeps the headers of each request, under lower-case names.
    QJsonObject photoRequest;
    for (const QJsonValue& r : school.http->get("/__control/requests").json().value("data").toArray()) {
        if (r.toObject().value("path") == kFilesPath + "/" + id + "/photo")
            photoRequest = r.toObject().value("headers").toObject();
    }
    // Without this check, a photo request missing from the log would look like one sent without a
    // device id.
    ASSERT_FALSE(photoRequest.isEmpty());
    EXPECT_TRUE(photoRequest.contains("authorization"));
    // The photo request differs from the ordinary calls: it carries the authorization and must
    // leave the device id out.
    EXPECT_FALSE(photoRequest.contains("x-device-id"));

    // The first category: a refusal shows in the category block.
    ASSERT_NE(s.categoryButton("sixieme"), nullptr);
    // One failure only, so the second click on the same button can show that the screen recovers.
    school.fail(kFilesPath + "/" + id + "/categorie", 1, 503, QStringLiteral("Service en maintenance."));
    QSignalSpy loads(&s, &FileScreen::loaded);
    s.categoryButton("sixieme")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.categoryError()->isHidden(); }, 10000));
    EXPECT_EQ(s.categoryError()->text(), "Service en maintenance.");
    s.categoryButton("sixieme")->click();
    ASSERT_TRUE(loads.wait(10000));
    // The record on the screen comes from the reload, so the category has been accepted by the
    // server; compliance can now be judged and the badge appears.
    EXPECT_EQ(s.record().category(), "sixieme");
    ASSERT_NE(s.complianceBadge(), nullptr);
    EXPECT_EQ(s.changeCategoryLink()->text(), "Changer");
}

TEST(IntakeScreens, ProposalLabelsShowInfinityWithoutCapacityAndTheFeeInFrancs) {
    const struct {
        // In the order used below: id, name, pupils, capacity and fee. An absent capacity means no
        // limit and is written as ∞; a fee of zero is still shown.
        intake::AvailableClass c;
        const char* proposal;
        const char* confirmation;
    } cases[] = {
        {{"1", "6ème A", 12, 40, 25000}, "6ème A — 12/40 · 25 000 F inscription", "6ème A — 12/40"},
        {{"2", "4ème A", 0, std::nullopt, 0}, "4ème A — 0/∞ · 0 F inscription", "4ème A — 0/∞"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.c.proposalLabel(), QString::fromUtf8(c.proposal));
        EXPECT_EQ(c.c.confirmationLabel(), QString::fromUtf8(c.confirmation));
    }
    // Filled directly from JSON, without a server. The two amounts differ so that reading what is
    // due, 25 000, instead of what is paid, 12 500, would be noticed.
    intake::FileRecord paid;
    paid.file = QJsonObject{{"montant_du", 25000}, {"montant_paye", 12500}};
    EXPECT_EQ(paid.amountPaid(), 12500);
    // With no level the separator is left out too, and a status without a known label is shown as
    // the raw code.
    const intake::FileSummary unknown{"9", "Awa", "Koné", "", "en_revision"};
    EXPECT_EQ(unknown.detail(), "en_revision");
    // A document code without a label falls back to the code itself, so a new kind of document
    // still has a readable line.
    EXPECT_EQ(intake::documentLabel("carnet_vaccination"), "carnet_vaccination");
}

TEST(IntakeScreens, DirectorConfirmsAClassAndGoesBackToTheList) {
    IntakeSchool school;
    ASSERT_NO_FATAL_FAILURE(school.start(QStringLiteral("directeur@demo.brevaro.test")));
    ConfirmationListScreen list(school.rig->ctx);
    waitLoaded(list);
    ASSERT_EQ(list.entries().size(), 5);
    // Copied by value, so the id stays usable whatever happens to the list while the second screen
    // works.
    const intake::ConfirmationEntry entry = list.entries().first();
    EXPECT_EQ(entry.name(), (entry.firstName + " " + entry.lastName).toUpper());
    EXPECT_FALSE(entry.proposedClass.isEmpty());

    ConfirmClassScreen confirm(school.rig->ctx, entry.id);
    waitLoaded(confirm);
    // Nothing is chosen yet: the button waits for a class, which the selection of index 1
    // provides.
    EXPECT_FALSE(confirm.confirmButton()->isEnabled());
    ASSERT_GE(confirm.classField()->optionCount(), 1);
    confirm.classField()->setCurrentIndex(1);
    EXPECT_TRUE(confirm.classField()->currentText().contains(QStringLiteral(" — "))) << confirm.classField()->currentText().toStdString();
    ASSERT_TRUE(confirm.confirmButton()->isEnabled());

    // Fails the first confirmation only. The class stays selected, so the same button can be
    // pressed again without choosing anew.
    school.fail("/api/v1/director/inscriptions-a-confirmer/" + entry.id + "/confirmer", 1, 503,
                QStringLiteral("Service en maintenance."));
    confirm.confirmButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirm.confirmButton()->isEnabled(); }, 10000));
    EXPECT_EQ(confirm.banner()->text(), "Service en maintenance.");
    confirm.confirmButton()->click();
    // Read right after the click, before the event loop runs again, so the busy text must be set
    // by the click itself and not by the answer.
    EXPECT_EQ(confirm.confirmButton()->text(), "Confirmation…");
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirm.confirmButton()->isEnabled(); }, 10000));
    // The message of the failed attempt must be gone once the second one succeeds.
    EXPECT_TRUE(confirm.banner()->text().isEmpty()) << confirm.banner()->text().toStdString();
    // The server is asked directly: of the five entries at the start, the confirmed one has left
    // the list and four remain.
    EXPECT_EQ(school.http->get("/api/v1/director/inscriptions-a-confirmer", school.educator)
                  .json()
                  .value("data")
                  .toArray()
                  .size(),
              4);
    EXPECT_EQ(confirm.backLink()->text(), "← Retour aux classes à confirmer");
}

} // namespace
