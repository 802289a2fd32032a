/*
 * Speaks to the server about pre-enrolment files and about the enrolments a director has to
 * confirm, and turns the JSON answers into plain structs and French labels. The coroutines build a
 * path, send one request or several, and unwrap the answer's "data" member. List fetches for
 * files, classes and confirmations return raw arrays, which summariesOf, classesOf and entriesOf
 * then convert, while levels and categories come back converted. DocumentMarks keeps ticks and
 * attached files in memory and sends nothing itself.
 */
#include "ui/screens/enrolment/Intake.h"

#include "ui/runtime/French.h"
#include "ui/runtime/JsonText.h"
#include "ui/sync/ApiClient.h"

#include <QHttpMultiPart>
#include <QJsonArray>
#include <QUrl>

namespace brevaro::screens::enrolment::intake {

namespace {

const QString kFiles = QStringLiteral("/educateur/preinscriptions");
const QString kToConfirm = QStringLiteral("/director/inscriptions-a-confirmer");

// Percent-encodes an id so that it stays a single path segment: "a/b" becomes "a%2Fb" instead of
// adding a level to the path.
QString segment(const QString& id) {
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// The tail is appended as it is and must bring its own slash: id "12" with "/photo" gives
// "/educateur/preinscriptions/12/photo". A variable part of the tail has to go through segment()
// first.
QString filePath(const QString& id, const QString& tail = {}) {
    return kFiles + QLatin1Char('/') + segment(id) + tail;
}

using runtime::idTextOrEmpty;

// An answer that is not an object, or has no "data", gives an undefined value. The callers'
// toObject() or toArray() turns that into an empty result, not an error.
QJsonValue dataOf(const QJsonValue& answer) {
    return answer.toObject().value(QStringLiteral("data"));
}

// A code missing from the table is returned unchanged, so a code the server adds later shows as
// its raw text rather than as a blank.
QString labelFrom(const QList<std::pair<const char*, const char*>>& table, const QString& code) {
    for (const auto& [key, label] : table) {
        if (code == QLatin1String(key))
            return QString::fromUtf8(label);
    }
    return code;
}

// The name goes into the header unescaped, so it must contain no double quote; the callers here
// pass fixed names.
QHttpPart textPart(const QString& name, const QString& value) {
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"").arg(name));
    part.setBody(value.toUtf8());
    return part;
}

QHttpPart filePart(const QString& name, const host::ChosenFile& file) {
    QHttpPart part;
    QString fileName = file.name;
    // A double quote would end the filename parameter early, so it is replaced: a"b.pdf is sent as
    // a_b.pdf.
    fileName.replace(QLatin1Char('"'), QLatin1Char('_'));
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(name, fileName));
    part.setHeader(QNetworkRequest::ContentTypeHeader, file.type);
    part.setBody(file.content);
    return part;
}

} // namespace

// Gives one summary per array element, in the server's order. The level's label sits one object
// deeper, under "niveau"; if that is null or absent, the lookup runs on an empty object.
QList<FileSummary> summariesOf(const QJsonArray& files) {
    QList<FileSummary> summaries;
    for (const QJsonValue& v : files) {
        const QJsonObject o = v.toObject();
        summaries.append({.id = idTextOrEmpty(o.value(QStringLiteral("id"))),
                          .firstName = idTextOrEmpty(o, "prenom"),
                          .lastName = idTextOrEmpty(o, "nom"),
                          .level = idTextOrEmpty(o.value(QStringLiteral("niveau")).toObject(), "libelle"),
                          .status = idTextOrEmpty(o, "statut")});
    }
    return summaries;
}

// Keeps the whole "preinscription" object, from which the FileRecord accessors read their values
// on demand. Missing arrays give empty lists, and a missing "dossier_conforme" counts as not
// compliant.
FileRecord recordOf(const QJsonObject& data) {
    FileRecord record;
    record.file = data.value(QStringLiteral("preinscription")).toObject();
    for (const QJsonValue& v : data.value(QStringLiteral("categories")).toArray())
        record.categories << v.toString();
    for (const QJsonValue& v : data.value(QStringLiteral("pieces_requises")).toArray())
        record.required << v.toString();
    record.compliant = data.value(QStringLiteral("dossier_conforme")).toBool();
    return record;
}

QList<AvailableClass> classesOf(const QJsonArray& list) {
    QList<AvailableClass> classes;
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        // Null or absent means that no limit is given. It must stay distinct from a capacity of 0:
        // seats() shows the first as ∞ and the second as 0.
        const QJsonValue capacity = o.value(QStringLiteral("capacite"));
        classes.append(
            {.id = idTextOrEmpty(o.value(QStringLiteral("id"))),
             .name = idTextOrEmpty(o, "nom"),
             .headCount = o.value(QStringLiteral("effectif")).toInteger(0),
             .capacity = capacity.isDouble() ? std::optional<qint64>(capacity.toInteger()) : std::nullopt,
             .fee = qRound64(o.value(QStringLiteral("frais_inscription")).toDouble())});
    }
    return classes;
}

// The pupil's names come from the nested "eleve" object, while the id is that of the entry itself,
// not of the pupil.
QList<ConfirmationEntry> entriesOf(const QJsonArray& list) {
    QList<ConfirmationEntry> entries;
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        const QJsonObject student = o.value(QStringLiteral("eleve")).toObject();
        entries.append({.id = idTextOrEmpty(o.value(QStringLiteral("id"))),
                        .firstName = idTextOrEmpty(student, "prenom"),
                        .lastName = idTextOrEmpty(student, "nom"),
                        .proposedClass = idTextOrEmpty(o.value(QStringLiteral("classe")).toObject(), "nom")});
    }
    return entries;
}

// The id is encoded here, so callers pass it raw; encoding it beforehand would turn its % signs
// into %25.
QString fileAddress(const QString& id) {
    return kListAddress + QLatin1Char('/') + segment(id);
}

QString confirmAddress(const QString& id) {
    return kConfirmListAddress + QLatin1Char('/') + segment(id);
}

QString statusLabel(const QString& code) {
    return labelFrom({{"en_attente", "À vérifier"}, {"payee", "Payée"}, {"affectee", "Affectée"}, {"annulee", "Annulée"}},
                     code);
}

QString categoryLabel(const QString& code) {
    return labelFrom({{"sixieme", "Inscription en 6ème"},
                      {"nouvel_eleve_hors_sixieme", "Nouvel élève, hors 6ème"},
                      {"ancien_eleve", "Ancien élève de l'école"}},
                     code);
}

QString documentLabel(const QString& code) {
    return labelFrom({{"extrait_naissance", "Extrait de naissance"},
                      {"releve_cepe", "Relevé du CEPE"},
                      {"fiche_inscription_ligne", "Fiche d'inscription en ligne"},
                      {"livret_scolaire", "Livret scolaire"},
                      {"dernier_bulletin", "Dernier bulletin"}},
                     code);
}

// Pairs are label first, then code. The codes are those of studentStatuses(), though the labels
// are worded differently.
QList<QPair<QString, QString>> studentStatusOptions() {
    return {{QStringLiteral("NAFF — non affecté DESPS"), QStringLiteral("NAFF")},
            {QStringLiteral("AFF — déjà affecté DESPS"), QStringLiteral("AFF")}};
}

QList<QPair<QString, QString>> sexOptions() {
    return {{QStringLiteral("Masculin"), QStringLiteral("M")}, {QStringLiteral("Féminin"), QStringLiteral("F")}};
}

QList<QPair<QString, QString>> relationshipOptions() {
    return {{QStringLiteral("Père"), QStringLiteral("pere")},
            {QStringLiteral("Mère"), QStringLiteral("mere")},
            {QStringLiteral("Tuteur"), QStringLiteral("tuteur")},
            {QStringLiteral("Autre"), QStringLiteral("autre")}};
}

// Trimming drops the joining space when one of the names is empty. "Awa" and "Diop" give "AWA
// DIOP"; "Diop" alone gives "DIOP".
QString FileSummary::name() const {
    return (firstName + QLatin1Char(' ') + lastName).trimmed().toUpper();
}

// Empty parts are skipped, so no separator is left hanging. Level "6ème" with status "payee" gives
// "6ème · Payée".
QString FileSummary::detail() const {
    QStringList parts;
    if (!level.isEmpty())
        parts << level;
    if (!status.isEmpty())
        parts << statusLabel(status);
    return parts.join(QStringLiteral(" · "));
}

// 12 pupils with a capacity of 40 give "12/40", and "12/∞" without one. Chaining arg() works here
// because the first value is a number and cannot contain a marker.
QString AvailableClass::seats() const {
    return QStringLiteral("%1/%2").arg(headCount).arg(capacity ? QString::number(*capacity) : QStringLiteral("∞"));
}

// The texts go into one arg() call, so a percent sign followed by a digit in a class name is not
// taken for a marker.
QString AvailableClass::proposalLabel() const {
    return QStringLiteral("%1 — %2 · %3 inscription")
        .arg(name, seats(), runtime::formatAmount(fee, runtime::Suffix::F));
}

QString AvailableClass::confirmationLabel() const {
    return QStringLiteral("%1 — %2").arg(name, seats());
}

QString FileRecord::text(const char* key) const {
    return idTextOrEmpty(file, key);
}

QString FileRecord::name() const {
    return (text("prenom") + QLatin1Char(' ') + text("nom")).trimmed().toUpper();
}

QString FileRecord::level() const {
    return idTextOrEmpty(file.value(QStringLiteral("niveau")).toObject(), "libelle");
}

// Rounded to a whole amount. An absent amount, or one sent as a string, reads as 0.
qint64 FileRecord::amountDue() const {
    return qRound64(file.value(QStringLiteral("montant_du")).toDouble());
}

qint64 FileRecord::amountPaid() const {
    return qRound64(file.value(QStringLiteral("montant_paye")).toDouble());
}

QString FileRecord::category() const {
    return text("categorie_dossier");
}

// Tests only that the server names a stored path. The path is not used for fetching: fetchPhoto()
// goes by the file's id.
bool FileRecord::hasPhoto() const {
    return !text("photo_chemin").isEmpty();
}

// Takes the first entry with this code. Compliance and a stored file are read separately, so a
// document can be marked compliant with no file behind it. A code not listed gives a default
// DocumentMark.
DocumentMark FileRecord::mark(const QString& code) const {
    for (const QJsonValue& v : file.value(QStringLiteral("pieces")).toArray()) {
        const QJsonObject piece = v.toObject();
        if (idTextOrEmpty(piece, "code_piece") == code)
            return {piece.value(QStringLiteral("conforme")).toBool(),
                    !idTextOrEmpty(piece, "chemin_stockage").isEmpty()};
    }
    return {};
}

QString ConfirmationEntry::name() const {
    return (firstName + QLatin1Char(' ') + lastName).trimmed().toUpper();
}

// Keeps the rule that an entry exists only while it is compliant or has a file. Ticking then
// unticking a code leaves no entry, but unticking one with an attached file keeps the entry and
// its file. Unticking an unknown code adds nothing.
void DocumentMarks::setCompliant(const QString& code, bool compliant) {
    for (qsizetype i = 0; i < m_marks.size(); ++i) {
        if (m_marks[i].code == code) {
            m_marks[i].compliant = compliant;
            // May remove the entry at i and shift those after it, so the loop must not go on with
            // this index.
            keepOrDrop(i);
            return;
        }
    }
    if (compliant)
        m_marks.append({code, true, std::nullopt});
}

// Attaching a file also marks the document compliant, even if it was unticked before, and replaces
// any file attached earlier. There is at most one entry per code.
void DocumentMarks::attach(const QString& code, host::ChosenFile file) {
    for (Mark& m : m_marks) {
        if (m.code == code) {
            m.compliant = true;
            // The file is moved from here, so the return must follow before the append below could
            // use it again.
            m.file = std::move(file);
            return;
        }
    }
    m_marks.append({code, true, std::move(file)});
}

// Returns a copy, so changing it does not alter the stored mark. nullopt means that the code is
// neither ticked nor has a file.
std::optional<DocumentMarks::Mark> DocumentMarks::mark(const QString& code) const {
    for (const Mark& m : m_marks) {
        if (m.code == code)
            return m;
    }
    return std::nullopt;
}

// The index must be valid on entry and may point to another entry, or past the end, afterwards.
void DocumentMarks::keepOrDrop(qsizetype index) {
    if (!m_marks[index].compliant && !m_marks[index].file)
        m_marks.removeAt(index);
}

// Joins the pages into one array in page order. With a last_page of 3 it asks for the bare path,
// then ?page=2, then ?page=3. An exception on one page ends the whole fetch, and the pages already
// read are dropped.
QCoro::Task<QJsonArray> fetchFiles(sync::ApiClient& api) {
    QJsonArray files;
    // An answer without last_page is one page; never past the announced last.
    qint64 page = 1;
    qint64 last = 1;
    while (page <= last) {
        QString path = kFiles;
        if (page > 1)
            path += QStringLiteral("?page=%1").arg(page);
        auto asking = api.get(path);
        const QJsonValue answer = co_await std::move(asking);
        const QJsonObject paged = dataOf(answer).toObject();
        // Read again from each answer, so the loop follows a list that grows or shrinks during the
        // fetch.
        last = paged.value(QStringLiteral("last_page")).toInteger(1);
        const QJsonArray items = paged.value(QStringLiteral("data")).toArray();
        for (const QJsonValue& v : items)
            files.append(v);
        ++page;
    }
    co_return files;
}

QCoro::Task<QList<Level>> fetchLevels(sync::ApiClient& api) {
    auto asking = api.get(kFiles + QStringLiteral("/niveaux"));
    const QJsonValue answer = co_await std::move(asking);
    QList<Level> levels;
    for (const QJsonValue& v : dataOf(answer).toArray())
        levels.append({idTextOrEmpty(v.toObject().value(QStringLiteral("id"))),
                       idTextOrEmpty(v.toObject(), "libelle")});
    co_return levels;
}

// Each category carries its own documents, nested under "pieces"; a category without that array
// gets an empty list.
QCoro::Task<QList<Category>> fetchCategories(sync::ApiClient& api) {
    auto asking = api.get(kFiles + QStringLiteral("/categories"));
    const QJsonValue answer = co_await std::move(asking);
    QList<Category> categories;
    for (const QJsonValue& v : dataOf(answer).toArray()) {
        const QJsonObject o = v.toObject();
        Category category{idTextOrEmpty(o, "code"), idTextOrEmpty(o, "libelle"), {}};
        for (const QJsonValue& p : o.value(QStringLiteral("pieces")).toArray())
            category.documents.append(
                {idTextOrEmpty(p.toObject(), "code"), idTextOrEmpty(p.toObject(), "libelle")});
        categories.append(std::move(category));
    }
    co_return categories;
}

// Posts a new file as a multipart form and returns the id the server gave it, as text. The id is
// empty when the answer holds none, so a caller should check it before building an address from
// it.
QCoro::Task<QString> createFile(sync::ApiClient& api, NewFile file) {
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // Texts as typed: the server trims what it keeps.
    const QList<std::pair<QString, QString>> texts = {
        {QStringLiteral("niveau_id"), file.levelId},        {QStringLiteral("nom"), file.lastName},
        {QStringLiteral("prenom"), file.firstName},         {QStringLiteral("sexe"), file.sex},
        {QStringLiteral("statut_eleve"), file.status},      {QStringLiteral("nom_parent"), file.parentName},
        {QStringLiteral("telephone_parent"), file.parentPhone}, {QStringLiteral("canal"), QStringLiteral("desktop")}};
    // These fields are sent even when empty. The DESPS number and the photo below are left out
    // altogether when not given.
    for (const auto& [name, value] : texts)
        form->append(textPart(name, value));
    if (!file.despsNumber.isEmpty())
        form->append(textPart(QStringLiteral("matricule_desps"), file.despsNumber));
    if (file.photo)
        form->append(filePart(QStringLiteral("photo"), *file.photo));
    auto sending = api.postForm(kFiles, form);
    const QJsonValue answer = co_await std::move(sending);
    co_return idTextOrEmpty(dataOf(answer).toObject().value(QStringLiteral("id")));
}

// Strings are taken by value because a coroutine's own copies live on while it is suspended. The
// client is a reference, so it must outlive the task; this holds for the other requests here too.
QCoro::Task<> setCategory(sync::ApiClient& api, QString id, QString category) {
    auto sending = api.post(filePath(id, QStringLiteral("/categorie")), QJsonObject{{QStringLiteral("categorie"), category}});
    co_await std::move(sending);
}

// Sets or withdraws compliance without a file, as a JSON body. The document code is encoded
// because it becomes part of the path.
QCoro::Task<> markDocument(sync::ApiClient& api, QString id, QString code, bool compliant) {
    auto sending = api.post(filePath(id, QStringLiteral("/pieces/") + segment(code)),
                              QJsonObject{{QStringLiteral("conforme"), compliant}});
    co_await std::move(sending);
}

// Uses the same path as markDocument() but posts a form. Form fields are text, so compliance goes
// as "1" rather than a JSON true. A file is always sent as compliant, in line with
// DocumentMarks::attach().
QCoro::Task<> sendDocument(sync::ApiClient& api, QString id, QString code, host::ChosenFile file) {
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    form->append(textPart(QStringLiteral("conforme"), QStringLiteral("1")));
    form->append(filePart(QStringLiteral("fichier"), file));
    auto sending = api.postForm(filePath(id, QStringLiteral("/pieces/") + segment(code)), form);
    co_await std::move(sending);
}

// Returns the data object unconverted. An answer without one gives an empty object, so the caller
// cannot tell the two apart.
QCoro::Task<QJsonObject> fetchFile(sync::ApiClient& api, QString id) {
    auto asking = api.get(filePath(id));
    const QJsonValue answer = co_await std::move(asking);
    co_return dataOf(answer).toObject();
}

QCoro::Task<QJsonArray> fetchClasses(sync::ApiClient& api, QString id) {
    auto asking = api.get(filePath(id, QStringLiteral("/classes-disponibles")));
    const QJsonValue answer = co_await std::move(asking);
    co_return dataOf(answer).toArray();
}

QCoro::Task<QByteArray> fetchPhoto(sync::ApiClient& api, QString id) {
    // The photo goes with the session token alone.
    auto asking = api.fetchRaw(filePath(id, QStringLiteral("/photo")), {.bearerOnly = true});
    // The body is returned as raw bytes, so there is no "data" member to unwrap here.
    co_return co_await std::move(asking);
}

// The object is posted as it stands; its keys are neither checked nor completed here, and the same
// goes for completeFile().
QCoro::Task<> saveIdentity(sync::ApiClient& api, QString id, QJsonObject identity) {
    auto sending = api.post(filePath(id, QStringLiteral("/identite")), identity);
    co_await std::move(sending);
}

QCoro::Task<> completeFile(sync::ApiClient& api, QString id, QJsonObject details) {
    auto sending = api.post(filePath(id, QStringLiteral("/completer")), details);
    co_await std::move(sending);
}

// The class id is sent as a JSON number, whereas classesOf() yields ids as text, so the value has
// to be converted before this call.
QCoro::Task<> proposeClass(sync::ApiClient& api, QString id, qint64 classId) {
    auto sending = api.post(filePath(id, QStringLiteral("/proposer-classe")),
                              QJsonObject{{QStringLiteral("classe_id"), classId}});
    co_await std::move(sending);
}

// One request and no paging: "data" is the list itself here, unlike in fetchFiles(), where it is a
// page object holding another "data".
QCoro::Task<QJsonArray> fetchToConfirm(sync::ApiClient& api) {
    auto asking = api.get(kToConfirm);
    const QJsonValue answer = co_await std::move(asking);
    co_return dataOf(answer).toArray();
}

// Gives the same kind of list as fetchClasses(), but under the director's path, where the id is
// that of an entry to confirm.
QCoro::Task<QJsonArray> fetchClassesToConfirm(sync::ApiClient& api, QString id) {
    auto asking = api.get(kToConfirm + QLatin1Char('/') + segment(id) + QStringLiteral("/classes-disponibles"));
    const QJsonValue answer = co_await std::move(asking);
    co_return dataOf(answer).toArray();
}

// Mirrors proposeClass() with the same "classe_id" body; the path alone makes it a confirmation
// instead of a proposal.
QCoro::Task<> confirmClass(sync::ApiClient& api, QString id, qint64 classId) {
    auto sending = api.post(kToConfirm + QLatin1Char('/') + segment(id) + QStringLiteral("/confirmer"),
                              QJsonObject{{QStringLiteral("classe_id"), classId}});
    co_await std::move(sending);
}

} // namespace brevaro::screens::enrolment::intake
