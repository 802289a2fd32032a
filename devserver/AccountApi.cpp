// The signed-in person's own side: the search over the school, the
// assistant, the profile with its photo, the password change and the
// deactivation of the account. Request bodies carry passwords: none of them
// is ever written to a log or kept beyond its Argon2id hash.

#include "devserver/Schema.h"
#include "devserver/ServerCore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <sodium.h>

namespace devserver {

// Each statement can run again at every start without touching existing rows. The primary key
// allows one row per user at most, which the ON CONFLICT clauses of updateAvatar and
// deactivateAccount depend on. A NULL deactivated_at means the account is open, a NULL avatar_file
// that it has no photo.
void createAccountSchema(Database& db) {
    // One row per user who changed a photo or closed the account.
    db.exec(R"SQL(
CREATE TABLE IF NOT EXISTS user_accounts (
  user_id INTEGER PRIMARY KEY REFERENCES users(id), avatar_file TEXT, deactivated_at TEXT);
)SQL");
}

namespace {

// Cap on one whole search answer, shared by pupils, receipts, documents and events together.
constexpr int kMaxResults = 20;
// Compared with QString::size, so it counts UTF-16 units: an emoji can use two. The refusal text
// in assistantChat spells out the same figure and has to change with it.
constexpr int kMaxQuestion = 2000;
// This makes 2,097,152 bytes. A file of exactly that size still passes, one byte more is refused
// with the text below, which names the same limit.
constexpr qsizetype kMaxAvatarBytes = 2 * 1024 * 1024;

const QString kAvatarRefused = QStringLiteral("La photo doit être une image PNG, JPEG ou WebP de 2 Mo au plus.");

// The school's reference documents, the same for every school of the demo.
struct DemoDocument {
    // Must stay plain ASCII, because search reads it as Latin-1; the title and subtitle go through
    // fromUtf8 and may carry accents.
    const char* id;
    const char* title;
    const char* subtitle;
};
// Search compares the title alone: "calendrier" finds the second entry, but "direction", which
// stands only in its subtitle, finds none of the four.
const std::array<DemoDocument, 4> kDocuments = {{
    {"doc-reglement", "Règlement intérieur", "Document · Vie scolaire"},
    {"doc-calendrier", "Calendrier scolaire", "Document · Direction"},
    {"doc-fournitures", "Liste des fournitures", "Document · Secrétariat"},
    {"doc-tarifs", "Grille des frais de scolarité", "Document · Comptabilité"},
}};

// Lower case without accents: "Zoé N'GUESSAN" → "zoe n'guessan".
QString folded(const QString& text) {
    // The KD form splits "é" into "e" and a separate combining mark, which the loop then drops by
    // its category. It also turns the narrow no-break space written by grouped into an ordinary
    // space, so the words "25" and "000" both match a printed 25 000.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar ch : decomposed) {
        if (ch.category() != QChar::Mark_NonSpacing)
            out += ch;
    }
    return out.toCaseFolded();
}

// Every word of the query appears somewhere in the text.
bool matchesAll(const QStringList& words, const QString& foldedText) {
    return std::all_of(words.begin(), words.end(),
                       [&](const QString& w) { return foldedText.contains(w); });
}

// Inserts a narrow no-break space before each group of three digits, working from the right so
// that earlier insertions do not shift the positions still to come. For 1234567 it inserts at 4,
// then at 1, giving 1 234 567; 500 starts at 0 and stays whole. The sign is set aside first, so
// that it is not counted as a digit.
QString grouped(qint64 amount) {
    QString digits = QString::number(amount < 0 ? -amount : amount);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QChar(0x202F));
    return (amount < 0 ? QStringLiteral("-") : QString()) + digits;
}

// The common shape of a hit, whatever its kind. The id is always text, so numeric pupil ids are
// converted by the caller, and type must be ASCII because it is read as Latin-1.
QJsonObject result(const QString& id, const char* type, const QString& title, const QString& subtitle) {
    return {{"id", id}, {"type", QLatin1String(type)}, {"title", title}, {"subtitle", subtitle}};
}

// A body that is not valid JSON, or not an object, yields an empty object. Its fields then read as
// empty strings, as do fields of another type, so the handlers' own checks for empty values also
// cover malformed requests.
QJsonObject bodyObject(const Context& c) {
    return QJsonDocument::fromJson(c.request.body).object();
}

// Keeps the status and error code identical for all input the handlers turn down; only the
// sentence shown to the person differs.
Response refused(const QString& message) {
    return Response::error(422, message, QStringLiteral("validation_error"));
}

// Returns false for an unknown user as well as for a wrong password. The stored string carries its
// own salt and cost settings, so verification needs nothing but that string and the candidate
// password.
bool passwordMatches(Database& db, qint64 userId, const QString& password) {
    Statement st = db.prepare("SELECT password_hash FROM users WHERE id = ?1");
    st.bind(1, userId);
    if (!st.next())
        return false;
    const QByteArray hash = st.text(0).toLatin1();
    QByteArray pw = password.toUtf8();
    const bool ok = crypto_pwhash_str_verify(hash.constData(), pw.constData(), quint64(pw.size())) == 0;
    // Overwrites the UTF-8 copy before its memory is released. This has to follow the
    // verification, which reads the same buffer.
    sodium_memzero(pw.data(), size_t(pw.size()));
    return ok;
}

// Skips the seven characters of "Bearer " and hashes the rest, giving the form in which login
// stores tokens. changePassword uses it to recognise the session making the request.
QByteArray bearerHash(const Context& c) {
    return sha256Hex(c.request.header("authorization").mid(7).trimmed());
}

bool isEmail(const QString& text) {
    static const QRegularExpression email(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return email.match(text).hasMatch();
}

// The image kind by its first bytes, or none.
const char* imageExtension(const QByteArray& bytes) {
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (bytes.startsWith("\xff\xd8\xff"))
        return "jpg";
    // A WebP file is a RIFF container: four bytes of tag, four of length, then the format name at
    // offset 8. Testing "RIFF" alone would also accept other formats built on that container, such
    // as WAV.
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return "webp";
    return nullptr;
}

// The content of the form field `name` of a multipart/form-data body, or none.
std::optional<QByteArray> formField(const Request& request, const QByteArray& name) {
    const QByteArray type = request.header("content-type");
    const qsizetype at = type.indexOf("boundary=");
    if (!type.startsWith("multipart/form-data") || at < 0)
        return std::nullopt;
    // The value may be quoted in the header, but the quotes are not part of the boundary used in
    // the body, so a surrounding pair is removed.
    QByteArray boundary = type.mid(at + 9).trimmed();
    if (boundary.startsWith('"') && boundary.endsWith('"') && boundary.size() >= 2)
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    const QByteArray& body = request.body;
    qsizetype from = body.indexOf(delimiter);
    while (from >= 0) {
        // At the top of the loop, from points at the first dash of a delimiter. The two bytes
        // skipped after it are the line break before the part's headers.
        const qsizetype headStart = from + delimiter.size() + 2; // past CRLF
        const qsizetype headEnd = body.indexOf("\r\n\r\n", headStart);
        if (headEnd < 0)
            return std::nullopt;
        // The line break before the next delimiter belongs to the delimiter, not to the content,
        // so it is included in the search and left out of the result. A part with no delimiter
        // after it counts as cut short and yields nothing.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headEnd + 4);
        if (next < 0)
            return std::nullopt;
        const QByteArray head = body.mid(headStart, headEnd - headStart);
        if (head.contains("name=\"" + name + "\""))
            return body.mid(headEnd + 4, next - headEnd - 4);
        // Steps over the line break, so that from is again at the first dash.
        from = next + 2;
    }
    return std::nullopt;
}

} // namespace

void ServerCore::addAccountRoutes() {
    // Turns a member function into the callable that route expects. The callable keeps this, so
    // the server object must outlive its routes.
    auto bind = [this](Response (ServerCore::*fn)(Context&)) {
        return [this, fn](Context& c) { return (this->*fn)(c); };
    };
    // The third argument is true for the handlers that read c.caller and false for the photo
    // route, which does not use it.
    route("GET", "/api/v1/search", true, bind(&ServerCore::search));
    route("POST", "/api/v1/assistant/chat", true, bind(&ServerCore::assistantChat));
    route("GET", "/api/v1/me", true, bind(&ServerCore::profile));
    route("PATCH", "/api/v1/me", true, bind(&ServerCore::updateProfile));
    route("POST", "/api/v1/me/avatar", true, bind(&ServerCore::updateAvatar));
    route("POST", "/api/v1/auth/change-password", true, bind(&ServerCore::changePassword));
    route("POST", "/api/v1/me/desactiver", true, bind(&ServerCore::deactivateAccount));
    // Photos are public addresses, as a web page's images are.
    route("GET", "/avatars/{}", false, bind(&ServerCore::avatarFile));
}

// A user without a row in user_accounts counts as active, since most of the table's meaning lies
// in rows being absent. login asks this before it issues a token.
bool ServerCore::isDeactivated(qint64 userId) {
    return m_db.scalar("SELECT COUNT(*) FROM user_accounts WHERE user_id = ?1 AND deactivated_at IS NOT NULL",
                       {userId}) != 0;
}

// Only builds the path; updateAvatar creates the directory before it writes there.
QString ServerCore::avatarDirectory() const {
    return QDir(m_opt.dataDir).filePath(QStringLiteral("avatars"));
}

// ---- search ----

Response ServerCore::search(Context& c) {
    // Trimming comes before the length test, so spaces around a single letter cannot make up the
    // minimum of two.
    const QString query = c.request.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).trimmed();
    if (query.size() < 2)
        return refused(QStringLiteral("La recherche demande au moins 2 caractères."));
    const QStringList words = folded(query).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const qint64 school = c.caller.schoolId;
    QJsonArray results;
    // Evaluated before each next() in the loops below, so no further row is read once the cap is
    // reached. Earlier kinds therefore take precedence: twenty matching pupils leave no room for a
    // receipt.
    auto full = [&] { return results.size() >= kMaxResults; };

    Statement pupils = m_db.prepare(
        "SELECT s.id, s.first_name, s.last_name, COALESCE(c.name, '') FROM students s "
        "LEFT JOIN classes c ON c.id = s.class_id WHERE s.school_id = ?1 ORDER BY s.last_name, s.first_name");
    pupils.bind(1, school);
    while (!full() && pupils.next()) {
        const QString name = pupils.text(2) + QLatin1Char(' ') + pupils.text(1);
        // Only the name is compared. The class appears as the subtitle but cannot be searched.
        if (matchesAll(words, folded(name)))
            results.append(result(QString::number(pupils.integer(0)), "student", name,
                                  pupils.text(3).isEmpty() ? QStringLiteral("Élève") : pupils.text(3)));
    }

    Statement receipts = m_db.prepare(
        "SELECT p.receipt_number, p.amount, s.first_name, s.last_name FROM payments p "
        "JOIN students s ON s.id = p.student_id WHERE p.school_id = ?1 AND p.receipt_number IS NOT NULL "
        "ORDER BY p.receipt_number");
    receipts.bind(1, school);
    while (!full() && receipts.next()) {
        const QString number = QString::number(receipts.integer(0));
        const QString title = QStringLiteral("Reçu n° ") + number;
        const QString subtitle = QStringLiteral("%1 %2 · %3 FCFA")
                                     .arg(receipts.text(3), receipts.text(2), grouped(receipts.integer(1)));
        // Title and subtitle are matched together, so a receipt can be found by its number, the
        // pupil's name or the amount. The prefix in the id keeps it apart from a pupil id with the
        // same number.
        if (matchesAll(words, folded(title + QLatin1Char(' ') + subtitle)))
            results.append(result(QStringLiteral("recu-") + number, "receipt", title, subtitle));
    }

    for (const DemoDocument& doc : kDocuments) {
        if (full())
            break;
        const QString title = QString::fromUtf8(doc.title);
        if (matchesAll(words, folded(title)))
            results.append(result(QLatin1String(doc.id), "document", title, QString::fromUtf8(doc.subtitle)));
    }

    Statement events = m_db.prepare(
        "SELECT id, title, date_start FROM events WHERE school_id = ?1 ORDER BY date_start, id");
    events.bind(1, school);
    while (!full() && events.next()) {
        if (matchesAll(words, folded(events.text(1))))
            results.append(result(events.text(0), "event", events.text(1),
                                  QStringLiteral("Événement · ") + events.text(2)));
    }
    return Response::json({{"success", true}, {"results", results}});
}

// ---- assistant ----

Response ServerCore::assistantChat(Context& c) {
    const QString message = bodyObject(c).value("message").toString();
    if (message.trimmed().isEmpty())
        return refused(QStringLiteral("La question est vide."));
    if (message.size() > kMaxQuestion)
        return refused(QStringLiteral("La question ne doit pas dépasser 2 000 caractères."));

    // Eight random bytes become sixteen hex digits after "req-". The id is returned with both
    // kinds of answer below.
    unsigned char raw[8];
    randombytes_buf(raw, sizeof raw);
    const QString requestId =
        QStringLiteral("req-") + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), 8).toHex());

    // A pupil is named when both first and last name appear in the question.
    const QString question = folded(message);
    // Left joins keep pupils who have no class or no balance row. The ordering also decides the
    // answer when a question names several pupils: the loop returns at the first match, by last
    // name, first name and then id.
    Statement st = m_db.prepare(
        "SELECT s.first_name, s.last_name, COALESCE(c.name, ''), b.balance FROM students s "
        "LEFT JOIN classes c ON c.id = s.class_id LEFT JOIN balances b ON b.student_id = s.id "
        "WHERE s.school_id = ?1 ORDER BY s.last_name, s.first_name, s.id");
    st.bind(1, c.caller.schoolId);
    while (st.next()) {
        const QString first = st.text(0);
        const QString last = st.text(1);
        if (!question.contains(folded(first)) || !question.contains(folded(last)))
            continue;
        const QString name = first + QLatin1Char(' ') + last;
        const QString classe = st.text(2).isEmpty() ? QStringLiteral("aucune classe") : st.text(2);
        // A pupil without a balance row is reported as owing 0.
        const qint64 balance = st.isNull(3) ? 0 : st.integer(3);
        const QString answer = QStringLiteral("%1 est inscrit(e) en %2.\nSolde du compte : %3 FCFA.")
                                   .arg(name, classe, grouped(balance));
        const QJsonArray citations{
            QJsonObject{{"id", "dossier-eleve"},
                        {"provider", QStringLiteral("Dossier élève")},
                        {"description", QStringLiteral("Fiche de %1 : classe et inscription").arg(name)}},
            QJsonObject{{"id", "comptabilite"},
                        {"provider", QStringLiteral("Comptabilité")},
                        {"description", QStringLiteral("Solde du compte de %1").arg(name)}}};
        return Response::json(
            {{"success", true}, {"request_id", requestId}, {"answer", answer}, {"citations", citations}});
    }
    const QString guide = QStringLiteral(
        "Je peux vous renseigner sur un élève de l'établissement : indiquez son prénom et son nom.\n"
        "Pour encaisser un paiement, ouvrez la caisse ; pour un dossier complet, ouvrez les dossiers élèves.");
    return Response::json(
        {{"success", true}, {"request_id", requestId}, {"answer", guide}, {"citations", QJsonArray{}}});
}

// ---- profile ----

QJsonObject ServerCore::profileOf(qint64 userId) {
    // The inner join means that a user whose school row is absent gives an empty object; the left
    // join keeps users who have no user_accounts row.
    Statement st = m_db.prepare(
        "SELECT u.id, u.prenom, u.nom, u.login, u.telephone, u.role, u.school_id, s.nom, a.avatar_file "
        "FROM users u JOIN schools s ON s.id = u.school_id LEFT JOIN user_accounts a ON a.user_id = u.id "
        "WHERE u.id = ?1");
    st.bind(1, userId);
    if (!st.next())
        return {};
    QJsonValue avatar = QJsonValue::Null;
    // Only the file name is stored. The full address is built on each call from rootUrl, so it
    // follows a change of host or port.
    if (!st.isNull(8)) {
        QUrl url = rootUrl();
        url.setPath(QStringLiteral("/avatars/") + st.text(8));
        avatar = url.toString();
    }
    const QString login = st.text(3);
    // The login may be something other than an address. It is given as the e-mail only if it
    // contains an @, and otherwise the field is null.
    return {{"id", st.integer(0)},
            {"prenom", st.text(1)},
            {"nom", st.text(2)},
            {"email", login.contains(QLatin1Char('@')) ? QJsonValue(login) : QJsonValue(QJsonValue::Null)},
            {"telephone", st.json(4)},
            {"avatar_url", avatar},
            {"role", st.text(5)},
            {"etablissement", QJsonObject{{"id", st.integer(6)}, {"nom", st.text(7)}}}};
}

Response ServerCore::profile(Context& c) {
    return Response::json({{"success", true}, {"data", profileOf(c.caller.userId)}});
}

Response ServerCore::updateProfile(Context& c) {
    const QJsonObject body = bodyObject(c);
    const QString prenom = body.value("prenom").toString().trimmed();
    const QString nom = body.value("nom").toString().trimmed();
    // Lower case here matches the lower(login) comparisons below and in login.
    const QString email = body.value("email").toString().trimmed().toLower();
    const QString telephone = body.value("telephone").toString().trimmed();
    if (prenom.isEmpty() || nom.isEmpty())
        return refused(QStringLiteral("Le prénom et le nom sont obligatoires."));
    if (prenom.size() > 80 || nom.size() > 80)
        return refused(QStringLiteral("Le prénom et le nom ne doivent pas dépasser 80 caractères."));
    if (!isEmail(email) || email.size() > 190)
        return refused(QStringLiteral("Adresse e-mail invalide."));
    // The caller's own row is excluded, so saving the profile with an unchanged address is not
    // taken for a duplicate.
    if (m_db.scalar("SELECT COUNT(*) FROM users WHERE lower(login) = ?1 AND id <> ?2",
                    {email, c.caller.userId}) != 0)
        return refused(QStringLiteral("Cette adresse e-mail est déjà utilisée."));
    if (!telephone.isEmpty() && !isPhoneNumber(telephone))
        return refused(QStringLiteral("Numéro de téléphone invalide (8 à 15 chiffres)."));

    // The e-mail address is the sign-in identifier.
    m_db.prepare("UPDATE users SET prenom = ?2, nom = ?3, login = ?4, telephone = ?5 WHERE id = ?1")
        .bindAll({c.caller.userId, prenom, nom, email, telephone.isEmpty() ? QVariant() : QVariant(telephone)})
        .run();
    return Response::json({{"success", true},
                           {"message", QStringLiteral("Profil mis à jour.")},
                           {"data", profileOf(c.caller.userId)}});
}

Response ServerCore::updateAvatar(Context& c) {
    // An absent field and an empty file get the same refusal.
    const std::optional<QByteArray> image = formField(c.request, "avatar");
    if (!image || image->isEmpty())
        return refused(QStringLiteral("Aucune photo reçue."));
    // The type comes from the content itself, not from the file name or type the client declares.
    // It also decides the extension, from which avatarFile later derives the content type.
    const char* extension = imageExtension(*image);
    if (!extension || image->size() > kMaxAvatarBytes)
        return refused(kAvatarRefused);

    // Sixteen random bytes give the 32 hex digits that the pattern in avatarFile requires. Each
    // upload gets a new name, so its address changes with the photo.
    unsigned char raw[16];
    randombytes_buf(raw, sizeof raw);
    const QString file = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), 16).toHex()) +
                         QLatin1Char('.') + QLatin1String(extension);
    if (!QDir().mkpath(avatarDirectory()))
        return Response::error(500, QStringLiteral("La photo n'a pas pu être enregistrée."));
    QFile out(QDir(avatarDirectory()).filePath(file));
    // A short write counts as a failure too. Returning here leaves the database row and the
    // previous photo as they were.
    if (!out.open(QIODevice::WriteOnly) || out.write(*image) != image->size())
        return Response::error(500, QStringLiteral("La photo n'a pas pu être enregistrée."));
    out.close();

    // Reached only once the new file is written. The old name must be read before the upsert below
    // replaces it.
    Statement previous = m_db.prepare("SELECT avatar_file FROM user_accounts WHERE user_id = ?1");
    previous.bind(1, c.caller.userId);
    if (previous.next() && !previous.isNull(0))
        QFile::remove(QDir(avatarDirectory()).filePath(previous.text(0)));
    // Updates avatar_file alone when the row exists, so deactivated_at keeps its value.
    m_db.prepare("INSERT INTO user_accounts (user_id, avatar_file) VALUES (?1, ?2) "
                 "ON CONFLICT(user_id) DO UPDATE SET avatar_file = excluded.avatar_file")
        .bindAll({c.caller.userId, file})
        .run();
    return Response::json({{"success", true},
                           {"message", QStringLiteral("Photo de profil mise à jour.")},
                           {"data", profileOf(c.caller.userId)}});
}

Response ServerCore::avatarFile(Context& c) {
    // The names updateAvatar produces, and nothing else: a name containing a slash or ".." cannot
    // match.
    static const QRegularExpression name(QStringLiteral("^[0-9a-f]{32}\\.(png|jpg|webp)$"));
    const QString file = c.params.value(0);
    const QRegularExpressionMatch match = name.match(file);
    QFile in(QDir(avatarDirectory()).filePath(file));
    // The pattern is tested first, so a file whose name does not match is never opened. Both cases
    // give the same 404.
    if (!match.hasMatch() || !in.open(QIODevice::ReadOnly))
        return Response::error(404, QStringLiteral("Photo introuvable."), QStringLiteral("not_found"));
    Response r;
    r.contentType = match.captured(1) == QLatin1String("png")    ? "image/png"
                    : match.captured(1) == QLatin1String("webp") ? "image/webp"
                                                                 : "image/jpeg";
    r.body = in.readAll();
    return r;
}

// ---- password and deactivation ----

Response ServerCore::changePassword(Context& c) {
    const QJsonObject body = bodyObject(c);
    const QString current = body.value("current_password").toString();
    const QString password = body.value("password").toString();
    const QString confirmation = body.value("password_confirmation").toString();
    if (current.isEmpty() || password.isEmpty() || confirmation.isEmpty())
        return refused(QStringLiteral("Les trois champs du mot de passe sont obligatoires."));
    if (!passwordMatches(m_db, c.caller.userId, current))
        return refused(QStringLiteral("Le mot de passe actuel est incorrect."));
    // Length is checked only after the current password has been verified, so a caller with a
    // wrong current password gets that message first.
    if (password.size() < 8)
        return refused(QStringLiteral("Le nouveau mot de passe doit contenir au moins 8 caractères."));
    if (password != confirmation)
        return refused(QStringLiteral("La confirmation ne correspond pas au nouveau mot de passe."));

    // No longer the shared demo password: a restart must not hash it back.
    Transaction tx(m_db);
    m_db.prepare("UPDATE users SET password_hash = ?2, is_demo = 0 WHERE id = ?1")
        .bindAll({c.caller.userId, hashPassword(password)})
        .run();
    // Signs out the person's other sessions but keeps the one making this request, recognised by
    // its token hash. It shares a transaction with the new hash, so the two take effect together.
    m_db.prepare("DELETE FROM tokens WHERE user_id = ?1 AND token_hash <> ?2")
        .bindAll({c.caller.userId, QString::fromLatin1(bearerHash(c))})
        .run();
    tx.commit();
    return Response::json({{"success", true}, {"message", QStringLiteral("Mot de passe mis à jour.")}});
}

Response ServerCore::deactivateAccount(Context& c) {
    const QString password = bodyObject(c).value("password").toString();
    if (password.isEmpty())
        return refused(QStringLiteral("Le mot de passe est obligatoire."));
    // A valid session is not enough to close the account; the password is asked for again.
    if (!passwordMatches(m_db, c.caller.userId, password))
        return refused(QStringLiteral("Mot de passe incorrect."));
    Transaction tx(m_db);
    // The upsert covers users with no row yet and keeps avatar_file for those who have one.
    m_db.prepare("INSERT INTO user_accounts (user_id, deactivated_at) VALUES (?1, ?2) "
                 "ON CONFLICT(user_id) DO UPDATE SET deactivated_at = excluded.deactivated_at")
        .bindAll({c.caller.userId, nowIso()})
        .run();
    // Unlike changePassword, this removes the caller's own token as well. Together with the date
    // set above, which makes login refuse the account, it ends access on every device.
    m_db.prepare("DELETE FROM tokens WHERE user_id = ?1").bind(1, c.caller.userId).run();
    tx.commit();
    return Response::json({{"success", true}, {"message", QStringLiteral("Compte désactivé.")}});
}

} // namespace devserver
