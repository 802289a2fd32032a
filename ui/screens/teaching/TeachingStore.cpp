#include "ui/screens/teaching/TeachingStore.h"

#include "ui/kit/Fields.h"
#include "ui/runtime/Ids.h"
#include "ui/runtime/JsonText.h"
#include "ui/screens/common/RecordWrite.h"
#include "ui/screens/common/ScreenParts.h"
#include "ui/store/DbService.h"

#include <QRegularExpression>

namespace brevaro::screens::teaching {

const QList<GradeSubject>& gradeSubjects() {
    static const QList<GradeSubject> subjects{
        {QStringLiteral("MATHEMATIQUES"), QStringLiteral("Mathématiques")},
        {QStringLiteral("PHYSIQUE"), QStringLiteral("Physique-Chimie")},
        {QStringLiteral("FRANCAIS"), QStringLiteral("Français")},
        {QStringLiteral("ANGLAIS"), QStringLiteral("Anglais")},
        {QStringLiteral("HISTOIRE_GEO"), QStringLiteral("Histoire-Géo")},
    };
    return subjects;
}

const QStringList& logbookSubjects() {
    static const QStringList subjects{
        QStringLiteral("Mathématiques"),
        QStringLiteral("Français / Littérature"),
        QStringLiteral("Anglais (LV1)"),
        QStringLiteral("Histoire-Géographie"),
        QStringLiteral("Physique-Chimie"),
        QStringLiteral("Sciences de la Vie et de la Terre (SVT)"),
        QStringLiteral("Philosophie"),
        QStringLiteral("Informatique & TIC"),
        QStringLiteral("Éducation Physique et Sportive (EPS)"),
        QStringLiteral("Arts Plastiques / Musique"),
    };
    return subjects;
}

const QList<Choice>& examTypes() {
    static const QList<Choice> types{
        {QStringLiteral("examen_blanc_1"), QStringLiteral("Examen Blanc N°1")},
        {QStringLiteral("examen_blanc_2"), QStringLiteral("Examen Blanc N°2")},
        {QStringLiteral("bepc"), QStringLiteral("BEPC Officiel")},
        {QStringLiteral("bac"), QStringLiteral("BAC Officiel")},
    };
    return types;
}

const QList<Choice>& mentions() {
    static const QList<Choice> list{
        {QStringLiteral("admis"), QStringLiteral("Admis")},
        {QStringLiteral("ajourne"), QStringLiteral("Ajourné")},
        {QStringLiteral("refuse"), QStringLiteral("Refusé")},
        {QStringLiteral("tres_bien"), QStringLiteral("Très Bien")},
        {QStringLiteral("bien"), QStringLiteral("Bien")},
        {QStringLiteral("assez_bien"), QStringLiteral("Assez Bien")},
        {QStringLiteral("passable"), QStringLiteral("Passable")},
    };
    return list;
}

QString labelOf(const QList<Choice>& choices, const QString& code) {
    for (const Choice& c : choices) {
        if (c.code == code)
            return c.label;
    }
    return code;
}

QString mentionFor(std::optional<double> score) {
    if (!score)
        return QStringLiteral("admis");
    if (*score >= 16)
        return QStringLiteral("tres_bien");
    if (*score >= 14)
        return QStringLiteral("bien");
    if (*score >= 12)
        return QStringLiteral("assez_bien");
    if (*score >= 10)
        return QStringLiteral("passable");
    return QStringLiteral("ajourne");
}

QJsonObject examPayload(const ExamResult& result) {
    return QJsonObject{{QStringLiteral("student_id"), result.studentId},
                       {QStringLiteral("type_examen"), result.examType},
                       {QStringLiteral("score"), result.score},
                       {QStringLiteral("mention"), result.mention},
                       {QStringLiteral("date"), result.date}};
}

QString documentYear(const QString& schoolYear) {
    return schoolYear.trimmed().isEmpty() ? QStringLiteral("2025-2026") : schoolYear;
}

QString studentNumber(const QString& studentId, int length) {
    return QStringLiteral("MAT-") + studentId.left(length).toUpper();
}

const QList<TermInfo>& terms() {
    static const QList<TermInfo> list{
        {Term::First, QStringLiteral("T1"), QStringLiteral("1er Trimestre"), QStringLiteral("1ER")},
        {Term::Second, QStringLiteral("T2"), QStringLiteral("2ème Trimestre"), QStringLiteral("2ÈME")},
        {Term::Third, QStringLiteral("T3"), QStringLiteral("3ème Trimestre"), QStringLiteral("3ÈME")},
    };
    return list;
}

std::optional<double> ReportLine::points() const {
    if (!mark)
        return std::nullopt;
    return *mark * coefficient;
}

QString ReportLine::remark() const {
    if (!mark)
        return QStringLiteral("Non évalué");
    if (*mark >= 16)
        return QStringLiteral("Excellent travail");
    if (*mark >= 12)
        return QStringLiteral("Bon ensemble");
    if (*mark >= 10)
        return QStringLiteral("Passable");
    return QStringLiteral("Doit redoubler d'efforts");
}

namespace {

struct ReportSubject {
    QString name;
    int coefficient;
    QString gridCode; // the grade grid's code for it, if any
};

const QList<ReportSubject>& reportSubjects() {
    static const QList<ReportSubject> list{
        {QStringLiteral("Mathématiques"), 4, QStringLiteral("MATHEMATIQUES")},
        {QStringLiteral("Français / Expression"), 4, QStringLiteral("FRANCAIS")},
        {QStringLiteral("Anglais"), 2, QStringLiteral("ANGLAIS")},
        {QStringLiteral("Histoire-Géographie"), 2, QStringLiteral("HISTOIRE_GEO")},
        {QStringLiteral("Physique-Chimie"), 3, QStringLiteral("PHYSIQUE")},
        {QStringLiteral("SVT"), 2, {}},
        {QStringLiteral("Philosophie"), 3, {}},
        {QStringLiteral("EPS"), 1, {}},
    };
    return list;
}

// The first year of "2025-2026"; nothing for a label without two years.
std::optional<int> firstYearOf(const QString& label) {
    static const QRegularExpression years(QStringLiteral("(\\d{4})\\D+(\\d{4})"));
    const QRegularExpressionMatch m = years.match(label);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt();
}

std::pair<QDate, QDate> termDays(Term term, int firstYear) {
    switch (term) {
    case Term::First:
        return {QDate(firstYear, 9, 1), QDate(firstYear, 12, 31)};
    case Term::Second:
        return {QDate(firstYear + 1, 1, 1), QDate(firstYear + 1, 3, 31)};
    case Term::Third:
        break;
    }
    return {QDate(firstYear + 1, 4, 1), QDate(firstYear + 1, 8, 31)};
}

bool isOfSubject(const StoredGrade& grade, const ReportSubject& subject) {
    if (!subject.gridCode.isEmpty() && grade.subject == subject.gridCode)
        return true;
    return grade.subject.compare(subject.name, Qt::CaseInsensitive) == 0;
}

} // namespace

ReportCard computeReport(const QList<StoredGrade>& grades, Term term, const QString& yearLabel, const QDate& today) {
    const int firstYear = firstYearOf(yearLabel).value_or(today.month() >= 9 ? today.year() : today.year() - 1);
    const auto [first, last] = termDays(term, firstYear);
    ReportCard card;
    for (const ReportSubject& subject : reportSubjects()) {
        double sum = 0;
        int count = 0;
        for (const StoredGrade& g : grades) {
            const QDate day = QDate::fromString(g.date, Qt::ISODate);
            if (g.maxScore <= 0 || !day.isValid() || day < first || day > last || !isOfSubject(g, subject))
                continue;
            sum += g.score / g.maxScore * 20.0;
            ++count;
        }
        ReportLine line{subject.name, subject.coefficient, std::nullopt};
        if (count > 0) {
            line.mark = sum / count;
            card.totalCoefficients += subject.coefficient;
            card.totalPoints += *line.points();
        }
        card.lines.append(line);
    }
    if (card.totalCoefficients > 0)
        card.average = card.totalPoints / card.totalCoefficients;
    return card;
}

QString seatKey(int row, int column) {
    return QStringLiteral("%1-%2").arg(row).arg(column);
}

bool isWithinScale(double score) {
    return score >= 0 && score <= kMaxScore;
}

std::optional<double> readScore(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+([.,][0-9]+)?$"));
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QString(trimmed).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

QString twoDecimals(double value) {
    return QString::number(value, 'f', 2);
}

QJsonObject gradePayload(const Grade& grade) {
    return QJsonObject{{QStringLiteral("subject"), grade.subject},
                       {QStringLiteral("score"), grade.score},
                       {QStringLiteral("max_score"), kMaxScore},
                       {QStringLiteral("date"), grade.date}};
}

namespace {

QJsonValue orNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QString text(const QJsonObject& row, const char* key) {
    return runtime::idText(row.value(QLatin1String(key))).value_or(QString());
}

bool flag(const QJsonObject& row, const char* key) {
    return row.value(QLatin1String(key)).toInt() != 0;
}

} // namespace

QJsonObject lessonPayload(const Lesson& lesson) {
    const bool withHomework = !lesson.homework.isEmpty();
    return QJsonObject{{QStringLiteral("class_id"), lesson.classId},
                       {QStringLiteral("matiere"), lesson.subject},
                       {QStringLiteral("date_cours"), lesson.lessonDate},
                       {QStringLiteral("titre_lecon"), lesson.title},
                       {QStringLiteral("contenu_seance"), lesson.content},
                       {QStringLiteral("devoir_a_faire"), orNull(lesson.homework)},
                       {QStringLiteral("date_limite_devoir"),
                        withHomework ? QJsonValue(lesson.dueDate) : QJsonValue(QJsonValue::Null)}};
}

QJsonObject councilPayload(const Council& council) {
    return QJsonObject{{QStringLiteral("class_id"), council.classId},
                       {QStringLiteral("date_conseil"), council.date},
                       {QStringLiteral("heure_debut"), council.startTime},
                       {QStringLiteral("lieu"), council.place},
                       {QStringLiteral("ordre_du_jour"), council.agenda},
                       {QStringLiteral("decision_generale"), orNull(council.decisions)},
                       {QStringLiteral("statut"), QStringLiteral("tenu")}};
}

QList<SchoolClass> TeachingStore::classes() const {
    return school::AttendanceStore(m_db).classes();
}

QList<Student> TeachingStore::students(const QString& classId) const {
    return school::AttendanceStore(m_db).students(classId);
}

QList<DocumentClass> TeachingStore::documentClasses() const {
    QList<DocumentClass> classes;
    for (const QJsonObject& row : m_db.select(sql::documentClasses.text()))
        classes.append({text(row, "id"), text(row, "name"), text(row, "school_year")});
    return classes;
}

QList<Student> TeachingStore::documentStudents(const QString& classId) const {
    QList<Student> students;
    for (const QJsonObject& row : m_db.select(sql::documentStudents.text(), QJsonArray{classId}))
        students.append({text(row, "id"), text(row, "first_name"), text(row, "last_name"), classId});
    return students;
}

namespace {
std::optional<double> optionalNumber(const QJsonValue& value) {
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}
} // namespace

QList<SheetStudent> TeachingStore::sheetStudents(const QString& classId) const {
    QList<SheetStudent> students;
    for (const QJsonObject& row : m_db.select(sql::sheetStudents.text(), QJsonArray{classId})) {
        students.append({int(students.size()) + 1, text(row, "id"), text(row, "first_name"), text(row, "last_name"),
                         optionalNumber(row.value(QStringLiteral("avg_grade"))),
                         qint64(row.value(QStringLiteral("absence_count")).toDouble())});
    }
    return students;
}

ClassFigures TeachingStore::classFigures(const QString& classId) const {
    const QList<QJsonObject> rows = m_db.select(sql::classFigures.text(), QJsonArray{classId});
    if (rows.isEmpty())
        return {};
    const QJsonObject& row = rows.first();
    return {optionalNumber(row.value(QStringLiteral("average"))), qint64(row.value(QStringLiteral("absences")).toDouble()),
            qint64(row.value(QStringLiteral("frais_inscription")).toDouble()),
            qint64(row.value(QStringLiteral("scolarite_annuelle")).toDouble())};
}

QList<StoredGrade> TeachingStore::gradesOfStudent(const QString& studentId) const {
    QList<StoredGrade> grades;
    for (const QJsonObject& row : m_db.select(sql::gradesOfStudent.text(), QJsonArray{studentId})) {
        grades.append({text(row, "subject"), row.value(QStringLiteral("score")).toDouble(),
                       row.value(QStringLiteral("max_score")).toDouble(), text(row, "date")});
    }
    return grades;
}

QHash<QString, double> TeachingStore::gradesOf(const QString& subject, const QString& date) const {
    QHash<QString, double> scores;
    for (const QJsonObject& row : m_db.select(sql::gradesOfDay.text(), QJsonArray{subject, date}))
        scores.insert(text(row, "student_id"), row.value(QStringLiteral("score")).toDouble());
    return scores;
}

QString TeachingStore::recordGrade(sync::SyncEngine& engine, const Grade& grade) const {
    const QList<QJsonObject> existing =
        m_db.select(sql::gradeRowId.text(), QJsonArray{grade.studentId, grade.subject, grade.date});
    QString id = existing.isEmpty() ? QString() : text(existing.first(), "id");
    if (id.isEmpty())
        id = runtime::uuidV4();
    common::writeRecord(
        engine, {.row = {sql::gradeUpsert, QJsonArray{id, grade.studentId, grade.subject, grade.score, grade.date}},
                 .alongside = {},
                 .change = {QStringLiteral("grade"), QStringLiteral("UPDATE_GRADE"), grade.studentId,
                            gradePayload(grade)}});
    return id;
}

QString TeachingStore::recordLesson(sync::SyncEngine& engine, const Lesson& lesson) const {
    const QString id = runtime::uuidV4();
    const bool withHomework = !lesson.homework.isEmpty();
    const QJsonValue homework = orNull(lesson.homework);
    const QJsonValue dueDate = withHomework ? QJsonValue(lesson.dueDate) : QJsonValue(QJsonValue::Null);
    common::writeRecord(engine, {.row = {sql::lessonInsert,
                                         QJsonArray{id, lesson.classId, lesson.subject, lesson.lessonDate,
                                                    lesson.title, lesson.content, homework, dueDate}},
                                 .alongside = {},
                                 .change = {QStringLiteral("cahier_texte"), QStringLiteral("CREATE_CAHIER_TEXTE"), id,
                                            lessonPayload(lesson)}});
    return id;
}

QList<RecentLesson> TeachingStore::recentLessons() const {
    QList<RecentLesson> lessons;
    for (const QJsonObject& row : m_db.select(sql::recentLessons.text())) {
        lessons.append({text(row, "class_name"), text(row, "date_cours"), text(row, "matiere"),
                        text(row, "titre_lecon"), text(row, "contenu_seance"), text(row, "devoir_a_faire"),
                        text(row, "date_limite_devoir"), flag(row, "is_synced")});
    }
    return lessons;
}

void TeachingStore::recordExamSession(shell::AppContext& context, const QList<ExamResult>& results) {
    QList<common::Record> records;
    for (const ExamResult& r : results) {
        const QString id = runtime::uuidV4();
        records.append({.row = {sql::examInsert, QJsonArray{id, r.studentId, r.examType, r.score, r.mention, r.date}},
                        .alongside = {},
                        .change = {QStringLiteral("exam_result"), QStringLiteral("CREATE_EXAM_RESULT"), id,
                                   examPayload(r)}});
    }
    common::writeRecords(common::syncEngine(context), records);
}

QList<RecentExamResult> TeachingStore::recentExamResults() const {
    QList<RecentExamResult> results;
    for (const QJsonObject& row : m_db.select(sql::recentExamResults.text())) {
        results.append({text(row, "student_name"), text(row, "type_examen"), row.value(QStringLiteral("score")).toDouble(),
                        text(row, "mention"), flag(row, "is_synced")});
    }
    return results;
}

QList<Seat> TeachingStore::seatingPlan(const QString& classId) const {
    QList<Seat> seats;
    for (const QJsonObject& row : m_db.select(sql::seatingPlan.text(), QJsonArray{classId})) {
        seats.append({text(row, "student_id"), row.value(QStringLiteral("row_num")).toInt(),
                      row.value(QStringLiteral("col_num")).toInt()});
    }
    return seats;
}

void TeachingStore::recordSeating(sync::SyncEngine& engine, const QString& classId,
                                  const QHash<QString, QString>& plan) const {
    QList<store::Statement> inserts;
    QJsonObject seating;
    for (int row = 0; row < kSeatRows; ++row) {
        for (int column = 0; column < kSeatColumns; ++column) {
            const QString key = seatKey(row, column);
            const QString student = plan.value(key);
            seating.insert(key, student);
            if (!student.isEmpty())
                inserts.append({sql::seatInsert, QJsonArray{classId, student, row, column}});
        }
    }
    common::writeRecord(engine, {.row = {sql::seatingClear, QJsonArray{classId}},
                                 .alongside = inserts,
                                 .change = {QStringLiteral("class_seating"), QStringLiteral("SAVE_CLASS_SEATING"),
                                            classId,
                                            QJsonObject{{QStringLiteral("class_id"), classId},
                                                        {QStringLiteral("seating"), seating}}}});
}

QString TeachingStore::recordCouncil(sync::SyncEngine& engine, const Council& council) const {
    const QString id = runtime::uuidV4();
    common::writeRecord(engine, {.row = {sql::councilInsert,
                                         QJsonArray{id, council.classId, council.date, council.place, council.agenda,
                                                    orNull(council.decisions)}},
                                 .alongside = {},
                                 .change = {QStringLiteral("conseil_classe"), QStringLiteral("CREATE_CONSEIL_CLASSE"),
                                            id, councilPayload(council)}});
    return id;
}

QList<RecentCouncil> TeachingStore::recentCouncils() const {
    QList<RecentCouncil> councils;
    for (const QJsonObject& row : m_db.select(sql::recentCouncils.text())) {
        councils.append({text(row, "class_name"), text(row, "date_conseil"), text(row, "lieu"),
                         text(row, "statut"), flag(row, "is_synced")});
    }
    return councils;
}

} // namespace brevaro::screens::teaching
