#pragma once

#include "ui/kit/StudentListModel.h"
#include "ui/screens/common/RecordWrite.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace brevaro::store {
class DbService;
}

namespace brevaro::screens::schoollife {

// ---- staff ------------------------------------------------------------------

struct Employee {
    QString id;
    QString firstName;
    QString lastName;
    QString role;
    QString kind; // "personnel" when the server gave none
    QString name() const { return lastName + QLatin1Char(' ') + firstName; }
    // "Nom Prénom (rôle)", without parentheses when there is no role.
    QString nameWithRole() const;
};

// Today's arrival and departure of one employee ("" when none).
struct ClockDay {
    QString arrival;
    QString departure;
};

struct ClockEvent {
    QString employeeId;
    QString employeeKind;
    QString date; // today, UTC
    QString time; // local HH:MM
    QString type; // IN or OUT
};

struct Leave {
    QString type;
    QString dateDebut;
    QString dateFin;
    QString motif; // as typed
};

struct LeaveRow {
    QString type;
    QString dateDebut;
    QString dateFin;
    QString statut;
    bool delivered = false;
    bool operator==(const LeaveRow&) const = default;
};

struct Substitution {
    QString absentId;
    QString substituteId;
    QString date;
    QString motif; // as typed
};

struct SubstitutionRow {
    QString absentName;
    QString substituteName;
    QString date;
    QString motif;
    bool delivered = false;
    bool operator==(const SubstitutionRow&) const = default;
};

QList<Employee> clockInEmployees(const store::DbService& db);
QList<Employee> substitutionEmployees(const store::DbService& db);
// Rows read in the order they were written: the latest of a type wins.
QHash<QString, ClockDay> clockDays(const store::DbService& db, const QString& today);
QList<LeaveRow> recentLeaves(const store::DbService& db);
QList<SubstitutionRow> recentSubstitutions(const store::DbService& db);

common::Record clockEventRecord(const ClockEvent& event);
common::Record leaveRecord(const QString& id, const Leave& leave);
common::Record substitutionRecord(const QString& id, const Substitution& substitution);

// ---- school life --------------------------------------------------------------

// {id, first_name, last_name} of every student, by last name, as the kit's
// picker takes its rows.
QList<kit::StudentChoice> pickableStudents(const store::DbService& db);

struct Absence {
    QString attendanceId;
    QString studentId;
    QString date;
    QString firstName;
    QString lastName;
    QString className;
    QString studentName() const { return lastName + QLatin1Char(' ') + firstName; }
    // "Diallo Awa (6ème A) — Absent le 12/03/2025".
    QString label() const;
};
QList<Absence> openAbsences(const store::DbService& db);

// The lines of the recent lists: the student's name, formed in the
// statement, and the row's own columns. Newest first.
struct ReportRow {
    QString id;
    QString studentName;
    QString date;
    QString type;
    bool delivered = false;
    bool operator==(const ReportRow&) const = default;
};
struct DepartureRow {
    QString id;
    QString studentName;
    QString collectorName;
    QString relation;
    QString time;
    QString motif;
    bool delivered = false;
    bool operator==(const DepartureRow&) const = default;
};
struct ReadmissionRow {
    QString id;
    QString studentName;
    QString date;
    QString motif;
    QString decision;
    bool delivered = false;
    bool operator==(const ReadmissionRow&) const = default;
};
struct VisitRow {
    QString id;
    QString studentName;
    QString arrival;
    double temperature = 0; // 0 when none was taken
    QString symptoms;
    QString decision;
    bool delivered = false;
    bool operator==(const VisitRow&) const = default;
};
struct BoardingRow {
    QString id;
    QString studentName;
    QString room;
    QString night;
    QString status;
    bool delivered = false;
    bool operator==(const BoardingRow&) const = default;
};

QList<ReportRow> recentReports(const store::DbService& db);
// Only today's departures (UTC).
QList<DepartureRow> recentDepartures(const store::DbService& db);
QList<ReadmissionRow> recentReadmissions(const store::DbService& db);
QList<VisitRow> recentVisits(const store::DbService& db);
QList<BoardingRow> recentBoarding(const store::DbService& db);

struct Report {
    QString studentId;
    QString type;
    QString description;
    QString date;
};
struct Justification {
    Absence absence;
    QString typeLabel;
    QString details;
    // "[label] details", the space kept when there are no details.
    QString motif() const;
};
struct Departure {
    QString studentId;
    QString collectorName;
    QString relation;
    QString motif;
    QString time;
};
struct Readmission {
    QString studentId;
    QString date;
    QString motif;
    QString decision;
};
struct InfirmaryVisit {
    QString studentId;
    QString arrival;
    QString symptoms;
    QString care;
    QString decision;
    std::optional<double> temperature;
    bool parentCalled = false;
};
struct BoardingCheck {
    QString studentId;
    QString room;
    QString night;
    QString status;
};

inline const QString kDefaultDepartureMotif = QStringLiteral("Rendez-vous / Urgence familiale");
inline const QString kDefaultSubstitutionMotif = QStringLiteral("Remplacement ponctuel");

common::Record reportRecord(const QString& id, const Report& report);
common::Record justificationRecord(const QString& id, const Justification& justification);
common::Record departureRecord(const QString& id, const Departure& departure);
common::Record readmissionRecord(const QString& id, const Readmission& readmission);
common::Record infirmaryRecord(const QString& id, const InfirmaryVisit& visit);
common::Record boardingRecord(const QString& id, const BoardingCheck& check);

} // namespace brevaro::screens::schoollife
