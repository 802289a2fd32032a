#pragma once

#include "ui/kit/Style.h"

#include <QList>
#include <QString>
#include <optional>

namespace brevaro::store {
class DbService;
}
namespace brevaro::sync {
class SyncEngine;
}

namespace brevaro::screens::organisation {

// A choice of a drop-down list with the badge it is shown with.
struct Kind {
    QString code;
    QString label;      // in the form's list
    QString badgeLabel; // on the card
    kit::Tone tone;
};

// The event types in the form's order; an unknown stored type reads as the last, `autre`.
const QList<Kind>& eventTypes();
const Kind& eventType(const QString& code);
// The announcement types; an unknown stored type reads as the first, `information`.
const QList<Kind>& announcementTypes();
const Kind& announcementType(const QString& code);
// The audiences (code, label), `tous` first.
const QList<QPair<QString, QString>>& audiences();

struct SchoolEvent {
    QString id;
    QString title;
    QString type;
    QString dateStart; // YYYY-MM-DD
    QString dateEnd;
    QString description;
    QString lieu;
    bool synced = false;
};
struct NewEvent {
    QString title; // trimmed, not blank
    QString type;
    QString dateStart;
    QString dateEnd;
    std::optional<QString> lieu; // trimmed, none when blank
    std::optional<QString> description;
};

struct Announcement {
    QString id;
    QString titre;
    QString contenu;
    QString type;
    QString audience;
    QString datePublication;
    bool synced = false;
};
struct NewAnnouncement {
    QString titre;
    QString contenu;
    QString type;
    QString audience;
    QString datePublication;
};

struct Employee {
    QString id;
    QString firstName;
    QString lastName;
    QString role; // the function as the server sends it; may be empty
    QString fullName() const { return lastName + QLatin1Char(' ') + firstName; }
};

struct GrantedDelegation {
    QString id;
    QString employeeName; // "last_name first_name"
    QString typeDelegation;
    QString dateDebut;
    QString dateFin;
    bool synced = false;
};
struct NewDelegation {
    QString employeeId;
    QString typeDelegation;
    QString dateDebut;
    QString dateFin;
    QString motif;
};

// Reads throw host::HostError; creations write the row and its change in one
// transaction and return the new row's id, or throw with nothing written.
QList<SchoolEvent> readEvents(const store::DbService& db);
QString createEvent(sync::SyncEngine& engine, const NewEvent& event);

QList<Announcement> readAnnouncements(const store::DbService& db);
QString createAnnouncement(sync::SyncEngine& engine, const NewAnnouncement& announcement);

QList<Employee> readEmployees(const store::DbService& db);

QList<GrantedDelegation> readDelegations(const store::DbService& db);
QString createDelegation(sync::SyncEngine& engine, const NewDelegation& delegation);

} // namespace brevaro::screens::organisation
