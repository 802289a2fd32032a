// Timetable changes: sessions, time slots, rooms and class layouts.
//
// A record created on a terminal keeps the terminal's id as its public id:
// the pull sends it back under that id, so the terminal updates its own row
// instead of adding a copy beside it. A change may name a record by either id.
// Changes that arrive after another terminal's are never refused for it:
// editing or deleting a deleted session changes nothing, a deleted slot stays
// known (soft delete) for the sessions and marks that name it.

#include "devserver/ServerCore.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

namespace devserver {

namespace {

// Applies timetable changes to the sessions, slots, rooms and class layouts of the caller's
// school. applyTimetable branches on the entity type, turns the ids of the change into row ids,
// checks the fields, writes, and returns an empty text, or a refusal text in place of the write.
// resolveTimetableRecord does the lookup for the records that can carry a terminal's id. Creating
// a record that is already known succeeds without writing, so a repeated push adds no second row.
// An entity type that matches none of the first three branches is handled as a class layout, so
// callers must filter types beforehand.
const QSet<QString> kDays = {"lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"};
const QSet<QString> kSlotKinds = {"cours", "pause", "etude"};
const QSet<QString> kRoomKinds = {"classe", "laboratoire", "amphitheatre"};
const QSet<QString> kLayoutModes = {"libre", "matin", "apres_midi", "aucun"};

// Accepts "00:00" to "23:59", with two digits on both sides. That fixed width lets applyTimetable
// compare two times as plain texts.
bool isTime(const QJsonValue& value) {
    static const QRegularExpression time(QStringLiteral("^([01]\\d|2[0-3]):[0-5]\\d$"));
    return value.isString() && time.match(value.toString()).hasMatch();
}

// A record's id as a change carries it: a number, or a text (a server id, or
// a terminal's own id).
QString idText(const QJsonValue& value) {
    // The number 42 becomes "42", and a terminal's own id comes back trimmed. Anything else ends
    // as an empty text, which resolveTimetableRecord answers with no value.
    if (const std::optional<qint64> n = idFromJson(value))
        return QString::number(*n);
    return value.isString() ? value.toString().trimmed() : QString();
}

// A value that isn't a text counts as blank, so a number sent as a name gets the same refusal as a
// missing one.
bool isBlank(const QJsonValue& value) {
    return !value.isString() || value.toString().trimmed().isEmpty();
}

} // namespace

// Tries the id as a server id first, then as a public id, within the given school in both cases.
// Neither query looks at the deleted flag, which is how a deleted slot stays usable.
std::optional<qint64> ServerCore::resolveTimetableRecord(TimetableRecord kind, qint64 schoolId,
                                                         const QString& id) {
    if (id.isEmpty())
        return std::nullopt;
    // Statements per kind, fixed here: the table is never taken from input.
    struct Lookups {
        const char* byId;
        const char* byPublicId;
    };
    // Indexed by the enum's integer value, without a range check: the rows must stay in the order
    // of TimetableRecord, and a new kind needs its own row here.
    static const Lookups lookups[] = {
        {"SELECT id FROM schedules WHERE id = ?1 AND school_id = ?2",
         "SELECT id FROM schedules WHERE public_id = ?1 AND school_id = ?2"},
        {"SELECT id FROM creneaux WHERE id = ?1 AND school_id = ?2",
         "SELECT id FROM creneaux WHERE public_id = ?1 AND school_id = ?2"},
        {"SELECT id FROM salles WHERE id = ?1 AND school_id = ?2",
         "SELECT id FROM salles WHERE public_id = ?1 AND school_id = ?2"},
    };
    const Lookups& l = lookups[int(kind)];
    if (const std::optional<qint64> n = idFromText(id)) {
        // The query selects the id itself, so a positive result means found. A numeric text that
        // matches no server id isn't given up: it goes on to the public id lookup.
        if (m_db.scalar(l.byId, {*n, schoolId}) > 0)
            return n;
    }
    Statement st = m_db.prepare(l.byPublicId);
    st.bindAll({id, schoolId});
    if (st.next())
        return st.integer(0);
    return std::nullopt;
}

// entityId is trimmed both for the lookup and when stored as public_id. The two must stay alike,
// or a later change couldn't find the record by its terminal id.
QString ServerCore::applyTimetable(const Caller& caller, const QString& entityType, const QString& action,
                                   const QString& entityId, const QJsonObject& p) {
    const qint64 school = caller.schoolId;
    // For subjects, teachers and school years, which are looked up by server id alone. The
    // statement passed in must count rows and take the id as ?1 and the school as ?2.
    const auto known = [&](const char* sql, const QJsonValue& id) -> std::optional<qint64> {
        const std::optional<qint64> n = idFromJson(id);
        if (n && m_db.scalar(sql, {*n, school}) > 0)
            return n;
        return std::nullopt;
    };

    if (entityType == QLatin1String("schedule_seance")) {
        // Looked up once for all three actions, which read it differently: delete and update do
        // nothing when it is absent, create does nothing when it is present.
        const std::optional<qint64> session =
            resolveTimetableRecord(TimetableRecord::Session, school, entityId.trimmed());
        // Handled before the field checks, so a delete needs nothing in its payload.
        if (action == QLatin1String("DELETE_SEANCE")) {
            if (session)
                m_db.prepare("DELETE FROM schedules WHERE id = ?1").bindAll({*session}).run();
            return {};
        }
        if (!kDays.contains(p.value("jour").toString()))
            return QStringLiteral("jour doit valoir lundi, mardi, mercredi, jeudi, vendredi ou samedi");
        const std::optional<qint64> subject =
            known("SELECT COUNT(*) FROM matieres WHERE id = ?1 AND school_id = ?2", p.value("matiere_id"));
        if (!subject)
            return QStringLiteral("matière inconnue dans cet établissement");
        const std::optional<qint64> teacher =
            known("SELECT COUNT(*) FROM enseignants WHERE id = ?1 AND school_id = ?2", p.value("enseignant_id"));
        if (!teacher)
            return QStringLiteral("enseignant inconnu dans cet établissement");
        const std::optional<qint64> slot =
            resolveTimetableRecord(TimetableRecord::Slot, school, idText(p.value("creneau_id")));
        if (!slot)
            return QStringLiteral("créneau inconnu dans cet établissement");
        QVariant room;
        const QJsonValue roomId = p.value("salle_id");
        // The room is optional: null or a missing key leaves the variant null, and on an update
        // this takes the session out of its room. A room that is given but unknown is refused.
        if (!roomId.isNull() && !roomId.isUndefined()) {
            const std::optional<qint64> r = resolveTimetableRecord(TimetableRecord::Room, school, idText(roomId));
            if (!r)
                return QStringLiteral("salle inconnue dans cet établissement");
            room = *r;
        }
        // The fields are written together, so an update must carry the whole session and not just
        // what changed. Class and school year aren't updated, and they are checked only for a
        // creation.
        if (action == QLatin1String("UPDATE_SEANCE")) {
            if (session)
                m_db.prepare("UPDATE schedules SET day_of_week = ?2, matiere_id = ?3, enseignant_id = ?4, "
                             "creneau_id = ?5, salle_id = ?6, revision_id = revision_id + 1 WHERE id = ?1")
                    .bindAll({*session, p.value("jour").toString(), *subject, *teacher, *slot, room})
                    .run();
            return {};
        }
        // CREATE_SEANCE
        const std::optional<qint64> cls = resolveClass(school, p.value("classe_id"));
        if (!cls)
            return QStringLiteral("classe inconnue dans cet établissement");
        const std::optional<qint64> year =
            known("SELECT COUNT(*) FROM school_years WHERE id = ?1 AND school_id = ?2", p.value("annee_scolaire_id"));
        if (!year)
            return QStringLiteral("année scolaire inconnue dans cet établissement");
        if (!session)
            m_db.prepare("INSERT INTO schedules (school_id, class_id, matiere_id, enseignant_id, creneau_id, "
                         "salle_id, annee_scolaire_id, day_of_week, public_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                         "?7, ?8, ?9)")
                .bindAll({school, *cls, *subject, *teacher, *slot, room, *year, p.value("jour").toString(),
                          entityId.trimmed()})
                .run();
        return {};
    }

    if (entityType == QLatin1String("schedule_creneau")) {
        const std::optional<qint64> slot = resolveTimetableRecord(TimetableRecord::Slot, school, entityId.trimmed());
        if (action == QLatin1String("DELETE_CRENEAU")) {
            if (slot)
                m_db.prepare("UPDATE creneaux SET deleted = 1, revision_id = revision_id + 1 WHERE id = ?1")
                    .bindAll({*slot})
                    .run();
            return {};
        }
        if (isBlank(p.value("libelle")))
            return QStringLiteral("libelle est obligatoire");
        if (!isTime(p.value("heure_debut")) || !isTime(p.value("heure_fin")))
            return QStringLiteral("heure_debut et heure_fin doivent être des heures HH:MM");
        // Both texts have passed isTime, so text order is time order: "08:00" sorts before
        // "09:30". Equal times are refused, and so is a slot that runs past midnight, such as
        // "23:00" to "01:00".
        if (p.value("heure_fin").toString() <= p.value("heure_debut").toString())
            return QStringLiteral("heure_fin doit être après heure_debut");
        if (!kSlotKinds.contains(p.value("type").toString()))
            return QStringLiteral("type de créneau inconnu");
        // The new slot goes after the school's last one: with a highest ordre of 4 it gets 5, and
        // the first slot gets 1. Deleted slots don't count, so a rank one of them held can be
        // given again. A slot already known, even a deleted one, is left as it is.
        if (!slot)
            m_db.prepare("INSERT INTO creneaux (school_id, libelle, heure_debut, heure_fin, type, ordre, public_id) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, (SELECT coalesce(max(ordre), 0) + 1 FROM creneaux WHERE "
                         "school_id = ?1 AND deleted = 0), ?6)")
                .bindAll({school, p.value("libelle").toString().trimmed(), p.value("heure_debut").toString(),
                          p.value("heure_fin").toString(), p.value("type").toString(), entityId.trimmed()})
                .run();
        return {};
    }

    if (entityType == QLatin1String("schedule_salle")) {
        const std::optional<qint64> room = resolveTimetableRecord(TimetableRecord::Room, school, entityId.trimmed());
        if (action == QLatin1String("TOGGLE_SALLE")) {
            // Unlike a change to an absent session, toggling an unknown room is refused.
            if (!room)
                return QStringLiteral("salle inconnue dans cet établissement");
            // The state the terminal switched to: two terminals that both
            // deactivate a room agree. Without it, the room switches.
            const QJsonValue active = p.value("active");
            // Setting a given state twice ends the same, whereas the switch below flips on each
            // push. It computes 1 - active, which needs the column to hold 0 or 1. Any other type,
            // such as the text "true", is refused.
            if (active.isBool())
                m_db.prepare("UPDATE salles SET active = ?2, revision_id = revision_id + 1 WHERE id = ?1")
                    .bindAll({*room, active.toBool() ? 1 : 0})
                    .run();
            else if (active.isUndefined() || active.isNull())
                m_db.prepare("UPDATE salles SET active = 1 - active, revision_id = revision_id + 1 WHERE id = ?1")
                    .bindAll({*room})
                    .run();
            else
                return QStringLiteral("active doit valoir true ou false");
            return {};
        }
        if (isBlank(p.value("nom")))
            return QStringLiteral("nom est obligatoire");
        if (!kRoomKinds.contains(p.value("type").toString()))
            return QStringLiteral("type de salle inconnu");
        if (!room)
            m_db.prepare("INSERT INTO salles (school_id, nom, type, public_id) VALUES (?1, ?2, ?3, ?4)")
                .bindAll({school, p.value("nom").toString().trimmed(), p.value("type").toString(), entityId.trimmed()})
                .run();
        return {};
    }

    // schedule_plage / UPDATE_CLASSE_PLAGES: every item checked before any is written.
    const QJsonValue items = p.value("items");
    if (!items.isArray() || items.toArray().isEmpty())
        return QStringLiteral("items doit être une liste non vide");
    // Holds the checked pairs until the whole list has passed, so a bad third item can't leave the
    // first two written.
    QList<std::pair<qint64, QString>> layouts;
    for (const QJsonValue& item : items.toArray()) {
        const std::optional<qint64> cls = resolveClass(school, item.toObject().value("classe_id"));
        if (!cls)
            return QStringLiteral("classe inconnue dans cet établissement");
        const QString mode = item.toObject().value("mode").toString();
        if (!kLayoutModes.contains(mode))
            return QStringLiteral("mode de plage inconnu");
        layouts.append({*cls, mode});
    }
    // Written in list order, one row per class. If a class is listed twice, as "matin" and then
    // "aucun", the second write updates the row and "aucun" stays.
    for (const auto& [cls, mode] : layouts)
        m_db.prepare("INSERT INTO plages (classe_id, school_id, mode) VALUES (?1, ?2, ?3) ON CONFLICT (classe_id) "
                     "DO UPDATE SET mode = excluded.mode, revision_id = revision_id + 1")
            .bindAll({cls, school, mode})
            .run();
    return {};
}

} // namespace devserver
