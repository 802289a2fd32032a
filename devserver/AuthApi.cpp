// Sign-in, the client marking call and the navigation view.

#include "devserver/Icons.h"
#include "devserver/ServerCore.h"

#include <QJsonDocument>
#include <sodium.h>

namespace devserver {

namespace {

// An unknown id gives an empty object, so a caller reading "nom" from it gets an undefined value
// rather than an error.
QJsonObject schoolObject(Database& db, qint64 schoolId) {
    Statement st = db.prepare("SELECT id, nom, code, ville, telephone, email FROM schools WHERE id = ?1");
    st.bind(1, schoolId);
    if (!st.next())
        return {};
    return {{"id", st.json(0)},    {"nom", st.json(1)},       {"code", st.json(2)},
            {"ville", st.json(3)}, {"telephone", st.json(4)}, {"email", st.json(5)}};
}

// Gives an empty label when the school has no year marked as current.
QString currentYearLabel(Database& db, qint64 schoolId) {
    Statement st = db.prepare("SELECT libelle FROM school_years WHERE school_id = ?1 AND is_current = 1");
    st.bind(1, schoolId);
    return st.next() ? st.text(0) : QString();
}

} // namespace

Response ServerCore::login(Context& c) {
    const QJsonDocument doc = QJsonDocument::fromJson(c.request.body);
    const QJsonObject body = doc.object();
    // The identifier is trimmed and lowered to match lower(login) in the query; the password is
    // taken exactly as typed, spaces included.
    const QString login = body.value("login").toString().trimmed().toLower();
    const QString password = body.value("password").toString();
    if (!doc.isObject() || login.isEmpty() || password.isEmpty())
        return Response::error(422, QStringLiteral("L'identifiant et le mot de passe sont obligatoires."),
                               QStringLiteral("validation_error"));

    // An e-mail address or a telephone number, compared without spaces.
    Statement st = m_db.prepare(
        "SELECT id, school_id, password_hash, role, prenom, nom, is_gerant, is_mandataire, employee_id, "
        "enseignant_id, login, telephone FROM users WHERE lower(login) = ?1 OR replace(telephone, ' ', '') = "
        "?2");
    // The first value keeps any inner spaces for the comparison with login, the second drops them
    // for the telephone. Typing "07 08 09 10" gives "07080910", which also matches a number stored
    // with spaces, since the query strips those too. A user with a NULL telephone cannot match on
    // that side.
    st.bindAll({login, QString(login).remove(QLatin1Char(' '))});
    const bool found = st.next();
    const QByteArray pw = password.toUtf8();
    bool ok = false;
    if (found) {
        const QByteArray hash = st.text(2).toLatin1();
        ok = crypto_pwhash_str_verify(hash.constData(), pw.constData(), quint64(pw.size())) == 0;
    } else {
        // Spend the same work for an unknown login as for a wrong password.
        static const QString dummy = hashPassword(QStringLiteral("compte-inexistant"));
        // The result is discarded and ok stays false, so this branch always ends in the refusal
        // below. The dummy hash is computed once and kept for later calls.
        const QByteArray hash = dummy.toLatin1();
        (void)!crypto_pwhash_str_verify(hash.constData(), pw.constData(), quint64(pw.size()));
    }
    // An unknown login and a wrong password get the same answer, so the reply does not tell which
    // identifiers exist.
    if (!ok)
        return Response::error(401, QStringLiteral("Identifiants incorrects."),
                               QStringLiteral("invalid_credentials"));

    const qint64 userId = st.integer(0);
    // Told only to whoever knows the password.
    if (isDeactivated(userId))
        return Response::error(403, QStringLiteral("Ce compte a été désactivé."),
                               QStringLiteral("account_deactivated"));
    const qint64 schoolId = st.integer(1);
    const QString role = st.text(3);
    const QString prenom = st.text(4);
    const QString nom = st.text(5);

    // 256-bit random token; only its SHA-256 is stored.
    unsigned char raw[32];
    // Taken from libsodium's generator, which is suited to secrets; an ordinary pseudo-random
    // generator would make tokens predictable.
    randombytes_buf(raw, sizeof raw);
    // The token is the 64-digit hex text, not the 32 raw bytes. The hash below is taken over that
    // text, and markClient and bearerHash hash the header text the same way; hashing the raw bytes
    // in one place would break the lookup.
    const QByteArray token = QByteArray(reinterpret_cast<const char*>(raw), sizeof raw).toHex();
    sodium_memzero(raw, sizeof raw);
    // Each sign-in adds a row of its own, so several devices can be signed in at once. The device
    // name comes from the client and is cut to 120 characters.
    m_db.prepare("INSERT INTO tokens (token_hash, user_id, school_id, device_id, device_name, created_at) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bindAll({QString::fromLatin1(sha256Hex(token)), userId, schoolId, c.request.deviceId(),
                  body.value("device_name").toString().left(120), nowIso()})
        .run();
    seeDevice(c.request.deviceId());

    const QJsonObject school = schoolObject(m_db, schoolId);
    // The statement st is still on the user's row, and several fields here and further down are
    // read from it. It must not be stepped or bound again before the reply is built.
    QJsonObject user{{"id", userId},
                     {"name", QStringLiteral("%1 %2").arg(prenom, nom)},
                     {"prenom", prenom},
                     {"nom", nom},
                     {"email", st.text(10)},
                     {"telephone", st.json(11)},
                     {"role", role},
                     {"is_gerant", st.integer(6) != 0},
                     {"is_mandataire", st.integer(7) != 0},
                     {"etablissement_id", schoolId},
                     {"active_etablissement_id", schoolId},
                     {"avatar_url", QJsonValue::Null}};
    // The key is left out, rather than set to null, for a user with no employee record.
    if (!st.isNull(8))
        user.insert("employee_id", st.integer(8));

    QJsonObject profiles;
    QJsonArray ecoles;
    // The teacher link takes precedence: a user with both links gets only the "enseignant"
    // profile, and the employee branch is skipped.
    if (!st.isNull(9)) {
        Statement t = m_db.prepare("SELECT e.id, e.nom, e.prenom, m.nom FROM enseignants e "
                                   "JOIN matieres m ON m.id = e.matiere_id WHERE e.id = ?1");
        t.bind(1, st.integer(9));
        // Both inner conditions must hold, the teacher and the main subject. If either row is
        // absent, the profile and the list of schools stay empty and the sign-in still succeeds.
        if (t.next()) {
            profiles.insert("enseignant", QJsonObject{{"id", t.integer(0)},
                                                      {"nom", t.text(1)},
                                                      {"prenom", t.text(2)},
                                                      {"matiere_principale", t.text(3)},
                                                      {"etablissement_id", schoolId}});
            ecoles.append(QJsonObject{{"id", schoolId}, {"nom", school.value("nom")}});
        }
    } else if (!st.isNull(8)) {
        // The profile is filed under the role itself, so an employee with the role "caissier" gets
        // profiles.caissier with the employee id. The list of schools stays empty for such users.
        profiles.insert(role, QJsonObject{{"id", st.integer(8)}, {"etablissement_id", schoolId}});
    }

    // The only place where the token leaves the server in clear; the table keeps just its hash, so
    // a lost token cannot be read back and the person has to sign in again.
    return Response::json({{"success", true},
                           {"message", QStringLiteral("Connexion réussie.")},
                           {"data", QJsonObject{{"token", QString::fromLatin1(token)},
                                                {"token_type", "Bearer"},
                                                {"user", user},
                                                {"role", role},
                                                {"etablissement", school},
                                                {"profiles", profiles},
                                                {"ecoles_enseignant", ecoles}}}});
}

Response ServerCore::markClient(Context& c) {
    const QJsonObject body = QJsonDocument::fromJson(c.request.body).object();
    const QJsonValue returnUrl = body.value("return_url");
    // The field may be left out, but if present it must be text: an explicit null is neither
    // undefined nor a string and is refused with 422.
    if (!returnUrl.isUndefined() && !returnUrl.isString())
        return Response::error(422, QStringLiteral("Le champ return_url doit être un texte."),
                               QStringLiteral("validation_error"));
    // Drops the seven characters of "Bearer " to obtain the token text that login hashed.
    const QByteArray auth = c.request.header("authorization").mid(7).trimmed();
    // Marks the session, not the user: only the row of the token in use changes. A repeated call
    // replaces both the time and the address, and the address is cut to 500 characters.
    m_db.prepare("UPDATE tokens SET marked_client_at = ?2, return_url = ?3 WHERE token_hash = ?1")
        .bindAll({QString::fromLatin1(sha256Hex(auth)), nowIso(), returnUrl.toString().left(500)})
        .run();
    return Response::json({{"success", true}, {"message", QStringLiteral("Client de bureau enregistré.")}});
}

// ---- navigation ----

namespace {

// One menu entry, written below as a brace list, so the order of the fields matters: swapping the
// two paths would still compile.
struct Item {
    const char* key;
    const char* label;
    const char* icon;
    // When null, itemJson still writes the key, with a null value.
    const char* nativePath; // nullptr: web only
    // When null, itemJson leaves the key out altogether.
    const char* webPath;
    // Compared with the caller's role as exact text by itemsFor.
    QStringList roles; // empty: every role
};

// Entries carrying this list are for management. It is also the base of schoolStaffRoles and of
// the teaching list in navigation, so a role added here gains those entries as well.
const QStringList kDirection = {"super_admin", "fondateur", "gestionnaire", "directeur", "directeur_adjoint"};
// A reference to the list inside financeRoles, not a copy. That list is built on the first call,
// so it exists by the time this is bound.
const QStringList& kFinance = financeRoles();

// The first list is taken by value, so the caller's own is not altered. Duplicates are kept, which
// does no harm because the lists are only searched with contains.
QStringList plus(QStringList a, const QStringList& b) {
    a += b;
    return a;
}

// Labels go through fromUtf8 because they carry accents.
QJsonObject itemJson(const Item& it) {
    QJsonObject o{{"key", it.key}, {"label", QString::fromUtf8(it.label)}, {"icon", it.icon}};
    // Always present, so a client can tell a web-only entry by its null value instead of by a
    // missing key.
    o.insert("native_path",
             it.nativePath ? QJsonValue(QString::fromUtf8(it.nativePath)) : QJsonValue(QJsonValue::Null));
    if (it.webPath)
        o.insert("web_path", QString::fromUtf8(it.webPath));
    return o;
}

// Keeps the order of the list given. An empty result tells addSection to drop the group or
// section.
QJsonArray itemsFor(const QList<Item>& items, const QString& role) {
    QJsonArray out;
    for (const Item& it : items) {
        if (it.roles.isEmpty() || it.roles.contains(role))
            out.append(itemJson(it));
    }
    return out;
}

} // namespace

// The list is a static local, built once, so the returned reference stays valid for the life of
// the program. The other role functions below work the same way.
const QStringList& financeRoles() {
    static const QStringList roles = {"super_admin", "fondateur", "gestionnaire",
                                      "caissier",    "caissiere", "comptable"};
    return roles;
}

// The management roles plus "secretaire" and "educateur", seven in all. Teachers and cash roles
// are not among them.
const QStringList& schoolStaffRoles() {
    static const QStringList roles = plus(kDirection, {"secretaire", "educateur"});
    return roles;
}

// Narrower than schoolStaffRoles: a "directeur" sees the enrolment entries in the menu but not
// "rentree", which uses this list.
const QStringList& intakeRoles() {
    static const QStringList roles = {"educateur", "super_admin"};
    return roles;
}

// Leaves out "fondateur" and "gestionnaire", although both belong to the management roles.
const QStringList& classConfirmationRoles() {
    static const QStringList roles = {"directeur", "directeur_adjoint", "super_admin"};
    return roles;
}

// Builds the whole menu for the caller's role on each request. It decides only what is shown; it
// does not itself grant or deny access to the pages.
Response ServerCore::navigation(Context& c) {
    const QString role = c.caller.role;
    const QStringList& schoolLife = schoolStaffRoles();
    // The seven school staff roles plus "enseignant". No role that is specific to the cash desk is
    // included.
    const QStringList teaching = plus(kDirection, {"enseignant", "educateur", "secretaire"});
    // Adds nothing to teaching, so today both lists hold the same eight roles. It is a separate
    // copy, and changing one does not change the other.
    const QStringList everyoneButCash = plus(teaching, {});

    QJsonArray sections;
    // A section with a single "direct" entry instead of groups or items. It does not pass through
    // addSection, so every role gets it.
    sections.append(QJsonObject{{"section", "Accueil"},
                                {"direct", itemJson({"accueil", "Accueil", icons::home, "/", nullptr, {}})}});

    // Appends one section filtered for the role, and the order of the calls below is the order of
    // the menu. For "caissier", Pilotage and Services come out empty and are dropped, while
    // Scolarité keeps only "dossiers" in its first group.
    auto addSection = [&](const char* title, const QList<std::pair<const char*, QList<Item>>>& groups,
                          const QList<Item>& items) {
        QJsonObject s{{"section", QString::fromUtf8(title)}};
        QJsonArray gs;
        for (const auto& g : groups) {
            const QJsonArray its = itemsFor(g.second, role);
            // A group left with no entry is skipped, so no heading appears above an empty list.
            if (!its.isEmpty())
                gs.append(QJsonObject{{"label", QString::fromUtf8(g.first)}, {"items", its}});
        }
        const QJsonArray own = itemsFor(items, role);
        // Returning before the append leaves the section out completely.
        if (gs.isEmpty() && own.isEmpty())
            return;
        // Each key is written only when it has content, so a reader of the reply must allow for
        // either one being absent.
        if (!gs.isEmpty())
            s.insert("groups", gs);
        if (!own.isEmpty())
            s.insert("items", own);
        sections.append(s);
    };

    // The braces after the title are the empty list of groups: these entries stand directly under
    // the section. The last one has no native path and opens on the web.
    addSection("Pilotage", {},
               {{"pilotage", "Tableau de pilotage", icons::chart, "/pilotage", nullptr, kDirection},
                {"strategie", "Vue stratégique", icons::target, "/strategie", nullptr, kDirection},
                {"suivi_pedagogique", "Suivi pédagogique", icons::graduation, "/suivi-pedagogique", nullptr,
                 kDirection},
                {"gouvernance", "Gouvernance", icons::shield, "/gouvernance", nullptr, kDirection},
                {"rapports", "Rapports avancés", icons::globe, nullptr, "/rapports", kDirection}});

    // "dossiers" is open to every role, so this section is never dropped. "appel_creneau" is for
    // "enseignant" alone, which makes it the one entry that even "super_admin" does not get.
    addSection(
        "Scolarité",
        {{"Élèves",
          {{"dossiers", "Dossiers élèves", icons::folder, "/dossiers", nullptr, {}},
           {"inscriptions", "Inscriptions", icons::userPlus, "/inscriptions", nullptr, schoolLife},
           {"preinscriptions", "Préinscriptions", icons::userPlus, "/preinscriptions", nullptr, schoolLife},
           {"rentree",
            "Rentrée des élèves",
            icons::users,
            "/educateur/rentree",
            nullptr,
            intakeRoles()},
           {"classes_a_confirmer",
            "Classes à confirmer",
            icons::check,
            "/director/classes-a-confirmer",
            nullptr,
            classConfirmationRoles()}}},
         {"Vie scolaire",
          {{"appel", "Appel journalier", icons::clipboardCheck, "/appel", nullptr, schoolLife},
           {"appel_creneau",
            "Appel par créneau",
            icons::clipboardCheck,
            "/appel-creneau",
            nullptr,
            {"enseignant"}},
           {"justifications", "Justifications", icons::fileCheck, "/justifications", nullptr, schoolLife},
           {"billets_reprise", "Billets de reprise", icons::ticket, "/billets-reprise", nullptr, schoolLife},
           {"sorties", "Sorties anticipées", icons::door, "/sorties-anticipees", nullptr, schoolLife},
           {"infirmerie", "Infirmerie", icons::heartPulse, "/infirmerie", nullptr, schoolLife},
           {"internat", "Internat", icons::bed, "/internat", nullptr, schoolLife},
           {"signalement", "Signalements", icons::flag, "/signalement", nullptr, schoolLife}}}},
        {});

    // Certificates, cards and attendance sheets use the staff list, so a teacher does not see
    // them. A teacher does see the timetable, the six entries of the teaching list being five
    // here, and the class sheet and plan below.
    addSection(
        "Pédagogie",
        {{"Enseignement",
          {{"emploi_du_temps", "Emploi du temps", icons::calendar, "/emploi-du-temps", nullptr, {}},
           {"cahier_texte", "Cahier de textes", icons::book, "/cahier-texte", nullptr, teaching},
           {"notes", "Grille de notes", icons::pen, "/pedagogie", nullptr, teaching},
           {"bulletins", "Bulletins", icons::fileText, "/bulletins", nullptr, teaching},
           {"certificats", "Certificats", icons::award, "/certificats", nullptr, schoolLife},
           {"examens", "Examens", icons::graduation, "/examens", nullptr, teaching},
           {"conseils", "Conseils de classe", icons::users, "/conseils-classe", nullptr, teaching}}},
         {"Documents de classe",
          {{"cartes", "Cartes scolaires", icons::idCard, "/cartes-scolaires", nullptr, schoolLife},
           {"fiche_classe", "Fiche de classe", icons::fileText, "/fiche-classe", nullptr, everyoneButCash},
           {"plan_classe", "Plan de classe", icons::grid, "/plan-classe", nullptr, everyoneButCash},
           {"emargement", "Feuilles d'émargement", icons::pen, "/emargement", nullptr, schoolLife}}}},
        {});

    // Every entry carries the finance list, so the section appears whole or not at all. A
    // "directeur" does not see it, while a "fondateur", who is in both lists, does.
    addSection(
        "Finances",
        {{"Caisse",
          {{"caisse", "Encaissements", icons::wallet, "/finances", nullptr, kFinance},
           {"duplicatas", "Duplicatas de reçus", icons::receipt, "/duplicatas", nullptr, kFinance},
           {"journal", "Journal de caisse", icons::list, "/journal-caisse", nullptr, kFinance},
           {"cloture", "Clôture de caisse", icons::lock, "/cloture-caisse", nullptr, kFinance},
           {"mouvements", "Mouvements de caisse", icons::swap, "/mouvements-caisse", nullptr, kFinance}}},
         {"Suivi financier",
          {{"tableau_comptable", "Tableau comptable", icons::chart, "/caissiere", nullptr, kFinance},
           {"inscriptions_a_encaisser", "Inscriptions à encaisser", icons::userPlus,
            "/caissiere/inscriptions", nullptr, kFinance},
           {"absents_debiteurs", "Absents débiteurs", icons::alert, "/caissiere/debiteurs", nullptr, kFinance},
           {"bordereaux_wave", "Bordereaux Wave", icons::phone, "/caissiere/depots-wave", nullptr, kFinance},
           {"debiteurs", "Débiteurs", icons::alert, "/debiteurs", nullptr, kFinance},
           {"depenses", "Dépenses", icons::receipt, "/depenses", nullptr, kFinance},
           {"echeanciers", "Échéanciers", icons::calendar, "/echeanciers", nullptr, kFinance},
           {"releves", "Relevés de compte", icons::fileText, "/releves-compte", nullptr, kFinance},
           {"grand_livre", "Grand livre", icons::book, "/grand-livre", nullptr, kFinance},
           {"tresorerie", "Trésorerie locale", icons::wallet, "/tresorerie-locale", nullptr, kFinance},
           {"depots_wave", "Dépôts Wave", icons::phone, "/depots-wave", nullptr, kFinance},
           {"demandes_raf", "Demandes RAF", icons::fileCheck, "/demandes-raf", nullptr, kFinance},
           {"trop_percus", "Trop-perçus", icons::swap, "/trop-percus", nullptr, kFinance},
           {"facturation", "Facturation en ligne", icons::globe, nullptr, "/finances/facturation",
            kFinance}}}},
        {});

    // All four entries share the staff list, so teachers and cash roles do not get this section.
    addSection("Services", {},
               {{"cantine", "Cantine", icons::utensils, "/cantine", nullptr, schoolLife},
                {"transport", "Transport scolaire", icons::bus, "/transport", nullptr, schoolLife},
                {"bibliotheque", "Bibliothèque", icons::book, "/bibliotheque", nullptr, schoolLife},
                {"fournitures", "Fournitures", icons::package, "/fournitures", nullptr, schoolLife}});

    // Three of the four entries are open to all, so every role gets this section; only
    // "suppleances" is kept for management.
    addSection("Personnel", {},
               {{"pointage", "Pointage", icons::clock, "/pointage", nullptr, {}},
                {"conges", "Congés et permissions", icons::calendar, "/conges", nullptr, {}},
                {"suppleances", "Suppléances", icons::swap, "/suppleances", nullptr, kDirection},
                {"annuaire", "Annuaire du personnel", icons::users, "/annuaire", nullptr, {}}});

    // "messagerie" has a web path only, like "rapports" and "facturation" above, but is open to
    // every role.
    addSection("Communication", {},
               {{"agenda", "Agenda", icons::calendar, "/agenda", nullptr, {}},
                {"annonces", "Annonces", icons::megaphone, "/annonces", nullptr, {}},
                {"messagerie", "Messagerie parents", icons::message, nullptr, "/messagerie", {}},
                {"agence_ia", "Agence IA", icons::sparkles, "/agence-ia", nullptr, kDirection},
                {"portefeuille", "Portefeuille", icons::briefcase, "/portefeuille", nullptr, kDirection}});

    // Read again on each request, so a renamed school shows up without a new sign-in. Only its id
    // and name go into the reply.
    const QJsonObject school = schoolObject(m_db, c.caller.schoolId);
    return Response::json({{"success", true},
                           {"data", QJsonObject{{"sections", sections},
                                                {"etablissement", QJsonObject{{"id", school.value("id")},
                                                                              {"nom", school.value("nom")}}},
                                                {"annee_scolaire", currentYearLabel(m_db, c.caller.schoolId)},
                                                {"role", role}}}});
}

} // namespace devserver
