// The pre-enrolment, intake and class-confirmation calls of the reference
// server, on its demo schools.
#include "tests/devserver/Fixture.h"

#include <QJsonArray>

using namespace devserver::test;

namespace {

// Drives the enrolment calls over HTTP as several roles of two demo schools, and reads the outcome
// back through other calls. A file enters by the family form, the desktop sync queue or the
// educator's multipart form; the educator then gives it a category, documents and a proposed
// class, while the director confirms classes for waiting students. The helpers sign in, build
// request bodies and fetch records or totals, so a refusal can be checked by its status and by an
// unchanged count. Several expectations rest on the demo school's fixed content, such as its 45
// files and the ids of levels and classes.
const QString kFiles = QStringLiteral("/api/v1/educateur/preinscriptions");

// A multipart body with a fixed boundary; a part with a file name is a file.
struct Part {
    QByteArray name;
    QByteArray data;
    // Decides the kind of part: when empty, the part is written as a plain field and type is
    // ignored.
    QByteArray fileName;
    QByteArray type;
};

// Writes each part as a delimiter line, its headers, an empty line and the data, then the closing
// delimiter with two more dashes. The field nom with the value X becomes --limite-brevaro, the
// Content-Disposition line, an empty line and X, with CRLF as the line end throughout. Data is
// copied as it is, so it must not contain the delimiter.
QByteArray multipart(const QList<Part>& parts, const QByteArray& boundary = "limite-brevaro") {
    QByteArray body;
    for (const Part& p : parts) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + p.name + "\"";
        if (!p.fileName.isEmpty())
            body += "; filename=\"" + p.fileName + "\"\r\nContent-Type: " + p.type;
        body += "\r\n\r\n" + p.data + "\r\n";
    }
    return body + "--" + boundary + "--\r\n";
}

// Must name the same boundary as the default of multipart(); a body built with another one does
// not match this header.
const QByteArray kFormType = "multipart/form-data; boundary=limite-brevaro";

// A file the server accepts as it stands, from which the refusal cases are derived by changing one
// thing. The blanks around the name are deliberate: the creation test expects them to be gone from
// the stored record. NAFF needs no student number, while AFF does.
QList<Part> newFileParts() {
    return {{"niveau_id", "1"},        {"nom", "  Sanogo "},          {"prenom", "Issa"},
            {"sexe", "M"},             {"statut_eleve", "NAFF"},      {"nom_parent", "Sanogo Bakary"},
            {"telephone_parent", "0709080706"}, {"canal", "desktop"}};
}

// Replaces a field, or removes it when the value is null. QByteArray() is null and drops the
// field, whereas an empty but non-null value would send it empty. The list is a copy, so the
// caller's is unchanged, and a replaced field moves to the end.
QList<Part> with(QList<Part> parts, const QByteArray& name, const QByteArray& value) {
    parts.removeIf([&](const Part& p) { return p.name == name; });
    if (!value.isNull())
        parts.append({name, value});
    return parts;
}

class EnrolmentApiTest : public ServerTest {
protected:
    // Signs in at each call, so tests that make several requests in one role keep the result.
    Headers as(const QString& who) { return {login(who), QStringLiteral("device-A")}; }

    // A failed read is recorded with EXPECT, because ASSERT cannot be used in a function that
    // returns a value; the caller then goes on with whatever data the answer held, possibly an
    // empty object.
    QJsonObject record(const Headers& h, qint64 id) {
        const HttpResult r = m_http->get(QStringLiteral("%1/%2").arg(kFiles).arg(id), h);
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        return r.json().value("data").toObject();
    }

    // The first demo file of the caller's school that the test accepts.
    qint64 findFile(const Headers& h, const std::function<bool(const QJsonObject&)>& accept) {
        // Three pages hold the 45 demo files at twenty a page.
        for (int page = 1; page <= 3; ++page) {
            const QJsonArray files = m_http->get(QStringLiteral("%1?page=%2").arg(kFiles).arg(page), h)
                                         .json()[u"data"][u"data"]
                                         .toArray();
            for (const QJsonValue& f : files) {
                const qint64 id = f[u"id"].toInteger();
                if (accept(record(h, id)))
                    return id;
            }
        }
        ADD_FAILURE() << "no demo file of that kind";
        return 0;
    }

    // Reads the total from the paging data, so it covers all pages although one is fetched. The
    // caller needs a role that may read the list, such as the educator; the secretary is refused.
    qint64 fileCount(const Headers& h) { return m_http->get(kFiles, h).json()[u"data"][u"total"].toInteger(); }
};

TEST_F(EnrolmentApiTest, FamilyFileOnlineChecksTheAccountPasswordsAndAnswersTheFollowUp) {
    const Headers desk = as("secretaire@demo.brevaro.test");
    const auto exists = [&](const QString& telephone) {
        return m_http->post("/api/v1/auth/famille/compte-existant", QJsonObject{{"telephone_parent", telephone}}, desk)
            .json()[u"data"][u"compte_existant"]
            .toBool();
    };
    EXPECT_TRUE(exists("0701010101"));
    EXPECT_FALSE(exists("0799999999"));

    // Each case breaks one rule: court77 has seven characters, one below the minimum, and the
    // second pair differs just in the case of its last letter. The third gives the same wrong
    // password twice, so the confirmation matches and the account check is what refuses it.
    const struct {
        const char* what;
        QJsonObject file;
        int status;
        const char* message;
    } refusals[] = {
        {"short new password", familyFile("0799999999", "court77", "court77"), 422, "Mot de passe minimum 8 caractères."},
        {"confirmation differs", familyFile("0799999999", "assez-long", "assez-lonG"), 422,
         "Les mots de passe ne correspondent pas."},
        {"existing account, wrong password", familyFile("0701010101", "autre-passe", "autre-passe"), 422,
         "Mot de passe du compte parent incorrect."},
        {"no level", familyFile("0799999999", "assez-long", "assez-long"), 422, "Sélectionnez un niveau."},
    };
    // The last case is stored with its level, because familyFile builds a complete file. The loop
    // recognises the case by its label and sends this copy instead, so the index 3 and the label
    // must follow the table if cases are added or moved.
    QJsonObject noLevel = refusals[3].file;
    noLevel.remove("niveau_id");
    // Counted as the educator, since the secretary who sends the files may not list them.
    const qint64 before = fileCount(as("educateur@demo.brevaro.test"));
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.what);
        const HttpResult answer = m_http->post("/api/v1/auth/famille/inscrire",
                                               QString(r.what) == "no level" ? noLevel : r.file, desk);
        EXPECT_EQ(answer.status, r.status);
        EXPECT_EQ(answer.message(), QString::fromUtf8(r.message));
    }
    // None of the refused calls may have left a file behind.
    EXPECT_EQ(fileCount(as("educateur@demo.brevaro.test")), before);

    // A new family: its account is created linked; an existing account with a
    // short password is accepted as it stands (sent as its own confirmation).
    const HttpResult created =
        m_http->post("/api/v1/auth/famille/inscrire", familyFile("0799999999", "assez-long", "assez-long"), desk);
    // The steps below use the id in this answer, so the test stops here if the file was not
    // created.
    ASSERT_EQ(created.status, 201) << created.body.toStdString();
    const QJsonObject data = created.json()[u"data"].toObject();
    EXPECT_TRUE(data[u"preinscription"][u"numero_dossier"].toString().startsWith("PRE-"));
    EXPECT_EQ(data[u"preinscription"][u"school_relation"].toString(), "linked");
    EXPECT_EQ(data[u"facturation"][u"montant_inscription"].toInteger(), 25000);
    EXPECT_EQ(data[u"facturation"][u"montant_scolarite"].toInteger(), 150000);
    EXPECT_TRUE(data[u"options_paiement"][u"wave_actif"].toBool());
    // The same number was unknown at the start of the test, so the account came into being with
    // the file.
    EXPECT_TRUE(exists("0799999999"));

    // Wave: a link to the payment page for a linked family, none while the
    // school has not confirmed the attachment.
    const qint64 linkedId = data[u"preinscription"][u"id"].toInteger();
    const HttpResult wave = m_http->post(QStringLiteral("/api/v1/preinscriptions/%1/paiement-wave").arg(linkedId),
                                         QJsonObject{{"telephone_parent", "0799999999"}}, desk);
    ASSERT_EQ(wave.status, 200) << wave.body.toStdString();
    // Just the path of the link is used, and it is requested from the test server without a token,
    // so the payment page must open without one. The 25000 F expected on it is the enrolment fee
    // in the answer above, without the 150000 for tuition.
    const QUrl link(wave.json()[u"data"][u"url"].toString());
    const HttpResult page = m_http->get(link.path());
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("25000 F")) << page.body.toStdString();

    // The file is created in this case too, but with a pending relation, which is what makes the
    // payment call below answer 422.
    const HttpResult pending =
        m_http->post("/api/v1/auth/famille/inscrire", familyFile("0702020202", kPassword, kPassword), desk);
    ASSERT_EQ(pending.status, 201) << pending.body.toStdString();
    EXPECT_EQ(pending.json()[u"data"][u"preinscription"][u"school_relation"].toString(), "pending");
    const HttpResult refused = m_http->post(
        QStringLiteral("/api/v1/preinscriptions/%1/paiement-wave")
            .arg(pending.json()[u"data"][u"preinscription"][u"id"].toInteger()),
        QJsonObject{{"telephone_parent", "0702020202"}}, desk);
    EXPECT_EQ(refused.status, 422);

    // Wave is off in the second school; a teacher may not pre-enrol.
    const Headers baobab = as("secretaire@baobab.demo.brevaro.test");
    EXPECT_FALSE(m_http->get("/api/v1/preinscriptions/etablissements/2/options", baobab)
                     .json()[u"data"][u"wave_actif"]
                     .toBool());
    // The other school's options are answered as not found rather than forbidden.
    EXPECT_EQ(m_http->get("/api/v1/preinscriptions/etablissements/1/options", baobab).status, 404);
    EXPECT_EQ(m_http->get("/api/v1/preinscriptions/etablissements/1/options", desk).json()[u"data"][u"niveaux"]
                  .toArray()
                  .size(),
              7);
    // The file itself is complete and uses a number not yet seen in this test, so the role is the
    // one thing left to refuse.
    EXPECT_EQ(m_http->post("/api/v1/auth/famille/inscrire", familyFile("0799999998", "assez-long", "assez-long"),
                           as("enseignant@demo.brevaro.test"))
                  .status,
              403);
}

TEST_F(EnrolmentApiTest, QueuedFamilyFileNeverFailsOnTheAccountAndItsPasswordsAreMasked) {
    const Headers desk = as("secretaire@demo.brevaro.test");
    const Headers educator = as("educateur@demo.brevaro.test");
    // Taken before the push, so that the later checks count new files and do not depend on how
    // many the demo school has.
    const qint64 before = fileCount(educator);
    // Another password for an existing account, and a level the school no
    // longer has: both files are taken.
    QJsonObject withdrawnLevel = familyFile("0799999997", "assez-long", "assez-long");
    // The educator's form refuses level 999 as unknown, but a file from the queue has to be taken
    // with it.
    withdrawnLevel[u"niveau_id"] = 999;
    // The first row is the case that the online call refuses with 422: an existing account with
    // the wrong password. Here both rows travel in one push and both must end up as files.
    const QJsonArray rows{
        change("11111111-1111-4111-8111-111111111111", "preinscription", "CREATE_PREINSCRIPTION",
               "aaaaaaaa-1111-4111-8111-111111111111", familyFile("0701010101", "pas-le-bon", "pas-le-bon")),
        change("22222222-2222-4222-8222-222222222222", "preinscription", "CREATE_PREINSCRIPTION",
               "bbbbbbbb-2222-4222-8222-222222222222", withdrawnLevel, 2)};
    const HttpResult pushed = m_http->post("/api/v1/desktop/sync/push", rows, desk);
    ASSERT_EQ(pushed.status, 200) << pushed.body.toStdString();
    EXPECT_EQ(fileCount(educator), before + 2);

    const QJsonArray applied = m_http->get("/__control/mutations").json()[u"data"].toArray();
    // Stops the test unless both rows were recorded, since the loop below would pass with nothing
    // to look at.
    ASSERT_EQ(applied.size(), 2);
    for (const QJsonValue& m : applied) {
        // Both passwords are compared on each row, so the order of the rows does not matter. The
        // last check requires the field to remain with some text in it: the password is masked,
        // not dropped.
        EXPECT_NE(m[u"payload"][u"password"].toString(), "pas-le-bon");
        EXPECT_NE(m[u"payload"][u"password"].toString(), "assez-long");
        EXPECT_FALSE(m[u"payload"][u"password"].toString().isEmpty());
    }

    // What the wizard checks is checked again: a file without a name is refused.
    QJsonObject nameless = familyFile("0799999996", "assez-long", "assez-long");
    // A name of blanks counts as no name.
    nameless[u"nom"] = "   ";
    const HttpResult refused = m_http->post(
        "/api/v1/desktop/sync/push",
        QJsonArray{change("33333333-3333-4333-8333-333333333333", "preinscription", "CREATE_PREINSCRIPTION",
                          "cccccccc-3333-4333-8333-333333333333", nameless)},
        desk);
    EXPECT_EQ(refused.status, 422);
    // The count is still that of the first push, so the refused row left no file.
    EXPECT_EQ(fileCount(educator), before + 2);
}

TEST_F(EnrolmentApiTest, FileListIsPagedByTwentyAndScopedByRoleAndSchool) {
    const Headers educator = as("educateur@demo.brevaro.test");
    // Collects the ids of all three pages. Its size must be 45 at the end, which fails if a page
    // repeats a file of another one.
    QSet<qint64> seen;
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const QJsonObject answer =
            m_http->get(QStringLiteral("%1?page=%2").arg(kFiles).arg(page), educator).json()[u"data"].toObject();
        EXPECT_EQ(answer[u"current_page"].toInt(), page);
        // 45 files at twenty a page give 20, 20 and 5, hence three pages.
        EXPECT_EQ(answer[u"last_page"].toInt(), 3);
        const QJsonArray files = answer[u"data"].toArray();
        EXPECT_EQ(files.size(), page < 3 ? 20 : 5);
        for (const QJsonValue& f : files) {
            seen << f[u"id"].toInteger();
            EXPECT_FALSE(f[u"niveau"][u"libelle"].toString().isEmpty());
        }
    }
    EXPECT_EQ(seen.size(), 45);

    // Every status is among the demo files.
    QSet<QString> statuses;
    for (int page = 1; page <= 3; ++page) {
        for (const QJsonValue& f :
             m_http->get(QStringLiteral("%1?page=%2").arg(kFiles).arg(page), educator).json()[u"data"][u"data"].toArray())
            statuses << f[u"statut"].toString();
    }
    // An exact comparison: a status outside these four fails as much as a missing one.
    EXPECT_EQ(statuses, (QSet<QString>{"en_attente", "payee", "affectee", "annulee"}));

    // A set has no order, so this is an arbitrary file of the first school; which one does not
    // matter for the check below.
    const qint64 someFile = *seen.begin();
    // The secretary may create family files but not read this list, and the refusal has to carry a
    // message.
    const HttpResult forbidden = m_http->get(kFiles, as("secretaire@demo.brevaro.test"));
    EXPECT_EQ(forbidden.status, 403);
    EXPECT_FALSE(forbidden.message().isEmpty());
    // An educator has the right role, so it is the school that decides: another school's file is
    // reported as not found instead of forbidden.
    const HttpResult elsewhere =
        m_http->get(QStringLiteral("%1/%2").arg(kFiles).arg(someFile), as("educateur@baobab.demo.brevaro.test"));
    EXPECT_EQ(elsewhere.status, 404);
    EXPECT_EQ(elsewhere.message(), "Dossier introuvable.");
}

TEST_F(EnrolmentApiTest, CreationReadsItsFormStrictlyAndKeepsThePhoto) {
    const Headers educator = as("educateur@demo.brevaro.test");
    const qint64 before = fileCount(educator);
    // Kept in a variable because the same bytes are uploaded and later compared with what the
    // photo call returns.
    const QByteArray photo = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");

    // The first two cases differ in where the boundary fails: absent from the header, or present
    // but unlike the one in the body. In the nameless case the name attribute of the sexe part is
    // turned into a file name. The large photo has 5 * 1024 * 1024 + 1 = 5242881 bytes, one over
    // the limit, and is the one case answered with 413. The short telephone number has seven
    // digits between its blanks.
    const struct {
        const char* what;
        QByteArray body;
        QByteArray type;
        int status;
    } refusals[] = {
        {"no boundary", multipart(newFileParts()), "multipart/form-data", 422},
        {"another boundary", multipart(newFileParts(), "autre"), kFormType, 422},
        {"nameless part", multipart(newFileParts()).replace("name=\"sexe\"", "filename=\"x\""), kFormType, 422},
        {"photo over 5 MB", multipart(newFileParts() << Part{"photo", QByteArray(5 * 1024 * 1024 + 1, 'x'), "p.png", "image/png"}),
         kFormType, 413},
        {"photo of another type", multipart(newFileParts() << Part{"photo", "bonjour", "p.txt", "text/plain"}), kFormType,
         422},
        {"no sex", multipart(with(newFileParts(), "sexe", QByteArray())), kFormType, 422},
        {"AFF without number", multipart(with(newFileParts(), "statut_eleve", "AFF")), kFormType, 422},
        {"short telephone", multipart(with(newFileParts(), "telephone_parent", " 0709080 ")), kFormType, 422},
        {"unknown level", multipart(with(newFileParts(), "niveau_id", "999")), kFormType, 422},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.what);
        // Sent raw, because body and content type are deliberately at odds in some cases.
        const HttpResult answer = m_http->postRaw(kFiles, r.body, educator, r.type);
        EXPECT_EQ(answer.status, r.status) << answer.body.toStdString();
        EXPECT_FALSE(answer.message().isEmpty());
    }
    // Checked once after the loop: if any refused form had been stored, the total would have
    // grown.
    EXPECT_EQ(fileCount(educator), before);

    const HttpResult created = m_http->postRaw(
        kFiles, multipart(newFileParts() << Part{"photo", photo, "issa.png", "image/png"}), educator, kFormType);
    ASSERT_EQ(created.status, 201) << created.body.toStdString();
    const qint64 id = created.json()[u"data"][u"id"].toInteger();
    const QJsonObject file = record(educator, id);
    // The form sent the name with blanks on both sides, so this shows that it is trimmed before it
    // is stored.
    EXPECT_EQ(file[u"preinscription"][u"nom"].toString(), "Sanogo");
    // A new file has no category yet, and without its documents it is not compliant either.
    EXPECT_EQ(file[u"preinscription"][u"categorie_dossier"].toString(), "");
    EXPECT_FALSE(file[u"preinscription"][u"photo_chemin"].toString().isEmpty());
    EXPECT_FALSE(file[u"dossier_conforme"].toBool());

    // The photo needs the token only.
    const HttpResult picture = m_http->get(QStringLiteral("%1/%2/photo").arg(kFiles).arg(id), {educator.token, {}});
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.contentType, "image/png");
    EXPECT_EQ(picture.body, photo);
}

TEST_F(EnrolmentApiTest, DocumentsMakeAFileCompliantBeforeAClassWithRoomIsProposed) {
    const Headers educator = as("educateur@demo.brevaro.test");
    const HttpResult created = m_http->postRaw(kFiles, multipart(newFileParts()), educator, kFormType);
    ASSERT_EQ(created.status, 201) << created.body.toStdString();
    const qint64 id = created.json()[u"data"][u"id"].toInteger();
    // All the following steps act on this one file and depend on their order: category, documents,
    // class, then identity and completion.
    const QString base = QStringLiteral("%1/%2").arg(kFiles).arg(id);

    // Level 1 is the sixth form: only its own category.
    EXPECT_EQ(m_http->post(base + "/categorie", QJsonObject{{"categorie", "ancien_eleve"}}, educator).status, 422);
    ASSERT_EQ(m_http->post(base + "/categorie", QJsonObject{{"categorie", "sixieme"}}, educator).status, 200);
    // Read again after the category is set, as the required documents follow from it. The arrays
    // are compared in order, so the sequence of the codes matters too.
    QJsonObject file = record(educator, id);
    EXPECT_EQ(file[u"pieces_requises"].toArray(),
              (QJsonArray{"extrait_naissance", "releve_cepe", "fiche_inscription_ligne"}));

    EXPECT_EQ(m_http->post(base + "/pieces/inconnue", QJsonObject{{"conforme", true}}, educator).status, 422);
    // In a JSON body conforme must be a true boolean, so the word oui is refused, whereas the form
    // below, which can carry just text, sends 1.
    EXPECT_EQ(m_http->post(base + "/pieces/releve_cepe", QJsonObject{{"conforme", "oui"}}, educator).status, 422);
    ASSERT_EQ(m_http->post(base + "/pieces/extrait_naissance", QJsonObject{{"conforme", true}}, educator).status, 200);
    // This document is marked compliant and given its scan in the same call; the other two are
    // marked without a file.
    ASSERT_EQ(m_http->postRaw(base + "/pieces/releve_cepe",
                              multipart({{"conforme", "1"}, {"fichier", "%PDF-1.4\n%%EOF\n", "cepe.pdf", "application/pdf"}}),
                              educator, kFormType)
                  .status,
              200);
    // Two of the three required documents are in at this point, so the file is not compliant and
    // no class may be proposed yet.
    EXPECT_EQ(m_http->post(base + "/proposer-classe", QJsonObject{{"classe_id", 1}}, educator).status, 422);
    ASSERT_EQ(m_http->post(base + "/pieces/fiche_inscription_ligne", QJsonObject{{"conforme", true}}, educator).status,
              200);
    file = record(educator, id);
    EXPECT_TRUE(file[u"dossier_conforme"].toBool());
    for (const QJsonValue& piece : file[u"preinscription"][u"pieces"].toArray()) {
        SCOPED_TRACE(piece[u"code_piece"].toString().toStdString());
        EXPECT_TRUE(piece[u"conforme"].toBool());
        // Holds in both directions: the document uploaded with a file must have a storage path,
        // and the others must not have one.
        EXPECT_EQ(piece[u"chemin_stockage"].isString(), piece[u"code_piece"] == "releve_cepe");
    }

    const QJsonArray classes = m_http->get(base + "/classes-disponibles", educator).json()[u"data"].toArray();
    ASSERT_FALSE(classes.isEmpty());
    // Takes a class the server itself offers for this file, so the proposal does not depend on a
    // fixed id.
    const qint64 classId = classes.first()[u"id"].toInteger();
    EXPECT_EQ(m_http->post(base + "/proposer-classe", QJsonObject{{"classe_id", classId}}, educator).status, 200);

    // Identity and completion.
    const QJsonObject identity{{"nom", "SANOGO"}, {"prenom", "Issa"}, {"sexe", "M"}, {"statut_eleve", "AFF"},
                               {"redoublant", true}, {"nom_parent", "Sanogo Bakary"},
                               {"telephone_parent", "0709080706"}};
    EXPECT_EQ(m_http->post(base + "/identite", identity, educator).status, 422);
    QJsonObject withNumber = identity;
    withNumber[u"matricule_desps"] = "desps42";
    ASSERT_EQ(m_http->post(base + "/identite", withNumber, educator).status, 200);
    // The relationship is limited to known values: cousin is refused and pere is taken.
    EXPECT_EQ(m_http->post(base + "/completer", QJsonObject{{"lien_parente", "cousin"}}, educator).status, 422);
    ASSERT_EQ(m_http->post(base + "/completer", QJsonObject{{"lien_parente", "pere"}, {"nationalite", "Ivoirienne"}},
                           educator)
                  .status,
              200);
    // Read back once after both calls, so it shows that completing the file did not undo the
    // identity saved before it.
    file = record(educator, id);
    EXPECT_TRUE(file[u"preinscription"][u"redoublant"].toBool());
    EXPECT_EQ(file[u"preinscription"][u"lien_parente"].toString(), "pere");
    EXPECT_EQ(file[u"preinscription"][u"nationalite"].toString(), "Ivoirienne");
}

TEST_F(EnrolmentApiTest, ClassesShowHeadCountAndCapacityAndAFullClassTakesNoProposal) {
    const Headers educator = as("educateur@demo.brevaro.test");
    // A compliant demo file of the second level (its first class is full)
    // and one of the third (no capacity).
    const auto compliantAt = [&](const char* level) {
        return findFile(educator, [&](const QJsonObject& f) {
            return f[u"dossier_conforme"].toBool() && f[u"preinscription"][u"niveau"][u"libelle"].toString() == QString::fromUtf8(level);
        });
    };
    const qint64 second = compliantAt("5ème");
    const qint64 third = compliantAt("4ème");
    const QJsonArray none =
        m_http->get(QStringLiteral("%1/%2/classes-disponibles").arg(kFiles).arg(second), educator).json()[u"data"].toArray();
    // The level has a class, but it is full, so the list is empty rather than showing it with no
    // room.
    EXPECT_TRUE(none.isEmpty());
    const QJsonArray open =
        m_http->get(QStringLiteral("%1/%2/classes-disponibles").arg(kFiles).arg(third), educator).json()[u"data"].toArray();
    ASSERT_EQ(open.size(), 1);
    // A class without a limit leaves the capacity key out altogether; it is not sent as null or 0.
    EXPECT_FALSE(open.first().toObject().contains("capacite"));
    EXPECT_GE(open.first()[u"effectif"].toInteger(), 0);

    // The full class cannot be proposed by its id either.
    const qint64 fullClass = 2; // the first class of the second level, as the demo school lays them out
    // Leaving the class out of the list is not enough: the proposal call has to check the room
    // itself when it is given the id directly.
    EXPECT_EQ(m_http->post(QStringLiteral("%1/%2/proposer-classe").arg(kFiles).arg(second),
                           QJsonObject{{"classe_id", fullClass}}, educator)
                  .status,
              422);
}

TEST_F(EnrolmentApiTest, DirectorConfirmsAClassAndTheStudentLeavesTheList) {
    const Headers director = as("directeur@demo.brevaro.test");
    EXPECT_EQ(m_http->get("/api/v1/director/inscriptions-a-confirmer", as("educateur@demo.brevaro.test")).status, 403);
    const QJsonArray waiting = m_http->get("/api/v1/director/inscriptions-a-confirmer", director).json()[u"data"].toArray();
    // The test uses the first entry and later expects one fewer, so it stops if the demo school
    // does not have exactly five waiting.
    ASSERT_EQ(waiting.size(), 5);
    const qint64 id = waiting.first()[u"id"].toInteger();
    EXPECT_FALSE(waiting.first()[u"classe"][u"nom"].toString().isEmpty());
    const QString base = QStringLiteral("/api/v1/director/inscriptions-a-confirmer/%1").arg(id);
    const QJsonArray classes = m_http->get(base + "/classes-disponibles", director).json()[u"data"].toArray();
    ASSERT_FALSE(classes.isEmpty());

    // The refusals come before the successful confirmation on purpose: afterwards the student is
    // no longer waiting and the call answers 404 to this director as well.
    EXPECT_EQ(m_http->post(base + "/confirmer", QJsonObject{{"classe_id", 999}}, director).status, 422);
    // Uses a class that is valid for the student, so the 404 comes from the director belonging to
    // the other school.
    EXPECT_EQ(m_http->post(base + "/confirmer", QJsonObject{{"classe_id", classes.first()[u"id"]}},
                           as("directeur@baobab.demo.brevaro.test"))
                  .status,
              404);
    ASSERT_EQ(m_http->post(base + "/confirmer", QJsonObject{{"classe_id", classes.first()[u"id"]}}, director).status,
              200);
    const QJsonArray after = m_http->get("/api/v1/director/inscriptions-a-confirmer", director).json()[u"data"].toArray();
    EXPECT_EQ(after.size(), 4);
    // Confirming the same student again finds nothing to confirm, so a repeated request cannot
    // move the student a second time.
    EXPECT_EQ(m_http->post(base + "/confirmer", QJsonObject{{"classe_id", classes.first()[u"id"]}}, director).status,
              404);
}

} // namespace
