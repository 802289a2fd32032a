// The person's own endpoints: search over the school, the assistant, the
// profile and its photo, the password change and the deactivation, with
// their refusals; no password ever lands in the server's files or log.

#include "tests/devserver/Fixture.h"
#include "tests/support/ConsoleCapture.h"

#include <QDirIterator>
#include <QFile>

using namespace devserver;
using namespace devserver::test;

namespace {

const QString kSecretary = QStringLiteral("secretaire@demo.brevaro.test");

// Exactly `size` bytes: the 8-byte PNG signature, then filler. It is no decodable picture, but the
// server accepts it by its first bytes. `size` must be at least 8.
QByteArray pngBytes(qsizetype size) {
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    bytes.append(QByteArray(size - bytes.size(), 'x'));
    return bytes;
}

} // namespace

// Holds a signed-in secretary for the tests and wraps the account endpoints, so that a test reads
// as requests and expected answers.
class AccountTest : public ServerTest {
protected:
    void SetUp() override {
        // The base set-up goes first, because as() signs in with what the base class provides.
        ServerTest::SetUp();
        m_me = as(kSecretary);
    }

    // Opens a session for an account on a device. Signing the same account in under a second
    // device id gives a separate session, which the password test relies on.
    Headers as(const QString& account, const QString& device = QStringLiteral("device-A")) {
        const Headers h{login(account, device), device};
        // EXPECT and not ASSERT: the ASSERT macros return without a value and cannot stand in a
        // function that returns one.
        EXPECT_FALSE(h.token.isEmpty()) << account.toStdString();
        return h;
    }

    // Percent-encoding carries spaces and accents through the query: "é" becomes %C3%A9. The
    // result is plain ASCII, so fromLatin1 loses nothing.
    HttpResult search(const QString& q) {
        return m_http->get("/api/v1/search?q=" + QString::fromLatin1(QUrl::toPercentEncoding(q)), m_me);
    }
    // Titles of the results of one type, in the order the server gave them. A refused search
    // records a failure and gives an empty list.
    QStringList titles(const QString& q, const QString& type) {
        const HttpResult r = search(q);
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        QStringList out;
        for (const QJsonValue& v : r.json().value("results").toArray()) {
            if (v.toObject().value("type").toString() == type)
                out << v.toObject().value("title").toString();
        }
        return out;
    }

    HttpResult patchMe(const QJsonObject& body, const Headers& h) {
        return Http::wait(m_http->start("PATCH", "/api/v1/me", h, QJsonDocument(body).toJson()));
    }
    // Builds the multipart body by hand. The part is declared as image/png whatever `bytes` holds,
    // so a refusal of other content has to come from the bytes themselves.
    HttpResult postAvatar(const QByteArray& bytes, const Headers& h) {
        QNetworkRequest req(m_http->url("/api/v1/me/avatar"));
        req.setRawHeader("Authorization", "Bearer " + h.token.toUtf8());
        req.setRawHeader("X-Device-ID", h.deviceId.toUtf8());
        req.setHeader(QNetworkRequest::ContentTypeHeader, "multipart/form-data; boundary=XyZ");
        // A blank line ends the part's headers, and the closing boundary carries two more dashes.
        // `bytes` must not contain the boundary line itself.
        const QByteArray body = "--XyZ\r\nContent-Disposition: form-data; name=\"avatar\"; filename=\"p.png\"\r\n"
                                "Content-Type: image/png\r\n\r\n" +
                                bytes + "\r\n--XyZ--\r\n";
        return Http::wait(m_nam.post(req, body));
    }
    // The profile as the server now reports it, used to see what a request really changed.
    QJsonObject me(const Headers& h) {
        const HttpResult r = m_http->get("/api/v1/me", h);
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        return r.json().value("data").toObject();
    }
    // The confirmation is a parameter of its own so that a mismatch can be sent.
    HttpResult changePassword(const QString& current, const QString& next, const QString& confirmation,
                              const Headers& h) {
        return m_http->post("/api/v1/auth/change-password",
                            QJsonObject{{"current_password", current},
                                        {"password", next},
                                        {"password_confirmation", confirmation}},
                            h);
    }
    // Tries credentials and gives back the bare status. Unlike as(), it expects nothing, so
    // refused sign-ins can be tested too.
    int loginStatus(const QString& account, const QString& password) {
        return m_http
            ->post("/api/v1/auth/login",
                   QJsonObject{{"login", account}, {"password", password}, {"device_name", "Oska Desktop Client"}},
                   {{}, "device-Z"})
            .status;
    }
    // Whether any file the server keeps holds these bytes.
    bool serverFilesHold(const QByteArray& secret) {
        // Walks the server's directory with its subfolders and compares raw bytes, so it finds the
        // secret in its plain form, not hashed or encoded.
        QDirIterator it(m_dir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(secret))
                return true;
        }
        return false;
    }

    Headers m_me;
    QNetworkAccessManager m_nam;
};

TEST_F(AccountTest, SearchFoldsCaseAndAccentsWithinTheCallersSchool) {
    // Three characters as typed, but one once trimmed, which is below the minimum of two.
    EXPECT_EQ(search(" a ").status, 422);
    EXPECT_EQ(search("a").message(), QStringLiteral("La recherche demande au moins 2 caractères."));

    // Pupils come from a sync pull, so the test does not depend on particular names in the demo
    // data.
    const QJsonArray students = pull(m_me).value("data").toObject().value("students").toArray();
    ASSERT_FALSE(students.isEmpty());
    const QJsonObject pupil = students.first().toObject();
    // Result titles put the last name first; the query below reverses the order and changes the
    // case of both parts.
    const QString name = pupil.value("last_name").toString() + " " + pupil.value("first_name").toString();
    // Typed in other capitals, first name first.
    EXPECT_TRUE(titles(pupil.value("first_name").toString().toUpper() + " " +
                           pupil.value("last_name").toString().toLower(),
                       "student")
                    .contains(name));

    // Typed without the accent and in capitals. Comparing whole lists also demands that no other
    // document matches.
    EXPECT_EQ(titles("REGLEMENT", "document"), QStringList{QStringLiteral("Règlement intérieur")});
    // A short, common fragment, to check that one answer holds at most 20 results.
    EXPECT_LE(search("an").json().value("results").toArray().size(), 20);

    // The other school's pupils are not this caller's to find.
    const Headers other = as(QStringLiteral("secretaire@baobab.demo.brevaro.test"), "device-B");
    // A pupil of the second school, read with that school's own session and then searched for with
    // the first one's.
    const QJsonObject theirs =
        pull(other).value("data").toObject().value("students").toArray().first().toObject();
    // Goes through QVariant so that an id sent as a number or as a string both give text.
    const QString theirId = theirs.value("id").toVariant().toString();
    // Compares ids and not names: the caller's own school may have a pupil with the same last
    // name.
    for (const QJsonValue& v : search(theirs.value("last_name").toString()).json().value("results").toArray())
        EXPECT_NE(v.toObject().value("id").toString(), theirId);
}

// Goes the way a cash desk does: allocate a receipt book, push a payment that uses its first
// number, then search for that receipt.
TEST_F(AccountTest, SearchFindsAPushedReceiptByItsNumber) {
    const Headers cashier = as(QStringLiteral("caissiere@demo.brevaro.test"), "device-C");
    const QJsonObject book =
        m_http->post("/api/v1/desktop/finance/receipt-book/allocate", QJsonObject{}, cashier).json().value("data").toObject();
    // JSON numbers are read as double; the cast brings back the whole number that the payload and
    // the title need.
    const qint64 number = qint64(book.value("start_number").toDouble());
    const QJsonObject student = pull(cashier).value("data").toObject().value("students").toArray().first().toObject();
    // Number and signature come from the same allocated book, so the payment refers to a receipt
    // the server itself handed out.
    const QJsonObject payload{{"receipt_number", number},
                              {"signature", book.value("signature")},
                              {"amount", 15000},
                              {"method", "ESPECES"},
                              {"created_at", "2026-11-20T08:30:00.000Z"}};
    // Asserted, since without an accepted payment there is no receipt to search for.
    ASSERT_EQ(m_http
                  ->post("/api/v1/desktop/sync/push",
                         QJsonArray{change("cmid-receipt", "payment", "CREATE_PAYMENT",
                                           student.value("id").toVariant().toString(), payload)},
                         cashier)
                  .status,
              200);
    const QString title = QStringLiteral("Reçu n° %1").arg(number);
    // With number 101 the query "recu N° 101" has to find "Reçu n° 101": both the cedilla and the
    // capital are folded.
    EXPECT_TRUE(titles(QStringLiteral("recu N° %1").arg(number), "receipt").contains(title));
}

TEST_F(AccountTest, AssistantAnswersFromTheSchoolsDataOrGuides) {
    // Refused at both ends: a message of nothing but spaces and one of 2001 characters.
    for (const QString& refused : {QString("   "), QString(2001, QChar('a'))})
        EXPECT_EQ(m_http->post("/api/v1/assistant/chat", QJsonObject{{"message", refused}}, m_me).status, 422);

    const QJsonObject pupil = pull(m_me).value("data").toObject().value("students").toArray().first().toObject();
    // Names a real pupil of the caller's school, so that the answer has to draw on that pupil's
    // data.
    const QString question = QStringLiteral("Quelle est la situation de %1 %2 ?")
                                 .arg(pupil.value("first_name").toString(), pupil.value("last_name").toString());
    const QJsonObject named =
        m_http->post("/api/v1/assistant/chat", QJsonObject{{"message", question}}, m_me).json();
    EXPECT_FALSE(named.value("request_id").toString().isEmpty());
    EXPECT_TRUE(named.value("answer").toString().contains(pupil.value("first_name").toString()));
    EXPECT_TRUE(named.value("answer").toString().contains("FCFA"));
    QStringList providers;
    for (const QJsonValue& v : named.value("citations").toArray())
        providers << v.toObject().value("provider").toString();
    // The order counts: the pupil's file is cited before the accounts. The outer parentheses keep
    // the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(providers, (QStringList{QStringLiteral("Dossier élève"), QStringLiteral("Comptabilité")}));

    // A greeting names no pupil, so there is an answer but no source to cite.
    const QJsonObject guide =
        m_http->post("/api/v1/assistant/chat", QJsonObject{{"message", "Bonjour"}}, m_me).json();
    EXPECT_FALSE(guide.value("answer").toString().isEmpty());
    EXPECT_TRUE(guide.value("citations").toArray().isEmpty());
}

TEST_F(AccountTest, ProfileSavesValidFieldsAndRefusesTheOthers) {
    // Taken before the refused requests, to compare with afterwards.
    const QJsonObject before = me(m_me);
    EXPECT_EQ(before.value("email").toString(), kSecretary);
    EXPECT_EQ(before.value("role").toString(), "secretaire");
    EXPECT_EQ(before.value("etablissement").toObject().value("nom").toString(), "Groupe Scolaire Les Flamboyants");
    // The school's id must be a JSON number; the same digits in a string would fail.
    EXPECT_TRUE(before.value("etablissement").toObject().value("id").isDouble());

    // The phone number mixes a plus sign, spaces, a dot and a hyphen around 13 digits, inside the
    // allowed 8 to 15.
    const QJsonObject valid{{"prenom", "Aminata"}, {"nom", "Koné"}, {"email", "a.kone@demo.brevaro.test"},
                            {"telephone", "+225 07 12.34-56 78"}};
    struct Case {
        const char* key;
        QJsonValue value;
        const char* message;
    };
    // The phone numbers fall on both sides of the range, with 4 and 16 digits. The second e-mail
    // address is well formed but belongs to another account.
    const Case refusals[] = {
        {"prenom", "  ", "Le prénom et le nom sont obligatoires."},
        {"nom", "", "Le prénom et le nom sont obligatoires."},
        {"email", "pas-une-adresse", "Adresse e-mail invalide."},
        {"email", "caissiere@demo.brevaro.test", "Cette adresse e-mail est déjà utilisée."},
        {"telephone", "12 34", "Numéro de téléphone invalide (8 à 15 chiffres)."},
        {"telephone", "0102030405060708", "Numéro de téléphone invalide (8 à 15 chiffres)."},
    };
    for (const Case& c : refusals) {
        // Starts from the valid body again and changes one field, so a refusal can be put down to
        // that field alone.
        QJsonObject body = valid;
        body.insert(c.key, c.value);
        const HttpResult r = patchMe(body, m_me);
        EXPECT_EQ(r.status, 422) << c.key;
        EXPECT_EQ(r.message(), QString::fromUtf8(c.message)) << c.key;
    }
    // A refused request must save nothing, not even its valid fields: the later bodies all carried
    // the new first name.
    EXPECT_EQ(me(m_me).value("prenom"), before.value("prenom"));

    const HttpResult saved = patchMe(valid, m_me);
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    EXPECT_EQ(saved.json().value("data").toObject().value("nom").toString(), QStringLiteral("Koné"));
    // The new address is the sign-in identifier from now on.
    EXPECT_EQ(loginStatus("a.kone@demo.brevaro.test", kPassword), 200);
    // The old address no longer signs in, so from here on kSecretary does not work in this test.
    EXPECT_EQ(loginStatus(kSecretary, kPassword), 401);
}

TEST_F(AccountTest, PhotoIsCheckedByItsBytesAndServedUnderAvatars) {
    // GIF content sent under a PNG name and type, so the server has to look at the bytes to refuse
    // it.
    EXPECT_EQ(postAvatar("GIF89a not accepted", m_me).message(),
              QStringLiteral("La photo doit être une image PNG, JPEG ou WebP de 2 Mo au plus."));
    // One byte over the limit: 2097153. The accepted photo below has 2097152, so the limit itself
    // is allowed.
    EXPECT_EQ(postAvatar(pngBytes(2 * 1024 * 1024 + 1), m_me).status, 422);
    // Neither refused upload may leave a photo on the profile.
    EXPECT_TRUE(me(m_me).value("avatar_url").isNull());

    const QByteArray photo = pngBytes(2 * 1024 * 1024);
    const HttpResult r = postAvatar(photo, m_me);
    ASSERT_EQ(r.status, 200) << r.body.left(300).toStdString();
    // Only the path of the returned address is used, and the request goes through the test's own
    // client.
    const QUrl url(r.json().value("data").toObject().value("avatar_url").toString());
    EXPECT_TRUE(url.path().startsWith("/avatars/")) << url.toString().toStdString();
    const HttpResult served = m_http->get(url.path());
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.contentType, "image/png");
    // The photo comes back byte for byte, neither re-encoded nor shortened.
    EXPECT_EQ(served.body, photo);
    // The encoded slash would, once decoded, lead out of the avatar folder to the server's
    // database file.
    EXPECT_EQ(m_http->get("/avatars/..%2Fdevserver.sqlite").status, 404);
}

TEST_F(AccountTest, PasswordChangeRefusesThenRevokesTheOtherSessions) {
    const QString next = QStringLiteral("Nouveau-Secret-42");
    struct Case {
        QString current, password, confirmation;
        const char* message;
    };
    // One rule is broken per case. "court" has 5 characters and is confirmed correctly, so its
    // length is what gets refused; the last case differs in the confirmation alone.
    const Case refusals[] = {
        {"", next, next, "Les trois champs du mot de passe sont obligatoires."},
        {"pas-le-bon", next, next, "Le mot de passe actuel est incorrect."},
        {kPassword, "court", "court", "Le nouveau mot de passe doit contenir au moins 8 caractères."},
        {kPassword, next, next + "x", "La confirmation ne correspond pas au nouveau mot de passe."},
    };
    for (const Case& c : refusals) {
        const HttpResult r = changePassword(c.current, c.password, c.confirmation, m_me);
        EXPECT_EQ(r.status, 422) << c.message;
        EXPECT_EQ(r.message(), QString::fromUtf8(c.message));
    }

    // Has to be opened before the change, so that there is another session to revoke.
    const Headers otherDevice = as(kSecretary, "device-B");
    // Starts before the change, so the captured lines cover the request, the sign-ins after it and
    // the restart.
    brevaro::support::ConsoleCapture console;
    ASSERT_EQ(changePassword(kPassword, next, next, m_me).status, 200);
    // The session that made the change goes on working, while the one on the other device is
    // closed.
    EXPECT_EQ(m_http->get("/api/v1/me", m_me).status, 200);
    EXPECT_EQ(m_http->get("/api/v1/me", otherDevice).status, 401);
    EXPECT_EQ(loginStatus(kSecretary, kPassword), 401);
    EXPECT_EQ(loginStatus(kSecretary, next), 200);

    // A restart keeps the changed password, and no file or log line holds it.
    startServer(testOptions(m_dir.path()));
    // The new server works on the same directory, so this sign-in has to succeed from what was
    // stored there.
    EXPECT_EQ(loginStatus(kSecretary, next), 200);
    EXPECT_FALSE(serverFilesHold(next.toUtf8()));
    EXPECT_FALSE(console.lines().join('\n').contains(next));
}

TEST_F(AccountTest, DeactivationNeedsThePasswordThenClosesTheAccount) {
    EXPECT_EQ(m_http->post("/api/v1/me/desactiver", QJsonObject{{"password", "faux"}}, m_me).message(),
              QStringLiteral("Mot de passe incorrect."));
    // A wrong password leaves both the account and the session as they were.
    EXPECT_EQ(m_http->get("/api/v1/me", m_me).status, 200);

    ASSERT_EQ(m_http->post("/api/v1/me/desactiver", QJsonObject{{"password", kPassword}}, m_me).status, 200);
    // The session that asked for the deactivation ends with it.
    EXPECT_EQ(m_http->get("/api/v1/me", m_me).status, 401);
    // Sent in full and not through loginStatus(), because the message is checked as well as the
    // status.
    const HttpResult again = m_http->post(
        "/api/v1/auth/login",
        QJsonObject{{"login", kSecretary}, {"password", kPassword}, {"device_name", "Oska Desktop Client"}},
        {{}, "device-Z"});
    // With the right password the answer is 403 and names the deactivation, where unknown
    // credentials get 401.
    EXPECT_EQ(again.status, 403);
    EXPECT_EQ(again.message(), QStringLiteral("Ce compte a été désactivé."));
    // A wrong password learns nothing about the account's state.
    EXPECT_EQ(loginStatus(kSecretary, "faux"), 401);
}
