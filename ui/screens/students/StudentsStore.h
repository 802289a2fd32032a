#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace brevaro::store {
class DbService;
}
namespace brevaro::sync {
class SyncEngine;
}

namespace brevaro::screens::students {

// A pupil of the local store as the records screen lists it.
struct StudentRecord {
    QString id;
    QString firstName;
    QString lastName;
    QString className; // empty when the pupil has no known class

    // "last_name first_name".
    QString name() const;
};

// 8 to 15 digits, written with blanks, dots or hyphens and one leading + if
// wished: "+225 07.08-09 10 11".
bool isEmergencyPhone(const QString& text);

// The student records as the records screen reads and writes them. Every
// call throws host::HostError when the database fails.
class StudentsStore {
public:
    explicit StudentsStore(const store::DbService& db)
        : m_db(db) {}

    // Every pupil by last name, with the name of their class.
    QList<StudentRecord> students() const;
    // The newest emergency number queued on this machine for this pupil, sent
    // or not: the local store keeps no parent phone of its own.
    std::optional<QString> draftedPhone(const QString& studentId) const;

    // Queues the pupil's new emergency number; nothing is kept locally but the change.
    void draftPhone(sync::SyncEngine& engine, const QString& studentId, const QString& phone) const;
    // Takes a cash payment under the next number of the receipt book, as the
    // cash desk does (payment row, balance, advanced number and change in one
    // transaction), sent as a records-screen receipt. The number issued, or
    // nullopt (nothing written) without a usable book.
    std::optional<qint64> takeOfflinePayment(sync::SyncEngine& engine, const QString& studentId,
                                             qint64 amount) const;

private:
    const store::DbService& m_db;
};

} // namespace brevaro::screens::students
