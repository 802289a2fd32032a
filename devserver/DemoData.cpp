/*
 * Fills a database with two demonstration schools whose core data is reproducible from the seed,
 * the options and the reference day. The generator writes one school at a time in dependency
 * order: year, levels, classes and rooms first, then staff and accounts, then pupils and their
 * payments, and last the timetable, calendar and attendance that refer to them. Row ids returned
 * by the inserts are kept in lists, and later sections index those lists by position. A single
 * random sequence runs through both schools, so adding, removing or moving one draw changes
 * whatever is drawn after it. The whole fill shares one transaction with the dashboard and cashier
 * steps, and the accounts can be read back afterwards.
 */
#include "devserver/DemoData.h"

#include "devserver/Dashboards.h"
#include "devserver/Cashier.h"
#include "devserver/Sql.h"

#include <QDateTime>
#include <QList>
#include <array>

namespace devserver {

namespace {

// splitmix64: small, fast and the same on every platform and library, so a
// seed always gives the same school.
class Rng {
public:
    // A seed of zero works as well as any other, because the state is advanced before it is mixed.
    explicit Rng(quint64 seed)
        : m_state(seed) {}
    quint64 next() {
        // Relies on unsigned wrap-around, which is well defined. The step is odd, so the state
        // passes through all 64-bit values before it repeats.
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        // The shifts and multiplications scatter the bits, so that neighbouring states give
        // unrelated outputs.
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Returns 0 to n - 1. A zero or negative n gives 0 without consuming a draw, whereas n = 1
    // also gives 0 but does advance the sequence, so the two are not interchangeable for a fixed
    // seed.
    int below(int n) { return n <= 0 ? 0 : int(next() % quint64(n)); }
    // Uses exactly one draw. The array must hold at least one element, since an empty one would
    // still be read at index 0.
    template <typename T, size_t N> const T& pick(const std::array<T, N>& a) {
        return a[size_t(below(int(N)))];
    }

private:
    quint64 m_state;
};

// The draw is reduced modulo the length, so adding or removing a name changes which names a given
// seed picks, even though the number of draws stays the same.
const std::array<const char*, 48> kFirstNames = {
    "Awa",    "Aminata", "Fatou",    "Mariam",  "Kadiatou",   "Aïcha",   "Adjoua",    "Akissi",
    "Affoué", "Rokia",   "Ndeye",    "Khadija", "Salimata",   "Fanta",   "Binta",     "Assita",
    "Marie",  "Camille", "Léa",      "Chloé",   "Inès",       "Manon",   "Clarisse",  "Éloïse",
    "Moussa", "Mamadou", "Ibrahima", "Seydou",  "Souleymane", "Ousmane", "Kouassi",   "Koffi",
    "Yao",    "Kouamé",  "Amadou",   "Cheikh",  "Boubacar",   "Lamine",  "Abdoulaye", "Idrissa",
    "Jean",   "Lucas",   "Hugo",     "Théo",    "Mathis",     "Noé",     "Jérôme",    "Arnaud"};

const std::array<const char*, 44> kLastNames = {
    "Koné",   "Traoré",    "Diallo",  "Ouattara", "Coulibaly", "Touré",   "Bamba",   "Kouassi",  "Konan",
    "Yao",    "N'Guessan", "Kouadio", "Diabaté",  "Sangaré",   "Cissé",   "Camara",  "Diop",     "Ndiaye",
    "Fall",   "Sow",       "Ba",      "Sylla",    "Keïta",     "Doumbia", "Fofana",  "Bakayoko", "Gnagne",
    "Aka",    "Brou",      "Tanoh",   "Zadi",     "Gbagbo",    "Martin",  "Bernard", "Dubois",   "Lefèvre",
    "Moreau", "Laurent",   "Garnier", "Mercier",  "Fournier",  "Girard",  "Bonnet",  "Lambert"};

// One school level with its yearly prices. The fee and the tuition are copied to each class of the
// level and also feed the payment plan of its pupils.
struct Level {
    const char* code;
    const char* libelle;
    int fee;
    int tuition;
    // Subtracted from the starting year of the school year to get a pupil's year of birth.
    int age;
};

// The position carries meaning: it gives the stored order, it is the level number kept for each
// class, and the supply lists compare against it. The last entry is also the level of the extra
// class without pupils.
const std::array<Level, 7> kLevels = {{
    {"6E", "6ème", 25000, 150000, 11},
    {"5E", "5ème", 25000, 155000, 12},
    {"4E", "4ème", 25000, 160000, 13},
    {"3E", "3ème", 30000, 170000, 14},
    {"2ND", "2nde", 35000, 190000, 15},
    {"1ERE", "1ère", 35000, 200000, 16},
    {"TLE", "Terminale", 40000, 215000, 17},
}};

struct Subject {
    const char* nom;
    const char* code;
};

// Teacher number t gets subject t modulo 10, so the order decides who teaches what. The last entry
// has its code blanked at the end of the fill.
const std::array<Subject, 10> kSubjects = {{
    {"Français", "FR"},
    {"Mathématiques", "MATH"},
    {"Anglais", "ANG"},
    {"Histoire-Géographie", "HG"},
    {"Sciences de la Vie et de la Terre", "SVT"},
    {"Physique-Chimie", "PC"},
    {"Éducation Physique et Sportive", "EPS"},
    {"Philosophie", "PHILO"},
    {"Espagnol", "ESP"},
    {"Éducation civique et morale", "ECM"},
}};

struct Slot {
    const char* libelle;
    const char* start;
    const char* end;
    // Only "cours" slots receive lessons; breaks and supervised study are stored but stay out of
    // the timetable.
    const char* type;
};

// The timetable tests positions in this list: index 7 is the first lesson after lunch, and index 3
// is the last lesson kept on Saturday. Inserting or moving a slot means adjusting those tests too.
const std::array<Slot, 10> kSlots = {{
    {"Matin 1", "07:30", "08:25", "cours"},
    {"Matin 2", "08:25", "09:20", "cours"},
    {"Récréation", "09:20", "09:35", "pause"},
    {"Matin 3", "09:35", "10:30", "cours"},
    {"Matin 4", "10:30", "11:25", "cours"},
    {"Matin 5", "11:25", "12:20", "cours"},
    {"Pause déjeuner", "12:20", "15:00", "pause"},
    {"Après-midi 1", "15:00", "15:55", "cours"},
    {"Après-midi 2", "15:55", "16:50", "cours"},
    {"Étude surveillée", "16:50", "17:45", "etude"},
}};

// Indexed by Qt's day of the week minus one, so Monday is 0 and Saturday is 5. Sunday has no entry
// and must be filtered out before indexing. The same texts are written to the timetable and used
// to query it.
const std::array<const char*, 6> kDays = {"lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"};

const std::array<const char*, 6> kMenus = {"Riz sauce arachide", "Attiéké poisson braisé",
                                           "Tô sauce gombo",     "Yassa poulet",
                                           "Thiéboudienne",      "Foutou sauce graine"};

// The accounts of each school, in the order they are printed.
struct AccountSpec {
    const char* loginLocal;
    const char* role;
    // The two flags are stored beside the role rather than in it: the "fondateur.gerant" account
    // still has the plain role "fondateur".
    bool gerant;
    bool mandataire;
};

// Rows are inserted in this order, and demoAccounts sorts by id within a school, which is how the
// order survives to the printed list.
const std::array<AccountSpec, 13> kAccounts = {{
    {"super_admin", "super_admin", false, false},
    {"fondateur", "fondateur", false, false},
    {"fondateur.gerant", "fondateur", true, false},
    {"directeur", "directeur", false, false},
    {"directeur_adjoint", "directeur_adjoint", false, false},
    {"gestionnaire", "gestionnaire", false, false},
    {"gestionnaire.mandataire", "gestionnaire", false, true},
    {"secretaire", "secretaire", false, false},
    {"caissier", "caissier", false, false},
    {"caissiere", "caissiere", false, false},
    {"comptable", "comptable", false, false},
    {"enseignant", "enseignant", false, false},
    {"educateur", "educateur", false, false},
}};

struct SchoolProfile {
    const char* nom;
    const char* code;
    const char* ville;
    const char* loginDomain;
    const char* phonePrefix;
};

// A school's id is its position here plus one. The login domains must differ, because both schools
// use the same local parts for their accounts.
const std::array<SchoolProfile, 2> kSchools = {{
    {"Groupe Scolaire Les Flamboyants", "GSF", "Abidjan", "demo.brevaro.test", "+225 07"},
    {"Collège Moderne Le Baobab", "CMB", "Bouaké", "baobab.demo.brevaro.test", "+225 05"},
}};

// Dates are stored as year-month-day text, which sorts and compares in calendar order.
QString iso(const QDate& d) {
    return d.toString(Qt::ISODate);
}

// Consumes four draws, one per pair of digits. Each pair lies between 10 and 99, so it is two
// digits wide without padding: a draw of 32 gives 42, and a draw of 0 gives 10.
QString phone(Rng& rng, const char* prefix) {
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(QLatin1String(prefix))
        .arg(rng.below(90) + 10)
        .arg(rng.below(90) + 10)
        .arg(rng.below(90) + 10)
        .arg(rng.below(90) + 10);
}

// Holds what both schools have in common: the reference day, the school year derived from it, the
// password hash and the random sequence.
class Generator {
public:
    Generator(Database& db, const DemoOptions& o, const QString& hash)
        : m_db(db)
        , m_opt(o)
        , m_hash(hash)
        , m_rng(o.seed) {
        // Without a valid reference day the current UTC date is used, and the data then depends on
        // the day of the run as well as on the seed.
        m_today = o.today.isValid() ? o.today : QDateTime::currentDateTimeUtc().date();
        // The school year runs from September to August.
        m_year = m_today.month() >= 9 ? m_today.year() : m_today.year() - 1;
    }

    void run() {
        for (size_t s = 0; s < kSchools.size(); ++s)
            school(qint64(s) + 1, kSchools[s]);
    }

private:
    // Writes one complete school. The sections share local lists of ids and must stay in order,
    // since each uses rows inserted by the ones before it.
    void school(qint64 schoolId, const SchoolProfile& profile) {
        m_db.prepare("INSERT INTO schools (id, nom, code, ville, telephone, email) VALUES (?1, ?2, ?3, ?4, "
                     "?5, ?6)")
            .bindAll({schoolId, QString::fromUtf8(profile.nom), profile.code,
                      QString::fromUtf8(profile.ville), phone(m_rng, profile.phonePrefix),
                      QStringLiteral("contact@%1").arg(profile.loginDomain)})
            .run();

        // The same text goes into the year's row and into each class, which names its year by
        // label; timetable rows use the year's id instead.
        const QString yearLabel = QStringLiteral("%1-%2").arg(m_year).arg(m_year + 1);
        m_db.prepare("INSERT INTO school_years (school_id, libelle, date_debut, date_fin, is_current) "
                     "VALUES (?1, ?2, ?3, ?4, 1)")
            .bindAll({schoolId, yearLabel, iso(QDate(m_year, 9, 1)), iso(QDate(m_year + 1, 7, 31))})
            .run();
        // Must be read before the next insert, which would replace the value.
        const qint64 yearId = m_db.lastInsertId();

        // Levels and classes: about forty students per class, at least one
        // class per level.
        QList<qint64> levelIds;
        for (size_t i = 0; i < kLevels.size(); ++i) {
            m_db.prepare("INSERT INTO levels (school_id, code, libelle, ordre) VALUES (?1, ?2, ?3, ?4)")
                .bindAll({schoolId, kLevels[i].code, QString::fromUtf8(kLevels[i].libelle), int(i) + 1})
                .run();
            levelIds << m_db.lastInsertId();
        }
        // A negative option counts as zero. The school then has no generated pupils, but still
        // gets its classes, staff and timetable.
        const int nStudents = qMax(0, m_opt.studentsPerSchool);
        // Rounds up, so no class exceeds 40 of the pupils spread here. With 300 pupils, (300 + 39)
        // / 40 gives 8 classes; with 100 it gives 3, and the minimum of 7 applies.
        const int nClasses = qMax(int(kLevels.size()), (nStudents + 39) / 40);
        // Working copy of a class, completed in stages: id and level on insertion, then the room,
        // then the pupils as they are enrolled. Later sections read it instead of querying the
        // tables.
        struct ClassInfo {
            qint64 id;
            int level;
            // Zero means no home room and becomes NULL in the timetable.
            qint64 salleId = 0;
            QList<qint64> students;
        };
        QList<ClassInfo> classes;
        {
            Statement ins = m_db.prepare("INSERT INTO classes (school_id, level_id, name, school_year, "
                                         "frais_inscription, scolarite_annuelle) "
                                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
            for (int c = 0; c < nClasses; ++c) {
                // Classes go round the levels before a second letter starts. With 8 classes,
                // numbers 0 to 6 are the "A" class of each level and number 7 is "6ème B".
                const int level = c % int(kLevels.size());
                const int letter = c / int(kLevels.size());
                const Level& lv = kLevels[size_t(level)];
                const QString name =
                    QStringLiteral("%1 %2").arg(QString::fromUtf8(lv.libelle)).arg(QChar('A' + letter % 26));
                ins.reset();
                ins.bindAll({schoolId, levelIds[level], name, yearLabel, lv.fee, lv.tuition}).run();
                classes.append({m_db.lastInsertId(), level, 0, {}});
            }
            // A class whose year label was never filled in.
            m_db.prepare("UPDATE classes SET school_year = '' WHERE id = ?1").bindAll({classes.last().id}).run();
            // And a class opened for the year, timetabled, with no pupil yet:
            // the students are spread over the first nClasses only.
            const int lastLevel = int(kLevels.size()) - 1;
            const Level& lv = kLevels.back();
            // Takes the next free letter of the last level. With 8 classes, 8 / 7 is 1 and the
            // name is "Terminale B"; with 14, "Terminale B" is already taken and 14 / 7 gives "C".
            // The letters start again after 26.
            const QChar letter('A' + nClasses / int(kLevels.size()) % 26);
            ins.reset();
            ins.bindAll({schoolId, levelIds[lastLevel],
                         QStringLiteral("%1 %2").arg(QString::fromUtf8(lv.libelle)).arg(letter), yearLabel, lv.fee,
                         lv.tuition})
                .run();
            // Has to remain the last element: the room, enrolment and layout code stop at
            // nClasses, and the supply lists drop the final entry.
            classes.append({m_db.lastInsertId(), lastLevel, 0, {}});
        }

        // Rooms: a home room per class, two laboratories, a lecture hall and
        // one withdrawn room.
        {
            Statement ins =
                m_db.prepare("INSERT INTO salles (school_id, nom, type, active) VALUES (?1, ?2, ?3, ?4)");
            for (int c = 0; c < nClasses; ++c) {
                ins.reset();
                ins.bindAll({schoolId, QStringLiteral("Salle %1").arg(101 + c), "classe", 1}).run();
                classes[c].salleId = m_db.lastInsertId();
            }
            // The withdrawn room is recognised by its position, index 3, when the active flag is
            // written.
            const std::array<std::pair<const char*, const char*>, 4> extra = {
                {{"Laboratoire de SVT", "laboratoire"},
                 {"Laboratoire de physique", "laboratoire"},
                 {"Amphithéâtre", "amphitheatre"},
                 {"Ancienne salle informatique", "classe"}}};
            for (size_t i = 0; i < extra.size(); ++i) {
                ins.reset();
                ins.bindAll({schoolId, QString::fromUtf8(extra[i].first), extra[i].second, i == 3 ? 0 : 1})
                    .run();
            }
        }

        // Subjects and time slots.
        QList<qint64> subjectIds;
        for (const Subject& s : kSubjects) {
            m_db.prepare("INSERT INTO matieres (school_id, nom, code) VALUES (?1, ?2, ?3)")
                .bindAll({schoolId, QString::fromUtf8(s.nom), s.code})
                .run();
            // Same order as kSubjects, so a subject's index there also finds its id here.
            subjectIds << m_db.lastInsertId();
        }
        QList<qint64> slotIds;
        for (size_t i = 0; i < kSlots.size(); ++i) {
            m_db.prepare("INSERT INTO creneaux (school_id, libelle, heure_debut, heure_fin, type, ordre) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
                .bindAll({schoolId, QString::fromUtf8(kSlots[i].libelle), kSlots[i].start, kSlots[i].end,
                          kSlots[i].type, int(i) + 1})
                .run();
            // Breaks are included, which keeps the indexes aligned with kSlots.
            slotIds << m_db.lastInsertId();
        }

        // Staff: one member per role code (two founders and two managers for
        // the flagged accounts), a second secretary and educator, and the
        // teachers.
        Statement insEmp =
            m_db.prepare("INSERT INTO employees (school_id, first_name, last_name, role, kind, "
                         "telephone, email) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        // Inserts one staff member with a drawn name and phone number and returns the new id. The
        // name comes back through first and last, so callers can repeat it in the teacher or user
        // row without drawing again.
        auto employee = [&](const QString& role, const QString& kind, QString& first, QString& last) {
            first = QString::fromUtf8(m_rng.pick(kFirstNames));
            last = QString::fromUtf8(m_rng.pick(kLastNames));
            insEmp.reset();
            insEmp
                .bindAll(
                    {schoolId, first, last, role, kind, phone(m_rng, profile.phonePrefix),
                     QStringLiteral("%1.%2@%3").arg(first.toLower(), last.toLower(), profile.loginDomain)})
                .run();
            return m_db.lastInsertId();
        };

        // The timetable covers nClasses + 1 classes, counting the one without pupils, and needs at
        // least that many teachers to avoid clashes. The floor of 14 also exceeds the ten
        // subjects, so each subject has a teacher.
        const int nTeachers = qMax(nClasses + 2, 14);
        QList<qint64> teacherIds;
        QList<qint64> teacherEmployeeIds;
        QList<int> teacherSubject;
        for (int t = 0; t < nTeachers; ++t) {
            QString first, last;
            const qint64 emp = employee("enseignant", "enseignant", first, last);
            const int subj = t % int(kSubjects.size());
            m_db.prepare("INSERT INTO enseignants (school_id, employee_id, nom, prenom, matiere_id) "
                         "VALUES (?1, ?2, ?3, ?4, ?5)")
                .bindAll({schoolId, emp, last, first, subjectIds[subj]})
                .run();
            teacherIds << m_db.lastInsertId();
            teacherEmployeeIds << emp;
            // Holds the index of the subject rather than its id; the timetable translates it
            // through subjectIds.
            teacherSubject << subj;
        }

        // The literal 1 for is_demo is what demoAccounts later selects on.
        Statement insUser = m_db.prepare(
            "INSERT INTO users (school_id, login, telephone, password_hash, role, prenom, nom, is_gerant, "
            "is_mandataire, employee_id, enseignant_id, is_demo) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
            "?10, "
            "?11, 1)");
        for (const AccountSpec& a : kAccounts) {
            QString first, last;
            qint64 emp = 0;
            // Stays NULL except for the teacher account, the only one linked to a row in
            // enseignants.
            QVariant enseignant;
            if (QLatin1String(a.role) == QLatin1String("enseignant")) {
                // The teacher account takes over the first teacher instead of creating another
                // employee. That same teacher has the lesson roll calls generated at the end, so
                // the account has attendance to show.
                emp = teacherEmployeeIds[0];
                enseignant = teacherIds[0];
                // Only ids were kept for the teachers, so the name is read back to make the user
                // row match the employee.
                Statement st = m_db.prepare("SELECT first_name, last_name FROM employees WHERE id = ?1");
                st.bind(1, emp);
                st.next();
                first = st.text(0);
                last = st.text(1);
            } else {
                emp = employee(a.role, "personnel", first, last);
            }
            insUser.reset();
            insUser
                .bindAll({schoolId, QStringLiteral("%1@%2").arg(a.loginLocal, profile.loginDomain),
                          phone(m_rng, profile.phonePrefix), m_hash, a.role, first, last, a.gerant ? 1 : 0,
                          a.mandataire ? 1 : 0, emp, enseignant})
                .run();
        }
        // These two are employees without a login, so both roles have a member who does not appear
        // among the accounts.
        for (const char* role : {"secretaire", "educateur"}) {
            QString first, last;
            employee(role, "personnel", first, last);
        }
        // The other kinds of staff a school has: a supervisor, a nurse and a
        // caretaker whose function the school never filled in. Fixed names, so that the rest of the
        // demo school stays the same for a given seed.
        for (const auto& [first, last, role, kind] :
             {std::array<const char*, 4>{"Ibrahim", "Sow", "surveillant", "surveillant"},
              std::array<const char*, 4>{"Mariam", "Keita", "infirmier", "sante"},
              std::array<const char*, 4>{"Lassina", "Ouattara", "", "entretien"}}) {
            // Nothing is drawn here: the phone number and email stay NULL, and the random sequence
            // continues untouched.
            insEmp.reset();
            insEmp.bindAll({schoolId, first, last, role, kind, QVariant(), QVariant()}).run();
        }

        // Students, balances and payment deadlines.
        Statement insStudent = m_db.prepare(
            "INSERT INTO students (school_id, first_name, last_name, class_id, statut_eleve, date_naissance, "
            "telephone_parent, matricule_desps) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        Statement insBalance =
            m_db.prepare("INSERT INTO balances (student_id, school_id, balance) VALUES (?1, ?2, ?3)");
        Statement insDeadline = m_db.prepare(
            "INSERT INTO deadlines (school_id, student_id, libelle, amount, paid_amount, due_date, status) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        for (int i = 0; i < nStudents; ++i) {
            // Dealing pupils out in turn keeps class sizes within one of each other: 300 pupils in
            // 8 classes give four classes of 38 and four of 37.
            ClassInfo& cls = classes[i % nClasses];
            const Level& lv = kLevels[size_t(cls.level)];
            const QString first = QString::fromUtf8(m_rng.pick(kFirstNames));
            const QString last = QString::fromUtf8(m_rng.pick(kLastNames));
            // True for about one pupil in three. Only these get a matricule, eight digits and a
            // letter, which takes two further draws; the others are stored with NULL.
            const bool affecte = m_rng.below(3) == 0;
            // Offsets 0 to 364 keep the birth date within one calendar year. A 6ème pupil of the
            // 2025 school year is born in 2014.
            const QDate birth = QDate(m_year - lv.age, 1, 1).addDays(m_rng.below(365));
            insStudent.reset();
            insStudent
                .bindAll({schoolId, first, last, cls.id, affecte ? "AFF" : "NAFF", iso(birth),
                          phone(m_rng, profile.phonePrefix),
                          affecte ? QVariant(QStringLiteral("%1%2")
                                                 .arg(10000000 + m_rng.below(89999999))
                                                 .arg(QChar('A' + m_rng.below(26))))
                                  : QVariant()})
                .run();
            const qint64 studentId = m_db.lastInsertId();
            cls.students << studentId;

            struct Instalment {
                QString libelle;
                int amount;
                QDate due;
            };
            // The third instalment is whatever the first two leave, so the three add up to the
            // tuition despite integer division. For 5ème, 155000 splits into 62000, 46500 and
            // 46500. The list must stay in date order, because payments are applied from the top.
            const QList<Instalment> plan = {
                {QStringLiteral("Frais d'inscription"), lv.fee, QDate(m_year, 9, 1)},
                {QStringLiteral("Scolarité — 1re tranche"), lv.tuition * 4 / 10, QDate(m_year, 10, 15)},
                {QStringLiteral("Scolarité — 2e tranche"), lv.tuition * 3 / 10, QDate(m_year + 1, 1, 15)},
                {QStringLiteral("Scolarité — 3e tranche"),
                 lv.tuition - lv.tuition * 4 / 10 - lv.tuition * 3 / 10, QDate(m_year + 1, 4, 15)},
            };
            int dueSoFar = 0;
            int total = 0;
            for (const Instalment& p : plan) {
                total += p.amount;
                // An instalment counts as due on its due date itself. Registration falls on the
                // first day of the school year, so dueSoFar is at least the fee.
                if (p.due <= m_today)
                    dueSoFar += p.amount;
            }
            // A third owe part of what is due, a third are exactly up to date,
            // a third have paid ahead.
            int paid = dueSoFar;
            switch (m_rng.below(3)) {
            case 0:
                // The debt is a multiple of 5000 and no larger than what is due. With only the
                // 25000 fee due, the draw ranges over 5 values and paid ends between 0 and 20000.
                paid = qMax(0, dueSoFar - 5000 * (1 + m_rng.below(qMax(1, dueSoFar / 5000))));
                break;
            case 2:
                // The advance is 5000 to 30000, capped at the full year. Once all instalments are
                // due the cap equals dueSoFar, and these pupils are simply up to date.
                paid = qMin(total, dueSoFar + 5000 * (1 + m_rng.below(6)));
                break;
            default:
                break;
            }
            insBalance.reset();
            // Negative means the pupil owes money, positive means paid ahead. Instalments not yet
            // due do not count as debt.
            insBalance.bindAll({studentId, schoolId, paid - dueSoFar}).run();
            int left = paid;
            for (const Instalment& p : plan) {
                // Settles the oldest instalment first. For a 6ème pupil on 20 January, 130000 is
                // due; with 100000 paid, the parts are 25000, 60000, 15000 and 0, and the balance
                // is -30000.
                const int part = qMin(left, p.amount);
                left -= part;
                // Lateness starts the day after the due date, while the balance counts the amount
                // from the due date itself. On that day an unpaid instalment is still "en_attente"
                // although the balance is already negative.
                const char* status =
                    part == p.amount ? "soldee" : (p.due < m_today ? "en_retard" : "en_attente");
                insDeadline.reset();
                insDeadline.bindAll({schoolId, studentId, p.libelle, p.amount, part, iso(p.due), status})
                    .run();
            }
        }
        // Needs the school's pupils in place. It is not given the random generator, so it cannot
        // shift the draws that follow.
        addCashOfficeCases(m_db, schoolId, m_today);

        // Timetable: every teaching slot of the week for every class. The
        // teacher index (class + day * 7 + slot) modulo the number of teachers
        // is different for every class in the same slot, so no teacher is in
        // two rooms at once.
        {
            Statement ins =
                m_db.prepare("INSERT INTO schedules (school_id, class_id, matiere_id, enseignant_id, "
                             "creneau_id, salle_id, "
                             "annee_scolaire_id, day_of_week) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
            for (int c = 0; c < int(classes.size()); ++c) {
                // The class without pupils has no home room yet.
                const QVariant room = classes[c].salleId ? QVariant(classes[c].salleId) : QVariant();
                for (int d = 0; d < int(kDays.size()); ++d) {
                    for (int s = 0; s < int(kSlots.size()); ++s) {
                        if (QLatin1String(kSlots[size_t(s)].type) != QLatin1String("cours"))
                            continue;
                        // Index 9, the study period, was already skipped by type, so this covers
                        // the two afternoon lessons.
                        const bool afternoon = s >= 7;
                        if (afternoon && (d == 2 || d == 5))
                            continue; // Wednesday and Saturday afternoons are free
                        // Leaves indexes 0, 1 and 3, since index 2 is the break. A class therefore
                        // has 28 lessons over the four full days, 5 on Wednesday and 3 on
                        // Saturday, 36 in all.
                        if (d == 5 && s > 3)
                            continue; // Saturday: three morning lessons
                        // With 14 teachers, class 3 on Tuesday in slot 4 gets (3 + 7 + 4) % 14 =
                        // 0, the first teacher, and class 4 gets teacher 1. The subject follows
                        // from the teacher, so the two always match.
                        const int t = (c + d * 7 + s) % nTeachers;
                        ins.reset();
                        ins.bindAll({schoolId, classes[c].id, subjectIds[teacherSubject[t]], teacherIds[t],
                                     slotIds[s], room, yearId, kDays[size_t(d)]})
                            .run();
                    }
                }
                // Gives each class its layout row, which the later update needs to find.
                m_db.prepare("INSERT INTO plages (classe_id, school_id, mode) VALUES (?1, ?2, ?3)")
                    .bindAll({classes[c].id, schoolId, "libre"})
                    .run();
            }
        }

        // Calendar.
        {
            struct Ev {
                const char* title;
                const char* type;
                QDate start;
                QDate end;
                const char* description;
                const char* lieu;
            };
            // Most dates are fixed within the school year. The last event is placed a week after
            // the reference day, so there is something upcoming whatever that day is.
            const QList<Ev> events = {
                {"Rentrée des classes", "pedagogique", QDate(m_year, 9, 8), QDate(m_year, 9, 8),
                 "Accueil des élèves et des parents.", "Cour principale"},
                {"Conseil pédagogique de rentrée", "reunion", QDate(m_year, 9, 15), QDate(m_year, 9, 15),
                 "Répartition des progressions.", "Salle des professeurs"},
                {"Congés de Toussaint", "vacances", QDate(m_year, 10, 27), QDate(m_year, 11, 2), nullptr,
                 nullptr},
                {"Réunion parents-professeurs", "reunion", QDate(m_year, 11, 22), QDate(m_year, 11, 22),
                 "Remise des bulletins du premier trimestre.", "Amphithéâtre"},
                {"Conseils de classe du 1er trimestre", "reunion", QDate(m_year, 12, 8),
                 QDate(m_year, 12, 12), nullptr, "Salle des professeurs"},
                {"Vacances de Noël", "vacances", QDate(m_year, 12, 20), QDate(m_year + 1, 1, 4), nullptr,
                 nullptr},
                {"Examens blancs BEPC et BAC", "examen", QDate(m_year + 1, 2, 9), QDate(m_year + 1, 2, 13),
                 "Épreuves écrites pour les classes de 3ème et de Terminale.", "Salles d'examen"},
                {"Journée internationale des droits des femmes", "ferie", QDate(m_year + 1, 3, 8),
                 QDate(m_year + 1, 3, 8), nullptr, nullptr},
                {"Congés de Pâques", "vacances", QDate(m_year + 1, 4, 6), QDate(m_year + 1, 4, 19), nullptr,
                 nullptr},
                {"Fête du Travail", "ferie", QDate(m_year + 1, 5, 1), QDate(m_year + 1, 5, 1), nullptr,
                 nullptr},
                {"Kermesse de fin d'année", "autre", QDate(m_year + 1, 6, 13), QDate(m_year + 1, 6, 13),
                 "Spectacle des élèves et stands des clubs.", "Terrain de sport"},
                {"Journée pédagogique", "pedagogique", m_today.addDays(7), m_today.addDays(7),
                 "Formation des enseignants : pas de cours.", "Salle des professeurs"},
            };
            // Event ids are text (a terminal's events keep their UUID); the demo numbers its own.
            qint64 eventNumber = m_db.scalar("SELECT COUNT(*) FROM events");
            Statement ins = m_db.prepare("INSERT INTO events (id, school_id, title, type, date_start, date_end, "
                                         "description, lieu) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
            for (const Ev& e : events) {
                ins.reset();
                ins.bindAll({QString::number(++eventNumber), schoolId, QString::fromUtf8(e.title), e.type,
                             iso(e.start), iso(e.end),
                             e.description ? QVariant(QString::fromUtf8(e.description)) : QVariant(),
                             e.lieu ? QVariant(QString::fromUtf8(e.lieu)) : QVariant()})
                    .run();
            }
        }

        // Supply lists.
        {
            Statement ins =
                m_db.prepare("INSERT INTO supplies (school_id, class_id, libelle, quantite_recommandee, "
                             "est_obligatoire) VALUES (?1, ?2, ?3, ?4, ?5)");
            // The last class has no list yet.
            for (const ClassInfo& cls : classes.mid(0, classes.size() - 1)) {
                struct Item {
                    const char* libelle;
                    int qty;
                    int mandatory;
                    // Lowest position in kLevels that needs the item. The lab coat starts at 4ème
                    // (2) and the calculator at 3ème (3), so a 6ème list has six items and a
                    // Terminale list all eight.
                    int minLevel;
                };
                const std::array<Item, 8> items = {{{"Cahier de 200 pages", 6, 1, 0},
                                                    {"Cahier de travaux pratiques", 2, 1, 0},
                                                    {"Stylos à bille (bleu, rouge, vert)", 3, 1, 0},
                                                    {"Règle graduée de 30 cm", 1, 1, 0},
                                                    {"Dictionnaire de français", 1, 0, 0},
                                                    {"Géométrie : équerre, compas, rapporteur", 1, 1, 0},
                                                    {"Calculatrice scientifique", 1, 1, 3},
                                                    {"Blouse blanche de laboratoire", 1, 0, 2}}};
                for (const Item& it : items) {
                    if (cls.level < it.minLevel)
                        continue;
                    ins.reset();
                    ins.bindAll({schoolId, cls.id, QString::fromUtf8(it.libelle), it.qty, it.mandatory})
                        .run();
                }
            }
        }

        // A month of whole-day roll calls, canteen marks for the half-boarders
        // over the last week, and a seating plan per class.
        {
            // Slot 0 stands for the whole day. The lesson marks added further down carry a real
            // slot id, so a pupil can have both kinds on one date.
            Statement insAtt =
                m_db.prepare("INSERT INTO attendances (school_id, student_id, class_id, creneau_id, "
                             "date, statut) VALUES (?1, ?2, ?3, 0, ?4, ?5)");
            Statement insCan =
                m_db.prepare("INSERT INTO cantine (id, school_id, student_id, date_repas, menu, a_mange) "
                             "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
            // Meal ids are text numbers too and continue across schools, so the counter must start
            // from the rows already stored.
            qint64 mealNumber = m_db.scalar("SELECT COUNT(*) FROM cantine");
            Statement insSeat =
                m_db.prepare("INSERT INTO seating (class_id, student_id, school_id, row_num, col_num) "
                             "VALUES (?1, ?2, ?3, ?4, ?5)");
            QList<QDate> schoolDays;
            // Covers the 30 days before the reference day, which is itself left out. Only Monday
            // to Friday are kept, giving 20 to 22 days.
            for (QDate d = m_today.addDays(-30); d < m_today; d = d.addDays(1)) {
                if (d.dayOfWeek() <= 5)
                    schoolDays << d;
            }
            for (const ClassInfo& cls : classes) {
                for (int k = 0; k < cls.students.size(); ++k) {
                    const qint64 sid = cls.students[k];
                    for (const QDate& d : schoolDays) {
                        // The bounds are cumulative percentages: 90 present, 5 absent in either
                        // spelling, 3 late and 2 excused. A draw of 94, for instance, gives
                        // "ABSENT".
                        const int r = m_rng.below(100);
                        // Some absences come in capitals, as older server
                        // versions wrote them.
                        const char* statut = r < 90   ? "present"
                                             : r < 93 ? "absent"
                                             : r < 95 ? "ABSENT"
                                             : r < 98 ? "retard"
                                                      : "excuse";
                        insAtt.reset();
                        insAtt.bindAll({schoolId, sid, cls.id, iso(d), statut}).run();
                    }
                    // About one pupil in four eats at the canteen. The test is made once per
                    // pupil, so a half-boarder has a mark for each of the selected days.
                    if (m_rng.below(4) == 0) {
                        // The last week and the reference day itself.
                        QList<QDate> mealDays = schoolDays.mid(qMax(0, int(schoolDays.size()) - 5));
                        mealDays << m_today;
                        for (const QDate& d : std::as_const(mealDays)) {
                            insCan.reset();
                            // The reference day is added even at a weekend, hence the modulo on
                            // the menu: Sunday is index 6 and wraps to the first of the six menus.
                            // One meal in twenty on average is marked as not eaten.
                            insCan
                                .bindAll({QString::number(++mealNumber), schoolId, sid, iso(d),
                                          QString::fromUtf8(kMenus[size_t(d.dayOfWeek() - 1) % kMenus.size()]),
                                          m_rng.below(20) == 0 ? 0 : 1})
                                .run();
                        }
                    }
                    // Seats count from 0 on the 5 x 6 grid: the first 30 students are seated.
                    if (k < 30) {
                        insSeat.reset();
                        // Fills row by row: pupil 7 sits at row 1, column 1, and pupil 29 takes
                        // the last seat at row 4, column 5. Later pupils have no seating row.
                        insSeat.bindAll({cls.id, sid, schoolId, k / 6, k % 6}).run();
                    }
                }
            }
        }

        // The timetable's loose ends the screens must show: sessions without
        // a room, a subject without a code, the four class layouts; and the
        // demo teacher's lesson roll calls over the last two weeks, a few
        // lessons left unmarked.
        m_db.prepare("UPDATE schedules SET salle_id = NULL WHERE school_id = ?1 AND id % 7 = 0")
            .bindAll({schoolId})
            .run();
        m_db.prepare("UPDATE matieres SET code = '' WHERE id = ?1").bindAll({subjectIds.last()}).run();
        {
            static const char* const modes[] = {"libre", "matin", "apres_midi", "aucun"};
            // Classes take the four modes in turn, and with at least seven classes each mode
            // appears. The class without pupils keeps the "libre" it was inserted with.
            for (int c = 0; c < nClasses; ++c)
                m_db.prepare("UPDATE plages SET mode = ?2 WHERE classe_id = ?1")
                    .bindAll({classes[c].id, modes[c % 4]})
                    .run();
        }
        {
            // The EXISTS test leaves out classes without pupils, so no draw is spent on a lesson
            // nobody attends. The explicit order matters as well: the draws are consumed lesson by
            // lesson, and another row order would give other marks for the same seed.
            Statement lessons = m_db.prepare(
                "SELECT class_id, creneau_id FROM schedules WHERE school_id = ?1 AND enseignant_id = ?2 AND "
                "day_of_week = ?3 AND EXISTS (SELECT 1 FROM students WHERE students.class_id = schedules.class_id) "
                "ORDER BY class_id, creneau_id");
            Statement insMark =
                m_db.prepare("INSERT INTO attendances (school_id, student_id, class_id, creneau_id, date, statut) "
                             "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
            // Unlike the whole-day roll calls, this includes Saturdays, which have lessons.
            for (QDate d = m_today.addDays(-14); d < m_today; d = d.addDays(1)) {
                // Skipping Sunday also keeps the kDays index below within its six entries.
                if (d.dayOfWeek() > 6)
                    continue;
                lessons.reset();
                lessons.bindAll({schoolId, teacherIds[0], kDays[size_t(d.dayOfWeek() - 1)]});
                // The inserts inside the loop use a separate statement and write only to
                // attendances, which this query does not read.
                while (lessons.next()) {
                    if (m_rng.below(5) == 0)
                        continue; // a lesson nobody marked
                    const qint64 classId = lessons.integer(0);
                    // Finds the pupils of the lesson's class in the working list; ids are unique,
                    // so one entry matches.
                    for (const ClassInfo& cls : classes) {
                        if (cls.id != classId)
                            continue;
                        for (const qint64 sid : cls.students) {
                            // Cumulative again: 88 percent present, 7 absent, 3 late and 2
                            // excused.
                            const int r = m_rng.below(100);
                            insMark.reset();
                            insMark
                                .bindAll({schoolId, sid, classId, lessons.integer(1), iso(d),
                                          r < 88 ? "present" : r < 95 ? "absent" : r < 98 ? "retard" : "excuse"})
                                .run();
                        }
                    }
                }
            }
        }
    }

    // Held by reference, so the database must outlive the generator.
    Database& m_db;
    DemoOptions m_opt;
    // Stored unchanged for each account, so all demo accounts share one password.
    QString m_hash;
    // Not reseeded between schools: the second continues where the first stopped, and a change to
    // the first school's draws alters the second too.
    Rng m_rng;
    QDate m_today;
    int m_year = 0;
};

} // namespace

// The caller supplies the password already hashed, since it is stored as given. The core data must
// come first because the later steps build on it, and the commit is reached only after all of them
// have returned.
void generateDemoData(Database& db, const DemoOptions& options, const QString& passwordHash) {
    Transaction tx(db);
    Generator(db, options, passwordHash).run();
    generateDashboardDemo(db, options);
    generateCashierDemoData(db, options);
    addPupilsWithoutRelations(db);
    tx.commit();
}

// Returns role, login and school id for each flagged user, grouped by school and in creation
// order. The list is empty when there are no demo users.
QList<DemoAccount> demoAccounts(Database& db) {
    QList<DemoAccount> out;
    Statement st =
        db.prepare("SELECT role, login, school_id FROM users WHERE is_demo = 1 ORDER BY school_id, id");
    while (st.next())
        out.append({st.text(0), st.text(1), st.integer(2)});
    return out;
}

} // namespace devserver
