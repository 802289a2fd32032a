#pragma once

#include "ui/screens/school/AttendanceStore.h"
#include "ui/store/Sql.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace brevaro::store {
class DbService;
}
namespace brevaro::sync {
class SyncEngine;
}

namespace brevaro::screens::timetable {

// A code and its French label: days, slot kinds, room kinds, class layouts.
struct Choice {
    QString code;
    QString label;
};
const QList<Choice>& days(); // lundi … samedi; a timetable has no Sunday
const QList<Choice>& slotKinds();
const QList<Choice>& roomKinds();
const QList<Choice>& layoutModes();
// The label of a code, or the code itself when the list does not know it.
QString labelOf(const QList<Choice>& choices, const QString& code);

// What a form refuses before anything is written; its text is shown as is.
class Refusal : public std::runtime_error {
public:
    explicit Refusal(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

using school::SchoolClass;

// A lesson of the week ("séance").
struct Session {
    QString id;
    QString classId;
    QString subjectId;
    QString teacherId;
    QString slotId;
    QString roomId; // empty: no room
    QString yearId;
    QString teacherName;
    QString subjectName;
    QString roomName;
    QString day; // as stored: the pull may bring "Lundi"
    QString startTime;
    QString endTime;
};

struct TimeSlot {
    QString id;
    QString label;
    QString start;
    QString end;
    QString kind;
};

struct Room {
    QString id;
    QString name;
    QString kind;
    bool active = true;
};

// A subject ("nom (code)" or "nom") or a teacher ("nom prenom"), as the forms offer them.
struct Named {
    QString id;
    QString label;
};

struct Layout {
    QString classId;
    QString className;
    QString mode;
};

struct HubFigures {
    qint64 sessions = 0;
    qint64 timeSlots = 0;
    qint64 rooms = 0;
    qint64 pendingChanges = 0; // PENDING outbox rows of the timetable
    QString lastPullAt;        // empty before the first pull
};

// What a session form holds. An empty room is no room.
struct SessionChoice {
    QString classId;
    QString day;
    QString slotId;
    QString subjectId;
    QString teacherId;
    QString roomId;
};

// The timetable's reads and writes of offline.db. Every write goes with its
// outbox change in one transaction; a database failure throws (nothing
// written), a refused entry throws Refusal (nothing written).
class TimetableStore {
public:
    explicit TimetableStore(const store::DbService& db)
        : m_db(db) {}

    HubFigures hubFigures() const;
    QList<SchoolClass> classes() const;
    // The class's sessions by start time.
    QList<Session> sessions(const QString& classId) const;
    std::optional<Session> session(const QString& id) const;
    QList<TimeSlot> timeSlots() const; // by ordre, then start
    QList<Room> rooms() const;         // all, by name
    QList<Room> activeRooms() const;
    QList<Named> subjects() const;
    QList<Named> teachers() const;
    QString schoolYear() const; // empty before the pull brought one
    // The stored layouts by class name, or every class `libre` when none is stored.
    QList<Layout> layouts() const;

    // The amber warnings of a session placed on that day and slot: another
    // session of the same class, teacher or room whose times cross the
    // slot's (times, not slot ids; touching times do not cross). The session
    // being edited is not compared with itself.
    QStringList overlaps(const SessionChoice& choice, const QString& excludedSessionId = {}) const;

    QString createSession(sync::SyncEngine& engine, const SessionChoice& choice) const;
    // The stored session with the form's choices; a teacher, room or slot no
    // longer offered keeps the stored name or times.
    void updateSession(sync::SyncEngine& engine, const Session& stored, const SessionChoice& choice) const;
    void deleteSession(sync::SyncEngine& engine, const QString& id) const;
    QString createSlot(sync::SyncEngine& engine, const QString& label, const QString& start, const QString& end,
                       const QString& kind) const;
    void deleteSlot(sync::SyncEngine& engine, const QString& id) const;
    QString createRoom(sync::SyncEngine& engine, const QString& name, const QString& kind) const;
    // Switches the room and sends the state it switched to.
    void toggleRoom(sync::SyncEngine& engine, const Room& room) const;
    void saveLayouts(sync::SyncEngine& engine, const QList<Layout>& layouts) const;

private:
    std::optional<TimeSlot> timeSlot(const QString& id) const;

    const store::DbService& m_db;
};

} // namespace brevaro::screens::timetable
