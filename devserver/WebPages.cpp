// The service's web pages outside the API: the portal bridge, the download
// pages and the legal pages. Small static French pages without scripts.

#include "devserver/ServerCore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QUrl>

namespace devserver {

// The apostrophe is replaced after Qt's own escaping; done before, the ampersand of its entity
// would be escaped again. With it covered, the result also fits attributes in single quotes.
QString htmlEscape(const QString& text) {
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

// Wraps a body in the common page frame. The title is escaped here but bodyHtml is inserted as it
// stands, so callers must escape each outside value they put into it.
QString htmlPage(const QString& title, const QString& bodyHtml) {
    // Both texts go in with one arg call, which does not scan what it has inserted: a %2 inside
    // the title or the body, as in an encoded address, stays untouched.
    return QStringLiteral("<!DOCTYPE html><html lang=\"fr\"><head><meta charset=\"utf-8\">"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>%1 "
                          "— Brevaro</title>"
                          "<style>body{margin:0;background:#faf8f4;color:#10151b;font-family:Manrope,system-"
                          "ui,sans-serif}"
                          "main{max-width:640px;margin:64px auto;padding:32px;background:#fdfcfa;border:1px "
                          "solid #e7e1d6;"
                          "border-radius:12px}h1{font-family:Lora,Georgia,serif;font-weight:600;margin-top:0}"
                          "p{color:#4f5b68;line-height:1.5}a.button{display:inline-block;margin-top:16px;"
                          "padding:10px 18px;"
                          "background:#1f5f4a;color:#fff;border-radius:8px;text-decoration:none}"
                          ".tag{color:#8e6822}</style></head><body><main>%2</main></body></html>")
        .arg(htmlEscape(title), bodyHtml);
}

namespace {

// Only addresses that lead back to the application or to a web page are
// turned into links; anything else (javascript:, data: ...) is refused.
bool isSafeReturnUrl(const QString& text) {
    // Strict parsing rejects malformed text, where the tolerant default would try to repair it and
    // accept something other than what was given.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // A web address needs a host, so https:page is refused although its scheme is accepted.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    // The application's own scheme is accepted without a host, since its addresses need not have
    // one.
    return scheme == QLatin1String("brevaro");
}

} // namespace

// Turns the token of the query into a small page naming the user, role and school, or a 401 page
// when no session matches. Both pages carry the return link when return_url passes
// isSafeReturnUrl().
Response ServerCore::bridgePage(Context& c) {
    const QString token = c.request.query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    const QString returnUrl =
        c.request.query.queryItemValue(QStringLiteral("return_url"), QUrl::FullyDecoded);
    QString target = c.request.query.queryItemValue(QStringLiteral("target"), QUrl::FullyDecoded);
    // Keeps only paths local to the site. A value starting with two slashes would name another
    // host, so it is dropped like one without a leading slash, and the page then shows the
    // portal's home as the section.
    if (!target.startsWith(QLatin1Char('/')) || target.startsWith(QLatin1String("//")))
        target.clear();

    // Built before the session check because both outcomes use it. A refused address gives an
    // empty string, so the page just has no button. The address is escaped even after passing the
    // check, as it lands inside an attribute.
    const QString back = isSafeReturnUrl(returnUrl)
                             ? QStringLiteral("<a class=\"button\" href=\"%1\">Revenir à l'application</a>")
                                   .arg(htmlEscape(returnUrl))
                             : QString();

    // Inner joins: a token whose user or school row is absent gives no row and is treated as an
    // invalid session.
    Statement st =
        m_db.prepare("SELECT u.prenom, u.nom, u.role, s.nom FROM tokens t JOIN users u ON u.id = t.user_id "
                     "JOIN schools s ON s.id = t.school_id WHERE t.token_hash = ?1");
    // The table is searched by the hash of the token, in hexadecimal, so the token itself does not
    // appear in the query. Parameters count from 1, while the result columns read below count from
    // 0.
    st.bind(1, QString::fromLatin1(sha256Hex(token.toUtf8())));
    // The empty test comes first, so a request without a token gets the 401 page without the query
    // being stepped. A successful next() leaves the statement on the row that the text() calls
    // below read.
    if (token.isEmpty() || !st.next()) {
        return Response::html(
            htmlPage(QStringLiteral("Session invalide"),
                     QStringLiteral(
                         "<h1>Session invalide</h1><p>Le lien de connexion au portail n'est pas valide ou "
                         "a expiré. Reconnectez-vous depuis l'application Brevaro Desktop.</p>%1")
                         .arg(back)),
            401);
    }
    const QString who = QStringLiteral("%1 %2").arg(st.text(0), st.text(1));
    const QString page = target.isEmpty() ? QStringLiteral("Accueil du portail") : target;
    // The values from the database and the query are escaped one by one; back is already markup
    // and must not be escaped again. All five go in with one arg call, so a %5 typed in target is
    // shown as text instead of being replaced by the link.
    return Response::html(htmlPage(
        QStringLiteral("Portail Brevaro"),
        QStringLiteral("<h1>Portail Brevaro</h1>"
                       "<p>Connecté(e) : <strong>%1</strong> (<span class=\"tag\">%2</span>) "
                       "— %3</p><p>Rubrique demandée : <code>%4</code></p>"
                       "<p>Le portail web complet n'est pas servi par ce serveur de "
                       "démonstration.</p>%5")
            .arg(htmlEscape(who), htmlEscape(st.text(2)), htmlEscape(st.text(3)), htmlEscape(page), back)));
}

// The version line is optional: with no releases directory, an unreadable latest.json or no
// version in it, latest stays empty and the page is served without it.
Response ServerCore::downloadPage(Context&, bool mac) {
    const QString platform = mac ? QStringLiteral("macOS") : QStringLiteral("Windows");
    QString latest;
    if (!m_opt.releasesDir.isEmpty()) {
        QFile f(QDir(m_opt.releasesDir).filePath(QStringLiteral("latest.json")));
        if (f.open(QIODevice::ReadOnly)) {
            const QJsonObject m = QJsonDocument::fromJson(f.readAll()).object();
            // Falls back to name when version is missing or is not a string. The text is shown as
            // written, without the parsing that updater() applies, so a version refused there can
            // still appear here.
            const QString v = m.value("version").toString(m.value("name").toString());
            if (!v.isEmpty())
                latest = QStringLiteral("<p>Dernière version publiée : <strong>%1</strong>.</p>")
                             .arg(htmlEscape(v));
        }
    }
    return Response::html(htmlPage(
        QStringLiteral("Télécharger Brevaro Desktop"),
        QStringLiteral("<h1>Télécharger Brevaro Desktop pour %1</h1><p>Installez la dernière version de "
                       "l'application de bureau pour travailler même sans connexion Internet.</p>%2"
                       "<p>Après l'installation, connectez-vous avec vos identifiants habituels.</p>")
            .arg(platform, latest)));
}

// Chooses the page by its exact name. The last page is the fallback, so any name other than the
// two tested gives the account removal text, and a new page needs its own test before it.
Response ServerCore::legalPage(const QString& which) {
    if (which == QLatin1String("confidentialite")) {
        return Response::html(htmlPage(
            QStringLiteral("Politique de confidentialité"),
            QStringLiteral(
                "<h1>Politique de confidentialité</h1><p>Les données des élèves, des familles et du "
                "personnel sont traitées pour le seul compte de l'établissement scolaire. Elles ne sont ni "
                "vendues ni cédées à des tiers.</p><p>Chaque établissement peut demander l'export ou la "
                "suppression de ses données auprès du support Brevaro.</p>")));
    }
    if (which == QLatin1String("conditions-utilisation")) {
        return Response::html(htmlPage(
            QStringLiteral("Conditions d'utilisation"),
            QStringLiteral(
                "<h1>Conditions d'utilisation</h1><p>L'accès au service est réservé au personnel "
                "autorisé des établissements abonnés. Chaque utilisateur est responsable de la "
                "confidentialité de ses identifiants.</p><p>Les reçus émis hors ligne restent soumis au "
                "contrôle de l'établissement lors de la synchronisation.</p>")));
    }
    return Response::html(htmlPage(
        QStringLiteral("Supprimer mon compte"),
        QStringLiteral(
            "<h1>Supprimer mon compte</h1><p>Pour supprimer votre compte, adressez votre demande à la "
            "direction de votre établissement, qui la transmettra au support Brevaro. Les écritures "
            "comptables déjà validées sont conservées pendant la durée légale.</p>")));
}

} // namespace devserver
