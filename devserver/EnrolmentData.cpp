/*
 * Creates the tables for family accounts, enrolment files and their documents, holds the rules
 * linking a level to its categories and a category to its documents, and fills the tables with
 * demo rows. The schema has to exist before the demo data is generated, and so do the schools,
 * levels, classes, students and enrolments that the generator reads. For each school it sets
 * options and class capacities, then writes the files, whose categories and document rows come
 * from the same rule functions. Demo values derive from ids, fees and a loop index, not from
 * chance, so equal base data gives equal rows.
 */
#include "devserver/Enrolment.h"

#include "devserver/Sql.h"

#include <QList>

namespace devserver {

// A file keeps its photo and its scans in the database: the reference server
// has no file store. A document row exists once the document was marked or
// received.
static const char* const kEnrolmentSchema = R"SQL(
CREATE TABLE IF NOT EXISTS family_accounts (
  id INTEGER PRIMARY KEY, telephone TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL, created_at TEXT NOT NULL);

CREATE TABLE IF NOT EXISTS family_school_relations (
  account_id INTEGER NOT NULL REFERENCES family_accounts(id), school_id INTEGER NOT NULL REFERENCES schools(id),
  relation TEXT NOT NULL CHECK (relation IN ('linked', 'pending')), PRIMARY KEY (account_id, school_id));

CREATE TABLE IF NOT EXISTS school_payment_options (
  school_id INTEGER PRIMARY KEY REFERENCES schools(id), wave_actif INTEGER NOT NULL);

CREATE TABLE IF NOT EXISTS preinscriptions (
  id INTEGER PRIMARY KEY, school_id INTEGER NOT NULL REFERENCES schools(id),
  -- A level withdrawn after the family chose it stays on the file.
  level_id INTEGER NOT NULL, numero_dossier TEXT,
  nom TEXT NOT NULL, prenom TEXT NOT NULL, sexe TEXT, date_naissance TEXT, lieu_naissance TEXT,
  statut_eleve TEXT NOT NULL, matricule_desps TEXT, ecole_precedente TEXT, classe_precedente TEXT,
  redoublant INTEGER NOT NULL DEFAULT 0, nom_parent TEXT NOT NULL, prenom_parent TEXT,
  telephone_parent TEXT NOT NULL, telephone_eleve TEXT, numero_extrait_naissance TEXT,
  preinscription_etat_faite INTEGER NOT NULL DEFAULT 0, reference_inscription_etat TEXT,
  nationalite TEXT, adresse_eleve TEXT, email_eleve TEXT, lien_parente TEXT, email_parent TEXT,
  profession_parent TEXT, quartier_residence_parent TEXT, numero_piece_identite_parent TEXT,
  photo BLOB, photo_type TEXT, categorie_dossier TEXT,
  statut TEXT NOT NULL DEFAULT 'en_attente' CHECK (statut IN ('en_attente', 'payee', 'affectee', 'annulee')),
  canal TEXT NOT NULL, montant_du INTEGER NOT NULL, montant_paye INTEGER NOT NULL DEFAULT 0,
  classe_proposee_id INTEGER REFERENCES classes(id), family_account_id INTEGER REFERENCES family_accounts(id),
  school_relation TEXT, created_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS idx_preinscriptions_school ON preinscriptions(school_id);

CREATE TABLE IF NOT EXISTS preinscription_pieces (
  preinscription_id INTEGER NOT NULL REFERENCES preinscriptions(id), code_piece TEXT NOT NULL,
  conforme INTEGER NOT NULL DEFAULT 0, fichier BLOB, fichier_nom TEXT, fichier_type TEXT,
  PRIMARY KEY (preinscription_id, code_piece));

-- Enrolled students whose class the director still has to confirm.
CREATE TABLE IF NOT EXISTS class_confirmations (
  enrolment_id INTEGER PRIMARY KEY REFERENCES enrolments(id), school_id INTEGER NOT NULL,
  proposed_class_id INTEGER NOT NULL REFERENCES classes(id), confirmed_class_id INTEGER REFERENCES classes(id),
  confirmed_at TEXT);
)SQL";

// Can run again on a populated database, because each statement carries IF NOT EXISTS. For the
// same reason, editing a column in the schema text does not alter a table that already exists.
void createEnrolmentSchema(Database& db) {
    db.exec(kEnrolmentSchema);
}

const QStringList& documentCodes() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const QStringList codes = {"extrait_naissance", "releve_cepe", "fiche_inscription_ligne",
                                      "livret_scolaire", "dernier_bulletin"};
    return codes;
}

// Order matters as well as content: markDocuments gives the first code the scan and treats the
// last as the missing one. An unknown or empty category yields an empty list, hence no document
// rows. Codes added here should also appear in documentCodes, as the present ones do.
QStringList requiredDocuments(const QString& category) {
    if (category == QLatin1String("sixieme"))
        return {"extrait_naissance", "releve_cepe", "fiche_inscription_ligne"};
    if (category == QLatin1String("nouvel_eleve_hors_sixieme"))
        return {"extrait_naissance", "dernier_bulletin", "livret_scolaire", "fiche_inscription_ligne"};
    if (category == QLatin1String("ancien_eleve"))
        return {"dernier_bulletin", "fiche_inscription_ligne"};
    return {};
}

// Never returns an empty list, which schoolFiles relies on when it takes an index modulo the size.
// A code other than exactly "6E" gets the two general categories.
QStringList categoriesForLevel(const QString& levelCode) {
    if (levelCode == QLatin1String("6E"))
        return {"sixieme"};
    return {"nouvel_eleve_hors_sixieme", "ancien_eleve"};
}

QByteArray demoPhoto() {
    // A 1×1 PNG.
    return QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
}

// Just a header, a catalog object and a trailer, with no page: enough to give a document row some
// PDF bytes.
QByteArray demoScan() {
    return QByteArrayLiteral("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");
}

namespace {

struct DemoLevel {
    qint64 id;
    QString code;
    qint64 fee;
};

// Names alternate so that an even index goes with "F" and an odd one with "M" in schoolFiles. This
// holds after wrapping round only while the number of entries is even, so add names in pairs.
const char* const kFirstNames[] = {"Awa", "Moussa", "Fatou", "Ibrahim", "Aminata", "Koffi", "Mariam",
                                   "Yao",  "Aïcha",  "Seydou", "Ramatou", "Didier", "Salimata", "Jean"};
const char* const kLastNames[] = {"Konaté", "Traoré", "Ouattara", "Kouassi", "Diallo", "Bamba", "Coulibaly",
                                  "N'Guessan", "Sangaré", "Yéo", "Koné", "Touré", "Dembélé"};

QList<DemoLevel> firstLevels(Database& db, qint64 schoolId) {
    // The LEFT JOIN keeps a level that has no class yet, and COALESCE then makes its fee 0.
    // Otherwise the fee is the lowest among the classes of the level: 20000 and 15000 give 15000.
    Statement st = db.prepare(
        "SELECT l.id, l.code, COALESCE(MIN(c.frais_inscription), 0) FROM levels l "
        "LEFT JOIN classes c ON c.level_id = l.id WHERE l.school_id = ?1 GROUP BY l.id ORDER BY l.ordre LIMIT 4");
    st.bind(1, schoolId);
    QList<DemoLevel> levels;
    while (st.next())
        levels.append({st.integer(0), st.text(1), st.integer(2)});
    return levels;
}

// The first class of the level of that rank, or 0.
qint64 firstClassOfLevel(Database& db, qint64 schoolId, int ordre) {
    // Ties within a level are settled by the lowest class id, so repeated calls agree on which
    // class is meant.
    return db.scalar("SELECT c.id FROM classes c JOIN levels l ON l.id = c.level_id "
                     "WHERE c.school_id = ?1 AND l.ordre = ?2 ORDER BY c.id LIMIT 1",
                     {schoolId, ordre});
}

// Inserts one row per code, so it must run once per file: the primary key rejects a second row for
// the same file and code. With three codes and allConforming false, the first two get conforme 1
// and the third 0. With withScan, the first code alone carries a file; the others leave the three
// file columns NULL.
void markDocuments(Database& db, qint64 fileId, const QStringList& codes, bool allConforming, bool withScan) {
    Statement ins = db.prepare("INSERT INTO preinscription_pieces (preinscription_id, code_piece, conforme, "
                               "fichier, fichier_nom, fichier_type) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    for (int i = 0; i < codes.size(); ++i) {
        // A file not yet compliant lacks its last document.
        const bool conforme = allConforming || i + 1 < codes.size();
        const bool scan = withScan && i == 0;
        ins.reset();
        ins.bindAll({fileId, codes[i], conforme ? 1 : 0, scan ? QVariant(demoScan()) : QVariant(),
                     scan ? QVariant(QStringLiteral("%1.pdf").arg(codes[i])) : QVariant(),
                     scan ? QVariant(QStringLiteral("application/pdf")) : QVariant()})
            .run();
    }
}

// 45 files (three pages of the list) in every status and stage: no category,
// not compliant, compliant, proposed, paid, with photos and scans on some.
void schoolFiles(Database& db, qint64 schoolId, const QString& created) {
    const QList<DemoLevel> levels = firstLevels(db, schoolId);
    if (levels.isEmpty())
        return;
    Statement ins = db.prepare(
        "INSERT INTO preinscriptions (school_id, level_id, numero_dossier, nom, prenom, sexe, date_naissance, "
        "statut_eleve, matricule_desps, ecole_precedente, classe_precedente, nom_parent, prenom_parent, "
        "telephone_parent, photo, photo_type, categorie_dossier, statut, canal, montant_du, montant_paye, "
        "classe_proposee_id, created_at) "
        "VALUES (?1, ?2, NULL, ?3, ?4, ?5, ?6, ?7, ?8, 'EPP Plateau', 'CM2', ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
        "?16, ?17, ?18, ?19, ?20)");
    const qint64 sixiemeClass = firstClassOfLevel(db, schoolId, 1);
    for (int i = 0; i < 45; ++i) {
        // Levels rotate with the index, so with four levels file 7 falls on the fourth, at stage
        // 2. Its index is odd, so outside "6E" it takes the second category, "ancien_eleve".
        const DemoLevel& level = levels[i % levels.size()];
        const int stage = i % 5; // 0 no category, 1 not compliant, 2 compliant, 3 proposed, 4 paid
        QString category;
        if (stage > 0) {
            const QStringList allowed = categoriesForLevel(level.code);
            category = allowed[i % allowed.size()];
        }
        QString statut = stage == 4 ? QStringLiteral("payee") : QStringLiteral("en_attente");
        // The last two indexes override the status only; amounts still follow the stage. File 43
        // is at stage 3 and odd, so it has paid half, while file 44 is at stage 4 and keeps the
        // full fee as paid.
        if (i == 43)
            statut = QStringLiteral("affectee");
        if (i == 44)
            statut = QStringLiteral("annulee");
        const bool aff = i % 4 == 3;
        const bool photo = i % 3 == 0;
        // At stage 3 only odd indexes have paid, and the half is an integer division. For a fee of
        // 15000, file 3 has paid 7500, file 8 nothing and file 4 the whole 15000.
        const qint64 paid = stage == 4 ? level.fee : (stage == 3 && i % 2 == 1 ? level.fee / 2 : 0);
        // Stays NULL when no class was found: writing the 0 that stands for "none" would break the
        // reference to classes.
        const QVariant proposed =
            stage >= 3 && level.code == QLatin1String("6E") && sixiemeClass ? QVariant(sixiemeClass) : QVariant();
        // Stepping by 7 through 13 names visits each before repeating, since the two numbers share
        // no factor: file 2 gives 14 % 13 = 1, "TRAORÉ". Combined with the 14 first names, no full
        // name repeats within the 45 files.
        const QString nom = QString::fromUtf8(kLastNames[(i * 7) % std::size(kLastNames)]).toUpper();
        ins.reset();
        // The telephone number embeds the school and the index: school 1, file 7 gives 0710000107.
        // A school's numbers stay distinct from the next one's as long as it has at most 100
        // files.
        ins.bindAll({schoolId, level.id, nom, QString::fromUtf8(kFirstNames[i % std::size(kFirstNames)]),
                     i % 2 ? "M" : "F", QStringLiteral("2013-%1-12").arg(1 + i % 12, 2, 10, QChar('0')),
                     aff ? "AFF" : "NAFF", aff ? QVariant(QStringLiteral("DESPS%1").arg(1000 + i)) : QVariant(),
                     nom, QString::fromUtf8(kFirstNames[(i + 5) % std::size(kFirstNames)]),
                     QStringLiteral("07%1").arg(10000000 + schoolId * 100 + i),
                     photo ? QVariant(demoPhoto()) : QVariant(),
                     photo ? QVariant(QStringLiteral("image/png")) : QVariant(),
                     category.isEmpty() ? QVariant() : QVariant(category), statut,
                     i % 2 ? "desktop" : "famille", level.fee, paid, proposed, created})
            .run();
        // Read before the document rows are inserted, since those inserts would replace the last
        // id.
        const qint64 id = db.lastInsertId();
        // The file number contains the row id, known only after the insert, so it is filled in
        // afterwards: id 12 gives PRE-2025-00012. Ids above five digits are kept whole.
        db.prepare("UPDATE preinscriptions SET numero_dossier = ?1 WHERE id = ?2")
            .bindAll({QStringLiteral("PRE-%1-%2").arg(created.left(4)).arg(id, 5, 10, QChar('0')), id})
            .run();
        if (stage > 0)
            markDocuments(db, id, requiredDocuments(category), stage >= 2, i % 2 == 0);
    }
}

} // namespace

// Meant for a database without these accounts: telephone is unique, so a second run would collide
// on the first insert. Both accounts share the password hash passed in.
void generateEnrolmentDemoData(Database& db, const QString& passwordHash) {
    const QString created = QStringLiteral("2025-08-20T09:00:00Z");
    // One family with an account in good standing, one whose attachment the
    // school has still to confirm.
    Statement account = db.prepare(
        "INSERT INTO family_accounts (telephone, password_hash, created_at) VALUES (?1, ?2, ?3)");
    account.bindAll({"0701010101", passwordHash, created}).run();
    const qint64 linked = db.lastInsertId();
    account.reset();
    account.bindAll({"0702020202", passwordHash, created}).run();
    const qint64 pending = db.lastInsertId();

    // The ids are collected first, so the loop below writes without this query still being read.
    Statement schools = db.prepare("SELECT id FROM schools ORDER BY id");
    QList<qint64> schoolIds;
    while (schools.next())
        schoolIds << schools.integer(0);
    for (const qint64 school : schoolIds) {
        db.prepare("INSERT INTO school_payment_options (school_id, wave_actif) VALUES (?1, ?2)")
            .bindAll({school, school == schoolIds.first() ? 1 : 0})
            .run();
        Statement relation = db.prepare(
            "INSERT INTO family_school_relations (account_id, school_id, relation) VALUES (?1, ?2, ?3)");
        relation.bindAll({linked, school, "linked"}).run();
        relation.reset();
        relation.bindAll({pending, school, "pending"}).run();

        // Room in every class but one full (first class of the second level)
        // and one without a set capacity (first class of the third).
        db.prepare("UPDATE classes SET capacite = 60 WHERE school_id = ?1").bind(1, school).run();
        // Has to follow the general update to 60, which would otherwise overwrite it. Capacity
        // becomes the current number of students, so a class of 37 gets 37 and has no place left.
        // If the level has no class, the id is 0 and the update is expected to match nothing.
        db.prepare("UPDATE classes SET capacite = (SELECT COUNT(*) FROM students s WHERE s.class_id = classes.id) "
                   "WHERE id = ?1")
            .bind(1, firstClassOfLevel(db, school, 2))
            .run();
        db.prepare("UPDATE classes SET capacite = NULL WHERE id = ?1")
            .bind(1, firstClassOfLevel(db, school, 3))
            .run();

        schoolFiles(db, school, created);

        // Takes up to five enrolments, lowest ids first. Students without a class are left out
        // because proposed_class_id is NOT NULL. The confirmed columns stay NULL, which marks the
        // class as still to be confirmed.
        db.prepare("INSERT INTO class_confirmations (enrolment_id, school_id, proposed_class_id) "
                   "SELECT e.id, e.school_id, s.class_id FROM enrolments e JOIN students s ON s.id = e.student_id "
                   "WHERE e.school_id = ?1 AND s.class_id IS NOT NULL ORDER BY e.id LIMIT 5")
            .bind(1, school)
            .run();
    }
}

} // namespace devserver
