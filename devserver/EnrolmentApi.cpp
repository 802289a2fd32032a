// Pre-enrolment by the family at the desk (with its account), the
// educator's intake of the files and the director's class confirmation.
// Every call is scoped by the school of the caller's token; a file of another
// school does not exist for the caller.

#include "devserver/Enrolment.h"
#include "devserver/Multipart.h"
#include "devserver/ServerCore.h"

#include <QJsonDocument>
#include <QUrl>
#include <sodium.h>
#include <variant>

namespace devserver {

namespace {

// 5 MiB, or 5242880 bytes, tested for each uploaded part; a part of exactly this size passes.
constexpr qsizetype kMaxFileBytes = 5 * 1024 * 1024;
constexpr int kPageSize = 20;

// Builds the success envelope of these routes. Without an argument data is JSON null, which is
// what the calls that only write a row answer with.
QJsonObject ok(const QJsonValue& data = QJsonValue()) {
    return QJsonObject{{"success", true}, {"data", data}};
}

// Refusal for input that can be read but breaks a rule: status 422 with the validation code.
// Handlers return it before their first write, so a refused call leaves the tables as they were.
Response invalid(const QString& message) {
    return Response::error(422, message, QStringLiteral("validation"));
}

// Answers alike for an unreadable id, an unknown one and one of another school, because fileOf
// folds the three into one empty result.
Response fileNotFound() {
    return Response::error(404, QStringLiteral("Dossier introuvable."), QStringLiteral("not_found"));
}

// An empty result means that the caller may go on; a value is the finished 403 to return. The
// three wrappers below differ only in role list and message, and the handlers that use one call it
// first, ahead of any lookup.
std::optional<Response> refuseUnless(const QStringList& roles, const Caller& caller, const QString& message) {
    if (roles.contains(caller.role))
        return std::nullopt;
    return Response::error(403, message, QStringLiteral("forbidden"));
}

std::optional<Response> refuseUnlessStaff(const Caller& caller) {
    return refuseUnless(schoolStaffRoles(), caller,
                        QStringLiteral("Préinscription réservée au personnel de l'établissement."));
}

std::optional<Response> refuseUnlessIntake(const Caller& caller) {
    return refuseUnless(intakeRoles(), caller, QStringLiteral("Rentrée des élèves réservée aux éducateurs."));
}

std::optional<Response> refuseUnlessDirector(const Caller& caller) {
    return refuseUnless(classConfirmationRoles(), caller,
                        QStringLiteral("Confirmation des classes réservée à la direction des études."));
}

// A missing key and a value that is not a JSON string both give an empty string, since
// QJsonValue::toString converts nothing: a body with the number 12 as nom counts as having no
// name.
QString text(const QJsonObject& body, const char* key) {
    return body.value(QLatin1String(key)).toString();
}

QString trimmed(const QJsonObject& body, const char* key) {
    return text(body, key).trimmed();
}

// For columns that may be left out: an absent or blank field gives an empty QVariant, standing for
// SQL NULL, rather than an empty string.
QVariant optionalText(const QJsonObject& body, const char* key) {
    const QString value = trimmed(body, key);
    return value.isEmpty() ? QVariant() : QVariant(value);
}

// The length test pins the form to yyyy-MM-dd. 2012-02-30 fails as no real day, and a longer text
// such as a date with a time is refused even if the parser would accept its beginning.
bool isDate(const QString& value) {
    return QDate::fromString(value, Qt::ISODate).isValid() && value.size() == 10;
}

// The stored text is libsodium's own ASCII format, which carries the salt and cost settings along
// with the hash, so nothing else is needed to check a password. The library returns 0 for a match.
bool verifyPassword(const QString& hash, const QString& password) {
    const QByteArray stored = hash.toLatin1();
    const QByteArray pw = password.toUtf8();
    return crypto_pwhash_str_verify(stored.constData(), pw.constData(), quint64(pw.size())) == 0;
}

// The JSON object of a request body; no value when the body is not one.
std::optional<QJsonObject> jsonBody(const Request& request) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    // An empty body fails to parse, and a top-level array parses but is no object; both end as no
    // value, so handlers have a single case to refuse.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// ---- the family's file (pre-enrolment wizard, online or queued) ----

// The fields the wizard checks before sending; the same rules online and for
// a queued file, so that the server never refuses what the terminal let pass.
// The file goes to the school of the caller's token.
QString familyFileError(const QJsonObject& p, qint64* levelId) {
    // The checks run in order and the first that fails gives the message; an empty string means
    // that the file passes.
    if (trimmed(p, "nom").isEmpty() || trimmed(p, "prenom").isEmpty() || !isDate(trimmed(p, "date_naissance")))
        return QStringLiteral("Nom, prénom et date de naissance sont obligatoires.");
    if (trimmed(p, "ecole_precedente").isEmpty() || trimmed(p, "classe_precedente").isEmpty())
        return QStringLiteral("École et classe précédentes sont obligatoires.");
    // A level withdrawn since the file was typed stays on the file.
    const std::optional<qint64> level = idFromJson(p.value("niveau_id"));
    // The id is handed out right after this test, before the later checks, so callers may use
    // levelId only when the returned message is empty.
    if (!level)
        return QStringLiteral("Sélectionnez un niveau.");
    *levelId = *level;
    const QString status = text(p, "statut_eleve");
    if (status != QLatin1String("AFF") && status != QLatin1String("NAFF"))
        return QStringLiteral("Statut élève invalide (AFF ou NAFF).");
    if (trimmed(p, "nom_parent").isEmpty() || trimmed(p, "prenom_parent").isEmpty() ||
        trimmed(p, "telephone_parent").isEmpty())
        return QStringLiteral("Nom, prénom et téléphone du tuteur sont obligatoires.");
    // The reference is asked for only when the flag is true. An absent or non-boolean flag reads
    // as false, and the file then passes without one.
    if (p.value("preinscription_etat_faite").toBool() && trimmed(p, "reference_inscription_etat").isEmpty())
        return QStringLiteral("Référence pré-inscription État requise.");
    return {};
}

// What is needed to match a parent: the id that files and relations are attached to, and the hash
// for verifyPassword.
struct FamilyAccount {
    qint64 id = 0;
    QString hash;
};

// Looks the account up by telephone alone, with no school in the query, because one account can
// have relations with several schools. The match is on the exact text, so callers pass the trimmed
// number, which is also the form insertFamilyFile stores.
std::optional<FamilyAccount> accountOf(Database& db, const QString& telephone) {
    Statement st = db.prepare("SELECT id, password_hash FROM family_accounts WHERE telephone = ?1");
    st.bind(1, telephone);
    if (!st.next())
        return std::nullopt;
    return FamilyAccount{st.integer(0), st.text(1)};
}

// The account's standing with one school. An empty result means that no row exists yet, which
// insertFamilyFile takes as the cue to add a linked one.
QString relationOf(Database& db, qint64 accountId, qint64 schoolId) {
    Statement st = db.prepare("SELECT relation FROM family_school_relations WHERE account_id = ?1 AND school_id = ?2");
    st.bindAll({accountId, schoolId});
    return st.next() ? st.text(0) : QString();
}

// What the online route reports back after the insert; the queued path does not use it.
struct NewFile {
    qint64 id = 0;
    QString relation;
};

// Writes the file and attaches it to the family's account: a new account is
// created linked; an existing one whose password matches keeps its relation
// (or gains a link); a mismatch leaves the file unattached and the relation
// pending, for the school to sort out.
NewFile insertFamilyFile(Database& db, const Caller& caller, const QJsonObject& p, qint64 levelId,
                         const std::function<QString(const QString&)>& hashPassword) {
    const QString telephone = trimmed(p, "telephone_parent");
    // Taken untrimmed, unlike the other fields, because spaces at either end are part of a
    // password.
    const QString password = text(p, "password");
    // A null account with a pending relation is the outcome unless a branch below replaces both.
    // It stands for a wrong password, and for an unknown number sent without any password.
    QVariant accountId;
    QString relation = QStringLiteral("pending");
    if (const std::optional<FamilyAccount> account = accountOf(db, telephone)) {
        if (verifyPassword(account->hash, password)) {
            accountId = account->id;
            relation = relationOf(db, account->id, caller.schoolId);
            // A known family that is new to this school gets its link here. A relation already
            // stored is kept, whatever its value.
            if (relation.isEmpty()) {
                relation = QStringLiteral("linked");
                db.prepare("INSERT INTO family_school_relations (account_id, school_id, relation) "
                           "VALUES (?1, ?2, 'linked')")
                    .bindAll({account->id, caller.schoolId})
                    .run();
            }
        }
    } else if (!password.isEmpty()) {
        db.prepare("INSERT INTO family_accounts (telephone, password_hash, created_at) VALUES (?1, ?2, ?3)")
            .bindAll({telephone, hashPassword(password), nowIso()})
            .run();
        // Read right after the account insert, since a later insert may replace the last id; the
        // relation and the file both need this one.
        accountId = db.lastInsertId();
        relation = QStringLiteral("linked");
        db.prepare("INSERT INTO family_school_relations (account_id, school_id, relation) VALUES (?1, ?2, ?3)")
            .bindAll({accountId, caller.schoolId, relation})
            .run();
    }
    // No class is chosen yet, so the lowest registration fee of the level becomes the amount due.
    // With classes at 25000 and 30000 the file owes 25000; a level without classes gives 0 through
    // COALESCE.
    const qint64 fee = db.scalar("SELECT COALESCE(MIN(frais_inscription), 0) FROM classes WHERE level_id = ?1",
                                 {levelId});
    // JSON null, a missing key and blanks all mean that there is no number, and the column is then
    // left NULL.
    const bool withoutNumber = p.value("matricule_desps").isNull() || trimmed(p, "matricule_desps").isEmpty();
    // The bound values must keep the order of the columns, with canal written as the literal
    // 'famille' between ?19 and ?20. Surname and matricule are put in capitals here, which the
    // educator's own insert does not do.
    db.prepare("INSERT INTO preinscriptions (school_id, level_id, nom, prenom, date_naissance, lieu_naissance, "
               "statut_eleve, matricule_desps, ecole_precedente, classe_precedente, redoublant, nom_parent, "
               "prenom_parent, telephone_parent, telephone_eleve, numero_extrait_naissance, "
               "preinscription_etat_faite, reference_inscription_etat, profession_parent, canal, montant_du, "
               "family_account_id, school_relation, created_at) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, "
               "'famille', ?20, ?21, ?22, ?23)")
        .bindAll({caller.schoolId, levelId, trimmed(p, "nom").toUpper(), trimmed(p, "prenom"),
                  trimmed(p, "date_naissance"), optionalText(p, "lieu_naissance"), text(p, "statut_eleve"),
                  withoutNumber ? QVariant() : QVariant(trimmed(p, "matricule_desps").toUpper()),
                  trimmed(p, "ecole_precedente"), trimmed(p, "classe_precedente"),
                  p.value("redoublant").toBool() ? 1 : 0, trimmed(p, "nom_parent"), trimmed(p, "prenom_parent"),
                  telephone, optionalText(p, "telephone_eleve"), optionalText(p, "numero_extrait_naissance"),
                  p.value("preinscription_etat_faite").toBool() ? 1 : 0,
                  optionalText(p, "reference_inscription_etat"), optionalText(p, "profession_parent"), fee,
                  accountId, relation, nowIso()})
        .run();
    const qint64 id = db.lastInsertId();
    // The file number contains the row id, so it can only be set once the insert has given one. In
    // 2030, id 42 becomes PRE-2030-00042; the five digits are a minimum, and id 123456 is written
    // in full.
    db.prepare("UPDATE preinscriptions SET numero_dossier = ?1 WHERE id = ?2")
        .bindAll({QStringLiteral("PRE-%1-%2").arg(QDate::currentDate().year()).arg(id, 5, 10, QChar('0')), id})
        .run();
    return {id, relation};
}

// The options call, the enrolment answer and the payment call all ask here, so what a terminal is
// told agrees with what the payment call later enforces.
bool waveActive(Database& db, qint64 schoolId) {
    return db.scalar("SELECT wave_actif FROM school_payment_options WHERE school_id = ?1", {schoolId}) != 0;
}

// ---- the intake ----

struct FileRow {
    // In this code only fileOf fills a FileRow, so holding one means that the school check has
    // passed. The helpers below rely on that and query by file id alone.
    qint64 id = 0;
    qint64 levelId = 0;
    QString levelCode;
    QString category;
};

std::optional<FileRow> fileOf(Database& db, const Caller& caller, const QString& idText) {
    const std::optional<qint64> id = idFromText(idText);
    if (!id)
        return std::nullopt;
    // The LEFT JOIN keeps a file whose level row is gone, and COALESCE turns a category not chosen
    // yet into an empty string. The school in the WHERE clause is what hides the files of other
    // schools.
    Statement st = db.prepare("SELECT p.id, p.level_id, l.code, COALESCE(p.categorie_dossier, '') "
                              "FROM preinscriptions p LEFT JOIN levels l ON l.id = p.level_id "
                              "WHERE p.id = ?1 AND p.school_id = ?2");
    st.bindAll({*id, caller.schoolId});
    if (!st.next())
        return std::nullopt;
    return FileRow{st.integer(0), st.integer(1), st.text(2), st.text(3)};
}

// Computes the verdict from the recorded documents on each call; it is not stored, so it cannot
// lag behind a changed document or category.
bool isCompliant(Database& db, const FileRow& file) {
    const QStringList required = requiredDocuments(file.category);
    // With an empty list the loop below would pass without having checked anything, so a file with
    // no known category is declared non-compliant here.
    if (required.isEmpty())
        return false;
    Statement st = db.prepare(
        "SELECT conforme FROM preinscription_pieces WHERE preinscription_id = ?1 AND code_piece = ?2");
    for (const QString& code : required) {
        // One prepared statement serves the whole list; SQLite wants it reset before new values
        // are bound.
        st.reset();
        st.bindAll({file.id, code});
        // A document never recorded counts like one marked as not compliant. If two are required
        // and only one has an approved row, the result is false.
        if (!st.next() || st.integer(0) == 0)
            return false;
    }
    return true;
}

// The classes of a level with their head count, those with room only when asked.
QJsonArray classesOfLevel(Database& db, qint64 schoolId, qint64 levelId, bool withRoomOnly) {
    Statement st = db.prepare(
        "SELECT c.id, c.name, (SELECT COUNT(*) FROM students s WHERE s.class_id = c.id), c.capacite, "
        "c.frais_inscription FROM classes c WHERE c.school_id = ?1 AND c.level_id = ?2 ORDER BY c.name");
    st.bindAll({schoolId, levelId});
    QJsonArray classes;
    while (st.next()) {
        const qint64 headCount = st.integer(2);
        // A NULL capacity means no limit, so such a class is kept and is sent without capacite.
        // With a capacity of 40, a class of 39 pupils is listed and one of 40 is skipped when only
        // free places are asked for.
        if (withRoomOnly && !st.isNull(3) && headCount >= st.integer(3))
            continue;
        QJsonObject c{{"id", st.integer(0)},
                      {"nom", st.text(1)},
                      {"effectif", headCount},
                      {"frais_inscription", st.integer(4)}};
        if (!st.isNull(3))
            c.insert("capacite", st.integer(3));
        classes.append(c);
    }
    return classes;
}

// A class of the school and level with a free place.
bool hasRoom(Database& db, qint64 schoolId, qint64 levelId, qint64 classId) {
    // The same rule as the withRoomOnly filter above, asked for a single class, so a class filled
    // since the client read its list is refused. Keep the two in step. School and level in the
    // query also rule out an id that was never in that list.
    return db.scalar("SELECT COUNT(*) FROM classes c WHERE c.id = ?1 AND c.school_id = ?2 AND c.level_id = ?3 "
                     "AND (c.capacite IS NULL OR (SELECT COUNT(*) FROM students s WHERE s.class_id = c.id) < "
                     "c.capacite)",
                     {classId, schoolId, levelId}) > 0;
}

// The rules of the desk's identity fields (creation and correction).
QString identityError(const std::function<QString(const char*)>& field) {
    // Values come through a reader function because creation has a multipart form and correction a
    // JSON object. The first broken rule gives the message; an empty string means valid.
    if (field("nom").trimmed().isEmpty() || field("prenom").trimmed().isEmpty())
        return QStringLiteral("Nom et prénom sont obligatoires.");
    // Sex and status are compared as sent, without trimming, so the codes must match to the
    // letter.
    const QString sex = field("sexe");
    if (sex != QLatin1String("M") && sex != QLatin1String("F"))
        return QStringLiteral("Sexe invalide (M ou F).");
    const QString status = field("statut_eleve");
    if (status != QLatin1String("AFF") && status != QLatin1String("NAFF"))
        return QStringLiteral("Statut élève invalide (AFF ou NAFF).");
    // Only AFF makes the matricule mandatory; a NAFF pupil passes without one.
    if (status == QLatin1String("AFF") && field("matricule_desps").trimmed().isEmpty())
        return QStringLiteral("Matricule DESPS obligatoire pour un élève affecté.");
    if (field("nom_parent").trimmed().isEmpty())
        return QStringLiteral("Le nom du parent est obligatoire.");
    // Counts characters, not digits, once the outer spaces are gone: 0102030 has 7 and is refused,
    // 01020304 has 8 and passes.
    if (field("telephone_parent").trimmed().size() < 8)
        return QStringLiteral("Téléphone du parent invalide (8 caractères au moins).");
    return {};
}

// An uploaded file of the allowed kinds, or the refusal.
std::optional<Response> refuseUpload(const FormPart& part, bool pdfAllowed) {
    // Size is tested before type, so an oversized file gets 413 even when its type would be
    // refused as well.
    if (part.data.size() > kMaxFileBytes)
        return Response::error(413, QStringLiteral("Fichier trop volumineux (5 Mo au plus)."),
                               QStringLiteral("too_large"));
    // Any image subtype is accepted; a PDF only where the caller allows it, which the document
    // route does and the photo field does not.
    const bool image = part.contentType.startsWith("image/");
    const bool pdf = part.contentType == "application/pdf";
    if (!image && !(pdfAllowed && pdf))
        return invalid(pdfAllowed ? QStringLiteral("Type de fichier non accepté (image ou PDF).")
                                  : QStringLiteral("Type de fichier non accepté (image)."));
    return std::nullopt;
}

// A multipart body or its refusal.
std::variant<Form, Response> readForm(const Request& request) {
    std::optional<Form> form = readMultipart(request.header("content-type"), request.body);
    if (!form)
        return invalid(QStringLiteral("Formulaire multipart illisible."));
    // Moved into the variant rather than copied, since the parts of a form can carry whole
    // uploads. Callers test for a Response first and only then take the Form.
    return std::move(*form);
}

// Keeps one row per file and document code by updating on conflict, which needs that pair to be
// unique. With an upload, verdict and stored file are both replaced. Without one, only conforme
// changes, so marking a document does not erase a scan received earlier.
void markDocument(Database& db, qint64 fileId, const QString& code, bool conforme, const FormPart* file) {
    if (file) {
        db.prepare("INSERT INTO preinscription_pieces (preinscription_id, code_piece, conforme, fichier, "
                   "fichier_nom, fichier_type) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
                   "ON CONFLICT (preinscription_id, code_piece) DO UPDATE SET conforme = excluded.conforme, "
                   "fichier = excluded.fichier, fichier_nom = excluded.fichier_nom, "
                   "fichier_type = excluded.fichier_type")
            .bindAll({fileId, code, conforme ? 1 : 0, file->data, file->fileName, QString::fromLatin1(file->contentType)})
            .run();
        return;
    }
    db.prepare("INSERT INTO preinscription_pieces (preinscription_id, code_piece, conforme) VALUES (?1, ?2, ?3) "
               "ON CONFLICT (preinscription_id, code_piece) DO UPDATE SET conforme = excluded.conforme")
        .bindAll({fileId, code, conforme ? 1 : 0})
        .run();
}

// Assembles the detail view of one file from two queries, one for its fields and one for its
// documents, then adds the choices and the verdict that follow from its level and category.
QJsonObject fileRecord(Database& db, const FileRow& file) {
    Statement st = db.prepare(
        "SELECT p.nom, p.prenom, p.sexe, p.date_naissance, p.lieu_naissance, p.statut_eleve, p.matricule_desps, "
        "p.ecole_precedente, p.classe_precedente, p.redoublant, p.nom_parent, p.telephone_parent, p.nationalite, "
        "p.adresse_eleve, p.telephone_eleve, p.email_eleve, p.lien_parente, p.email_parent, p.profession_parent, "
        "p.quartier_residence_parent, p.numero_piece_identite_parent, p.photo IS NOT NULL, l.id, l.libelle, "
        "p.montant_du, p.montant_paye, COALESCE(p.categorie_dossier, ''), p.statut, p.numero_dossier "
        "FROM preinscriptions p LEFT JOIN levels l ON l.id = p.level_id WHERE p.id = ?1");
    st.bind(1, file.id);
    // A row is expected here, because fileOf has just found this id.
    st.next();
    // Each name stands at the index of its column in the SELECT above, so the two lists must
    // change together. The nullptr at index 9 holds the place of redoublant, which goes out as a
    // boolean after the loop; columns 21 to 28 are read by number below and shift as well if a
    // column is inserted.
    static const char* const kTexts[] = {
        "nom", "prenom", "sexe", "date_naissance", "lieu_naissance", "statut_eleve", "matricule_desps",
        "ecole_precedente", "classe_precedente", nullptr, "nom_parent", "telephone_parent", "nationalite",
        "adresse_eleve", "telephone_eleve", "email_eleve", "lien_parente", "email_parent", "profession_parent",
        "quartier_residence_parent", "numero_piece_identite_parent"};
    QJsonObject record{{"id", file.id}};
    for (int i = 0; i < int(std::size(kTexts)); ++i) {
        if (kTexts[i])
            record.insert(QLatin1String(kTexts[i]), st.json(i));
    }
    record.insert("redoublant", st.integer(9) != 0);
    // Only a path is sent. The query asks whether a photo exists and does not load its bytes; file
    // 7 gets preinscriptions/7/photo, or null when there is none.
    record.insert("photo_chemin", st.integer(21) != 0
                                      ? QJsonValue(QStringLiteral("preinscriptions/%1/photo").arg(file.id))
                                      : QJsonValue());
    record.insert("niveau", QJsonObject{{"id", st.integer(22)}, {"libelle", st.text(23)}});
    record.insert("montant_du", st.integer(24));
    record.insert("montant_paye", st.integer(25));
    record.insert("categorie_dossier", st.text(26));
    record.insert("statut", st.text(27));
    record.insert("numero_dossier", st.json(28));

    QJsonArray pieces;
    Statement ps = db.prepare("SELECT code_piece, conforme, fichier IS NOT NULL, fichier_nom "
                              "FROM preinscription_pieces WHERE preinscription_id = ?1 ORDER BY code_piece");
    ps.bind(1, file.id);
    while (ps.next()) {
        // A row made by a verdict alone has no stored file, and its chemin_stockage is null;
        // otherwise the path ends with the name of the uploaded file.
        pieces.append(QJsonObject{
            {"code_piece", ps.text(0)},
            {"conforme", ps.integer(1) != 0},
            {"chemin_stockage",
             ps.integer(2) != 0
                 ? QJsonValue(QStringLiteral("preinscriptions/%1/pieces/%2").arg(file.id).arg(ps.text(3)))
                 : QJsonValue()}});
    }
    record.insert("pieces", pieces);
    // The level decides which categories may be chosen, and the chosen category decides which
    // documents are required. All of it is worked out at the time of reading.
    return QJsonObject{{"preinscription", record},
                       {"categories", QJsonArray::fromStringList(categoriesForLevel(file.levelCode))},
                       {"pieces_requises", QJsonArray::fromStringList(requiredDocuments(file.category))},
                       {"dossier_conforme", isCompliant(db, file)}};
}

const char* const kDocumentLabels[][2] = {
    {"extrait_naissance", "Extrait de naissance"},       {"releve_cepe", "Relevé du CEPE"},
    {"fiche_inscription_ligne", "Fiche d'inscription en ligne"}, {"livret_scolaire", "Livret scolaire"},
    {"dernier_bulletin", "Dernier bulletin"}};

// A code that is not in the table is returned as it is, so a document added elsewhere still has
// something to display.
QString documentLabel(const QString& code) {
    for (const auto& pair : kDocumentLabels) {
        if (code == QLatin1String(pair[0]))
            return QString::fromUtf8(pair[1]);
    }
    return code;
}

// The categories route lists them in this order. Each code must be one that requiredDocuments
// knows, or its list of documents comes out empty.
const char* const kCategoryLabels[][2] = {{"sixieme", "Inscription en 6ème"},
                                          {"nouvel_eleve_hors_sixieme", "Nouvel élève, hors 6ème"},
                                          {"ancien_eleve", "Ancien élève de l'école"}};

} // namespace

// Registers the routes of the family, the educator and the director. The handlers are kept and run
// after this function has returned, so they capture by value the local helpers they use. The usual
// order inside one is role, lookup, input checks, then writes.
void ServerCore::addEnrolmentRoutes() {
    // insertFamilyFile is a free function while hashPassword belongs to ServerCore, so the hashing
    // is handed over as a callable.
    const auto hasher = [this](const QString& password) { return hashPassword(password); };

    // ---- family pre-enrolment ----

    route("GET", "/api/v1/preinscriptions/etablissements/{}/options", true, [this](Context& c) {
        if (std::optional<Response> refused = refuseUnlessStaff(c.caller))
            return *refused;
        // An empty optional is unequal to any number, so an unreadable id gets the same 404 as the
        // id of another school.
        if (idFromText(c.params[0]) != c.caller.schoolId)
            return Response::error(404, QStringLiteral("Établissement introuvable."), QStringLiteral("not_found"));
        Statement st = m_db.prepare("SELECT id, code, libelle FROM levels WHERE school_id = ?1 ORDER BY ordre");
        st.bind(1, c.caller.schoolId);
        QJsonArray levels;
        while (st.next())
            levels.append(QJsonObject{{"id", st.integer(0)}, {"code", st.text(1)}, {"libelle", st.text(2)}});
        return Response::json(ok(QJsonObject{{"niveaux", levels}, {"wave_actif", waveActive(m_db, c.caller.schoolId)}}));
    });

    route("POST", "/api/v1/auth/famille/compte-existant", true, [this](Context& c) {
        if (std::optional<Response> refused = refuseUnlessStaff(c.caller))
            return *refused;
        const std::optional<QJsonObject> body = jsonBody(c.request);
        if (!body || trimmed(*body, "telephone_parent").isEmpty())
            return invalid(QStringLiteral("Le téléphone du parent est obligatoire."));
        // The answer tells the client which password rule the inscrire call will apply: the
        // password of the existing account, or a new one of at least 8 characters with its
        // confirmation.
        const bool exists = accountOf(m_db, trimmed(*body, "telephone_parent")).has_value();
        return Response::json(ok(QJsonObject{{"compte_existant", exists}}));
    });

    route("POST", "/api/v1/auth/famille/inscrire", true, [this, hasher](Context& c) {
        if (std::optional<Response> refused = refuseUnlessStaff(c.caller))
            return *refused;
        const std::optional<QJsonObject> body = jsonBody(c.request);
        if (!body)
            return invalid(QStringLiteral("Le corps de la requête doit être un objet JSON."));
        qint64 levelId = 0;
        if (const QString why = familyFileError(*body, &levelId); !why.isEmpty())
            return invalid(why);
        const QString password = text(*body, "password");
        const std::optional<FamilyAccount> account = accountOf(m_db, trimmed(*body, "telephone_parent"));
        if (account) {
            // Online, a wrong password is refused at once and can be typed again. The unattached,
            // pending outcome that insertFamilyFile has for a mismatch is therefore met with
            // queued files.
            if (!verifyPassword(account->hash, password))
                return invalid(QStringLiteral("Mot de passe du compte parent incorrect."));
        } else {
            // Length and confirmation matter only for an account about to be created; for an
            // existing one the match above is enough.
            if (password.size() < 8)
                return invalid(QStringLiteral("Mot de passe minimum 8 caractères."));
            if (password != text(*body, "password_confirmation"))
                return invalid(QStringLiteral("Les mots de passe ne correspondent pas."));
        }
        // The account, its relation, the file and its number are written as one unit. The commit
        // comes after the last of them, and the answer is then read back from the stored rows.
        Transaction tx(m_db);
        const NewFile file = insertFamilyFile(m_db, c.caller, *body, levelId, hasher);
        tx.commit();
        // The yearly tuition shown is the lowest among the level's classes. MIN over no class at
        // all is NULL, and that column is read with json() rather than integer().
        Statement st = m_db.prepare(
            "SELECT p.numero_dossier, l.libelle, p.montant_du, "
            "(SELECT MIN(scolarite_annuelle) FROM classes WHERE level_id = p.level_id) "
            "FROM preinscriptions p LEFT JOIN levels l ON l.id = p.level_id WHERE p.id = ?1");
        st.bind(1, file.id);
        st.next();
        // wave_url is null in this answer; the link is obtained through the separate paiement-wave
        // call.
        return Response::json(
            ok(QJsonObject{
                {"preinscription", QJsonObject{{"id", file.id}, {"numero_dossier", st.text(0)},
                                               {"school_relation", file.relation}}},
                {"facturation",
                 QJsonObject{{"libelle_inscription", QStringLiteral("Frais d'inscription — %1").arg(st.text(1))},
                             {"montant_inscription", st.integer(2)},
                             {"montant_scolarite", st.json(3)}}},
                {"wave_url", QJsonValue()},
                {"options_paiement", QJsonObject{{"wave_actif", waveActive(m_db, c.caller.schoolId)}}}}),
            201);
    });

    route("POST", "/api/v1/preinscriptions/{}/paiement-wave", true, [this](Context& c) {
        if (std::optional<Response> refused = refuseUnlessStaff(c.caller))
            return *refused;
        const std::optional<FileRow> file = fileOf(m_db, c.caller, c.params[0]);
        if (!file)
            return fileNotFound();
        if (!waveActive(m_db, c.caller.schoolId))
            return invalid(QStringLiteral("Le paiement Wave n'est pas activé pour cet établissement."));
        // A file whose relation is pending cannot be paid online. That is the state of a queued
        // file whose password did not match the account.
        if (m_db.scalar("SELECT COUNT(*) FROM preinscriptions WHERE id = ?1 AND school_relation = 'pending'",
                        {file->id}) > 0)
            return invalid(QStringLiteral("L'école doit confirmer le rattachement avant tout paiement en ligne."));
        // The link is built on the host name the client itself used to reach the server; the
        // server's own authority takes over when the header is absent.
        QString host = QString::fromUtf8(c.request.header("host"));
        if (host.isEmpty())
            host = rootUrl().authority();
        return Response::json(
            ok(QJsonObject{{"url", QStringLiteral("http://%1/wave/payer/%2").arg(host).arg(file->id)}}));
    });

    // The small payment page the Wave link leads to.
    route("GET", "/wave/payer/{}", false, [this](Context& c) {
        const std::optional<qint64> id = idFromText(c.params[0]);
        Statement st = m_db.prepare("SELECT numero_dossier, montant_du - montant_paye FROM preinscriptions "
                                    "WHERE id = ?1");
        // The 0 merely fills the parameter when the id is unreadable. The test below looks at the
        // id first and answers 404 without running the query.
        st.bind(1, id.value_or(0));
        if (!id || !st.next())
            return Response::html(htmlPage(QStringLiteral("Paiement Wave"),
                                           QStringLiteral("<p>Lien de paiement inconnu.</p>")),
                                  404);
        // The amount is what remains to be paid: 25000 due with 10000 already paid shows 15000 F.
        return Response::html(htmlPage(QStringLiteral("Paiement Wave"),
                                       QStringLiteral("<h1>Paiement Wave</h1><p>Dossier %1 : %2 F à régler.</p>")
                                           .arg(htmlEscape(st.text(0)))
                                           .arg(st.integer(1))));
    });

    // ---- the educator's intake ----

    // A call on one file of the caller's school, for the intake's roles.
    const auto onFile = [this](const char* method, const char* pattern,
                               std::function<Response(Context&, const FileRow&)> handler) {
        // Does the steps shared by these routes, role and then lookup in the caller's school, so a
        // handler starts with a file it may act on. The first placeholder of the pattern must be
        // the file id, since params[0] is read here. The handler is copied into the route because
        // the parameter ends with this call.
        route(method, pattern, true, [this, handler](Context& c) {
            if (std::optional<Response> refused = refuseUnlessIntake(c.caller))
                return *refused;
            const std::optional<FileRow> file = fileOf(m_db, c.caller, c.params[0]);
            if (!file)
                return fileNotFound();
            return handler(c, *file);
        });
    };

    route("GET", "/api/v1/educateur/preinscriptions", true, [this](Context& c) {
        if (std::optional<Response> refused = refuseUnlessIntake(c.caller))
            return *refused;
        const qint64 total = m_db.scalar("SELECT COUNT(*) FROM preinscriptions WHERE school_id = ?1",
                                         {c.caller.schoolId});
        // Rounds up: 41 files give (41 + 19) / 20 = 3 pages. An empty list still has one page,
        // which keeps the bounds below valid.
        const qint64 lastPage = qMax<qint64>(1, (total + kPageSize - 1) / kPageSize);
        // A missing or unreadable page number reads as 0 and becomes 1, and page 9 of 3 becomes 3.
        // The current_page sent back is the page served, which may differ from the one asked for.
        const qint64 page = qBound<qint64>(1, c.request.query.queryItemValue("page").toLongLong(), lastPage);
        Statement st = m_db.prepare(
            "SELECT p.id, p.prenom, p.nom, l.libelle, p.statut FROM preinscriptions p "
            "LEFT JOIN levels l ON l.id = p.level_id WHERE p.school_id = ?1 ORDER BY p.id LIMIT ?2 OFFSET ?3");
        // Page 3 skips (3 - 1) * 20 = 40 rows. Ordering by id gives the pages a fixed sequence,
        // with new files at the end.
        st.bindAll({c.caller.schoolId, kPageSize, (page - 1) * kPageSize});
        QJsonArray files;
        while (st.next())
            files.append(QJsonObject{{"id", st.integer(0)},
                                     {"prenom", st.text(1)},
                                     {"nom", st.text(2)},
                                     {"niveau", QJsonObject{{"libelle", st.text(3)}}},
                                     {"statut", st.text(4)}});
        return Response::json(ok(QJsonObject{{"data", files},
                                             {"current_page", page},
                                             {"last_page", lastPage},
                                             {"per_page", kPageSize},
                                             {"total", total}}));
    });

    route("GET", "/api/v1/educateur/preinscriptions/niveaux", true, [this](Context& c) {
        if (std::optional<Response> refused = refuseUnlessIntake(c.caller))
            return *refused;
        Statement st = m_db.prepare("SELECT id, libelle FROM levels WHERE school_id = ?1 ORDER BY ordre");
        st.bind(1, c.caller.schoolId);
        QJsonArray levels;
        while (st.next())
            levels.append(QJsonObject{{"id", st.integer(0)}, {"libelle", st.text(1)}});
        return Response::json(ok(levels));
    });

    route("GET", "/api/v1/educateur/preinscriptions/categories", true, [](Context& c) {
        if (std::optional<Response> refused = refuseUnlessIntake(c.caller))
            return *refused;
        QJsonArray categories;
        // Built from fixed tables, without the database or the caller's school. The documents come
        // from requiredDocuments, which isCompliant uses too, so the list shown and the verdict
        // agree.
        for (const auto& category : kCategoryLabels) {
            QJsonArray pieces;
            for (const QString& code : requiredDocuments(QLatin1String(category[0])))
                pieces.append(QJsonObject{{"code", code}, {"libelle", documentLabel(code)}});
            categories.append(QJsonObject{{"code", QLatin1String(category[0])},
                                          {"libelle", QString::fromUtf8(category[1])},
                                          {"pieces", pieces}});
        }
        return Response::json(ok(categories));
    });

    route("POST", "/api/v1/educateur/preinscriptions", true, [this](Context& c) {
        if (std::optional<Response> refused = refuseUnlessIntake(c.caller))
            return *refused;
        std::variant<Form, Response> read = readForm(c.request);
        if (Response* refused = std::get_if<Response>(&read))
            return *refused;
        const Form& form = std::get<Form>(read);
        // A field missing from the form reads as empty, so identityError reports it like a blank
        // one. The lambda refers to the form held in read, which lasts until the handler returns.
        const auto field = [&](const char* name) { return form.text(QLatin1String(name)).value_or(QString()); };
        if (const QString why = identityError(field); !why.isEmpty())
            return invalid(why);
        const std::optional<qint64> level = idFromText(field("niveau_id"));
        // The level must exist in the caller's own school. The id is tested first, as it can only
        // be dereferenced when it was readable.
        if (!level || m_db.scalar("SELECT COUNT(*) FROM levels WHERE id = ?1 AND school_id = ?2",
                                  {*level, c.caller.schoolId}) == 0)
            return invalid(QStringLiteral("Niveau inconnu dans cet établissement."));
        const FormPart* photo = form.part(QStringLiteral("photo"));
        // The photo is optional; one that was sent is checked before the transaction opens.
        if (photo) {
            if (std::optional<Response> refused = refuseUpload(*photo, false))
                return *refused;
        }
        // Same pricing as for a family file: the lowest fee of the level, or 0 when it has no
        // class.
        const qint64 fee = m_db.scalar(
            "SELECT COALESCE(MIN(frais_inscription), 0) FROM classes WHERE level_id = ?1", {*level});
        Transaction tx(m_db);
        // Writes only what the first desk form asks for. Birth date, previous school and contact
        // details are left out and come with the identite and completer calls. canal becomes
        // desktop when the client names none.
        m_db.prepare("INSERT INTO preinscriptions (school_id, level_id, nom, prenom, sexe, statut_eleve, "
                     "matricule_desps, nom_parent, telephone_parent, photo, photo_type, canal, montant_du, "
                     "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)")
            .bindAll({c.caller.schoolId, *level, field("nom").trimmed(), field("prenom").trimmed(), field("sexe"),
                      field("statut_eleve"),
                      field("matricule_desps").trimmed().isEmpty() ? QVariant()
                                                                  : QVariant(field("matricule_desps").trimmed()),
                      field("nom_parent").trimmed(), field("telephone_parent").trimmed(),
                      photo ? QVariant(photo->data) : QVariant(),
                      photo ? QVariant(QString::fromLatin1(photo->contentType)) : QVariant(),
                      field("canal").isEmpty() ? QStringLiteral("desktop") : field("canal"), fee, nowIso()})
            .run();
        const qint64 id = m_db.lastInsertId();
        // Needs the id of the row just inserted, hence a second statement; it shares the
        // transaction, so the file is not committed without its number.
        m_db.prepare("UPDATE preinscriptions SET numero_dossier = ?1 WHERE id = ?2")
            .bindAll({QStringLiteral("PRE-%1-%2").arg(serverDay().year()).arg(id, 5, 10, QChar('0')), id})
            .run();
        tx.commit();
        return Response::json(ok(QJsonObject{{"id", id}}), 201);
    });

    onFile("GET", "/api/v1/educateur/preinscriptions/{}", [this](Context& c, const FileRow& file) {
        return Response::json(ok(fileRecord(m_db, file)));
    });

    // The photo needs the session alone: it is shown to whoever may open the file.
    route("GET", "/api/v1/educateur/preinscriptions/{}/photo", true, [this](Context& c) {
        const std::optional<FileRow> file = fileOf(m_db, c.caller, c.params[0]);
        if (!file)
            return fileNotFound();
        // A file without a photo gives no row here and gets its own message, distinct from that of
        // an unknown file.
        Statement st = m_db.prepare("SELECT photo, photo_type FROM preinscriptions WHERE id = ?1 AND photo IS NOT NULL");
        st.bind(1, file->id);
        if (!st.next())
            return Response::error(404, QStringLiteral("Aucune photo pour ce dossier."), QStringLiteral("not_found"));
        Response r;
        r.contentType = st.text(1).toLatin1();
        r.body = st.blob(0);
        return r;
    });

    onFile("POST", "/api/v1/educateur/preinscriptions/{}/categorie", [this](Context& c, const FileRow& file) {
        const std::optional<QJsonObject> body = jsonBody(c.request);
        // An unreadable body becomes an empty category and meets the same test as one the level
        // does not allow.
        const QString category = body ? text(*body, "categorie") : QString();
        if (!categoriesForLevel(file.levelCode).contains(category))
            return invalid(QStringLiteral("Catégorie non autorisée pour le niveau de ce dossier."));
        // Documents already recorded stay in place; the next compliance check measures them
        // against the list of the new category.
        m_db.prepare("UPDATE preinscriptions SET categorie_dossier = ?1 WHERE id = ?2")
            .bindAll({category, file.id})
            .run();
        return Response::json(ok());
    });

    onFile("POST", "/api/v1/educateur/preinscriptions/{}/pieces/{}", [this](Context& c, const FileRow& file) {
        // The code is a path segment, so percent escapes are undone before it is compared. It has
        // to be a known document, though not necessarily one that the file's category requires.
        const QString code = QUrl::fromPercentEncoding(c.params[1].toUtf8());
        if (!documentCodes().contains(code))
            return invalid(QStringLiteral("Pièce inconnue : %1.").arg(code));
        // Two request shapes share this route: a multipart form with the scan and its verdict, or
        // a JSON object with the verdict alone, which keeps a scan stored earlier.
        if (isMultipart(c.request.header("content-type"))) {
            std::variant<Form, Response> read = readForm(c.request);
            if (Response* refused = std::get_if<Response>(&read))
                return *refused;
            const Form& form = std::get<Form>(read);
            const FormPart* upload = form.part(QStringLiteral("fichier"));
            if (!upload || !upload->isFile())
                return invalid(QStringLiteral("Le fichier de la pièce manque."));
            if (std::optional<Response> refused = refuseUpload(*upload, true))
                return *refused;
            // A missing conforme field, or any text other than 1, records the document as not
            // compliant.
            markDocument(m_db, file.id, code, form.text(QStringLiteral("conforme")) == QLatin1String("1"), upload);
            return Response::json(ok());
        }
        const std::optional<QJsonObject> body = jsonBody(c.request);
        // Only a real JSON boolean is taken. The string "true" or the number 1 is refused here,
        // where toBool alone would quietly read false.
        if (!body || !body->value("conforme").isBool())
            return invalid(QStringLiteral("conforme doit être vrai ou faux."));
        markDocument(m_db, file.id, code, body->value("conforme").toBool(), nullptr);
        return Response::json(ok());
    });

    onFile("GET", "/api/v1/educateur/preinscriptions/{}/classes-disponibles", [this](Context& c, const FileRow& file) {
        // Full classes are left out, as proposer-classe would refuse them through hasRoom.
        return Response::json(ok(classesOfLevel(m_db, c.caller.schoolId, file.levelId, true)));
    });

    onFile("POST", "/api/v1/educateur/preinscriptions/{}/identite", [this](Context& c, const FileRow& file) {
        const std::optional<QJsonObject> body = jsonBody(c.request);
        if (!body)
            return invalid(QStringLiteral("Le corps de la requête doit être un objet JSON."));
        const auto field = [&](const char* name) { return text(*body, name); };
        if (const QString why = identityError(field); !why.isEmpty())
            return invalid(why);
        const QString birth = trimmed(*body, "date_naissance");
        // The date may be left out, but one that is given must pass the same test as in a family
        // file.
        if (!birth.isEmpty() && !isDate(birth))
            return invalid(QStringLiteral("Date de naissance invalide (AAAA-MM-JJ)."));
        // contains() tells an absent flag, which is accepted, from one of the wrong type, which
        // would otherwise be stored as false.
        if (body->contains("redoublant") && !body->value("redoublant").isBool())
            return invalid(QStringLiteral("redoublant doit être vrai ou faux."));
        // Overwrites the whole identity. An optional field left out of the body becomes NULL and
        // an absent redoublant becomes 0, so a client has to send again whatever it wants kept.
        m_db.prepare("UPDATE preinscriptions SET nom = ?1, prenom = ?2, sexe = ?3, date_naissance = ?4, "
                     "lieu_naissance = ?5, statut_eleve = ?6, matricule_desps = ?7, ecole_precedente = ?8, "
                     "classe_precedente = ?9, redoublant = ?10, nom_parent = ?11, telephone_parent = ?12 "
                     "WHERE id = ?13")
            .bindAll({trimmed(*body, "nom"), trimmed(*body, "prenom"), field("sexe"),
                      optionalText(*body, "date_naissance"), optionalText(*body, "lieu_naissance"),
                      field("statut_eleve"), optionalText(*body, "matricule_desps"),
                      optionalText(*body, "ecole_precedente"), optionalText(*body, "classe_precedente"),
                      body->value("redoublant").toBool() ? 1 : 0, trimmed(*body, "nom_parent"),
                      trimmed(*body, "telephone_parent"), file.id})
            .run();
        return Response::json(ok());
    });

    onFile("POST", "/api/v1/educateur/preinscriptions/{}/completer", [this](Context& c, const FileRow& file) {
        const std::optional<QJsonObject> body = jsonBody(c.request);
        if (!body)
            return invalid(QStringLiteral("Le corps de la requête doit être un objet JSON."));
        // The empty entry lets the relationship stay unset. The value is compared as sent, so Pere
        // with a capital is refused.
        static const QStringList relations = {"", "pere", "mere", "tuteur", "autre"};
        if (!relations.contains(text(*body, "lien_parente")))
            return invalid(QStringLiteral("Lien de parenté inconnu."));
        // As with identite, the columns listed are replaced together, so a partial body loses the
        // earlier values of the fields it omits.
        m_db.prepare("UPDATE preinscriptions SET nationalite = ?1, adresse_eleve = ?2, telephone_eleve = ?3, "
                     "email_eleve = ?4, lien_parente = ?5, email_parent = ?6, profession_parent = ?7, "
                     "quartier_residence_parent = ?8, numero_piece_identite_parent = ?9 WHERE id = ?10")
            .bindAll({trimmed(*body, "nationalite"), trimmed(*body, "adresse_eleve"),
                      trimmed(*body, "telephone_eleve"), trimmed(*body, "email_eleve"), text(*body, "lien_parente"),
                      trimmed(*body, "email_parent"), trimmed(*body, "profession_parent"),
                      trimmed(*body, "quartier_residence_parent"), trimmed(*body, "numero_piece_identite_parent"),
                      file.id})
            .run();
        return Response::json(ok());
    });

    onFile("POST", "/api/v1/educateur/preinscriptions/{}/proposer-classe", [this](Context& c, const FileRow& file) {
        // Compliance comes before the body is looked at: until a category is set and each document
        // it requires is approved, no class can be proposed.
        if (!isCompliant(m_db, file))
            return invalid(QStringLiteral("Le dossier n'est pas conforme : toutes les pièces requises doivent être "
                                          "validées."));
        const std::optional<QJsonObject> body = jsonBody(c.request);
        const std::optional<qint64> classId = body ? idFromJson(body->value("classe_id")) : std::nullopt;
        // A missing body, an unreadable id, a class of another level and a full class all end in
        // this one refusal.
        if (!classId || !hasRoom(m_db, c.caller.schoolId, file.levelId, *classId))
            return invalid(QStringLiteral("Classe indisponible pour ce niveau (inconnue ou complète)."));
        // Only notes the proposal on the file. Head counts come from the class of the students, so
        // a proposal takes no place.
        m_db.prepare("UPDATE preinscriptions SET classe_proposee_id = ?1 WHERE id = ?2")
            .bindAll({*classId, file.id})
            .run();
        return Response::json(ok());
    });

    // ---- the director's class confirmation ----

    route("GET", "/api/v1/director/inscriptions-a-confirmer", true, [this](Context& c) {
        if (std::optional<Response> refused = refuseUnlessDirector(c.caller))
            return *refused;
        // The id sent is that of the enrolment, which the two calls below expect in their path. A
        // NULL confirmed_class_id marks a row as pending, so a confirmed one drops out of this
        // list.
        Statement st = m_db.prepare(
            "SELECT e.id, s.first_name, s.last_name, c.name FROM class_confirmations k "
            "JOIN enrolments e ON e.id = k.enrolment_id JOIN students s ON s.id = e.student_id "
            "JOIN classes c ON c.id = k.proposed_class_id "
            "WHERE k.school_id = ?1 AND k.confirmed_class_id IS NULL ORDER BY s.last_name, s.first_name, e.id");
        st.bind(1, c.caller.schoolId);
        QJsonArray rows;
        while (st.next())
            rows.append(QJsonObject{{"id", st.integer(0)},
                                    {"eleve", QJsonObject{{"prenom", st.text(1)}, {"nom", st.text(2)}}},
                                    {"classe", QJsonObject{{"nom", st.text(3)}}}});
        return Response::json(ok(rows));
    });

    // The proposed class's level, of an enrolment still to confirm in the caller's school.
    const auto pendingLevel = [this](const Caller& caller, const QString& idText) -> std::optional<qint64> {
        // An unreadable id, an enrolment of another school and one already confirmed all give no
        // value, so confirming a second time ends in a 404.
        const std::optional<qint64> id = idFromText(idText);
        if (!id)
            return std::nullopt;
        // The level is read from the proposed class and bounds the director's choice: a different
        // class may be confirmed, but only one of the same level.
        Statement st = m_db.prepare("SELECT c.level_id FROM class_confirmations k JOIN classes c "
                                    "ON c.id = k.proposed_class_id WHERE k.enrolment_id = ?1 AND k.school_id = ?2 "
                                    "AND k.confirmed_class_id IS NULL");
        st.bindAll({*id, caller.schoolId});
        if (!st.next())
            return std::nullopt;
        return st.integer(0);
    };
    const auto enrolmentNotFound = [] {
        return Response::error(404, QStringLiteral("Inscription introuvable."), QStringLiteral("not_found"));
    };

    route("GET", "/api/v1/director/inscriptions-a-confirmer/{}/classes-disponibles", true,
          [this, pendingLevel, enrolmentNotFound](Context& c) {
              if (std::optional<Response> refused = refuseUnlessDirector(c.caller))
                  return *refused;
              const std::optional<qint64> level = pendingLevel(c.caller, c.params[0]);
              if (!level)
                  return enrolmentNotFound();
              // Full classes are listed too, with head count and capacity to judge by, because the
              // confirm call takes any class of this school and level.
              return Response::json(ok(classesOfLevel(m_db, c.caller.schoolId, *level, false)));
          });

    route("POST", "/api/v1/director/inscriptions-a-confirmer/{}/confirmer", true,
          [this, pendingLevel, enrolmentNotFound](Context& c) {
              if (std::optional<Response> refused = refuseUnlessDirector(c.caller))
                  return *refused;
              const std::optional<qint64> level = pendingLevel(c.caller, c.params[0]);
              if (!level)
                  return enrolmentNotFound();
              const std::optional<QJsonObject> body = jsonBody(c.request);
              const std::optional<qint64> classId = body ? idFromJson(body->value("classe_id")) : std::nullopt;
              if (!classId || m_db.scalar("SELECT COUNT(*) FROM classes WHERE id = ?1 AND school_id = ?2 AND "
                                          "level_id = ?3",
                                          {*classId, c.caller.schoolId, *level}) == 0)
                  return invalid(QStringLiteral("Classe inconnue pour le niveau de cet élève."));
              // pendingLevel has already parsed this same text and its failure has been answered
              // above, so the optional holds a value here.
              const qint64 enrolment = *idFromText(c.params[0]);
              // The confirmation and the pupil's move belong together. With the first alone, the
              // enrolment would leave the pending list while the pupil was still not in the class.
              Transaction tx(m_db);
              m_db.prepare("UPDATE class_confirmations SET confirmed_class_id = ?1, confirmed_at = ?2 "
                           "WHERE enrolment_id = ?3")
                  .bindAll({*classId, nowIso(), enrolment})
                  .run();
              // The class and the raised revision_id are set in one statement, so neither changes
              // without the other. From here on the pupil counts in the head count of the
              // confirmed class.
              m_db.prepare("UPDATE students SET class_id = ?1, revision_id = revision_id + 1 WHERE id = "
                           "(SELECT student_id FROM enrolments WHERE id = ?2)")
                  .bindAll({*classId, enrolment})
                  .run();
              tx.commit();
              return Response::json(ok());
          });
}

// Applies one queued entry, with three kinds of result: no value when the entity or action is not
// a pre-enrolment, a message when the file is refused, and an empty string when it has been
// written.
std::optional<QString> ServerCore::applyEnrolment(const Caller& caller, const QString& entityType,
                                                  const QString& action, const QJsonObject& p) {
    if (entityType != QLatin1String("preinscription") || action != QLatin1String("CREATE_PREINSCRIPTION"))
        return std::nullopt;
    // Only what the wizard checks before queuing; the account part never
    // refuses, so one family cannot hold up a terminal's whole outbox.
    qint64 levelId = 0;
    if (const QString why = familyFileError(p, &levelId); !why.isEmpty())
        return why;
    // A password that does not match still lets the file in, unattached and pending, where the
    // online route would answer 422.
    insertFamilyFile(m_db, caller, p, levelId, [this](const QString& password) { return hashPassword(password); });
    // Empty but present: std::nullopt here would tell the caller that the entry had not been
    // handled.
    return QString();
}

} // namespace devserver
