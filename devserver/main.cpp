// brevaro-devserver: the reference server with a demo school, on loopback
// unless --listen names another address.

#include "devserver/DevServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

using namespace devserver;

// Checks the options, starts the server, prints where it listens with the demo accounts, then runs
// the event loop. Exit code 2 means a bad option and 1 a server that did not start.
int main(int argc, char** argv) {
    // Must exist before the parser runs, because process() takes the arguments from it.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brevaro-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serveur de référence Brevaro avec une école de démonstration."));
    parser.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Adresse d'écoute (hôte:port)."),
                                    QStringLiteral("adresse"), QStringLiteral("127.0.0.1:8787"));
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Dossier des données du serveur."),
                                  QStringLiteral("dossier"));
    const QCommandLineOption students(QStringLiteral("students"),
                                      QStringLiteral("Élèves par école (première création)."),
                                      QStringLiteral("N"), QStringLiteral("400"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Graine de l'école de démonstration."), QStringLiteral("S"),
                                  QStringLiteral("1"));
    const QCommandLineOption password(QStringLiteral("demo-password"),
                                      QStringLiteral("Mot de passe des comptes de démonstration."),
                                      QStringLiteral("P"));
    const QCommandLineOption releases(QStringLiteral("releases"), QStringLiteral("Dossier des publications."),
                                      QStringLiteral("dossier"));
    const QCommandLineOption controls(
        QStringLiteral("test-controls"),
        QStringLiteral("Active les points de contrôle de test (/__control/...)."));
    parser.addOptions({listen, data, students, seed, password, releases, controls});
    // Ends the program itself on --help or an unknown option, so the code below sees only a
    // command line that parsed.
    parser.process(app);

    QTextStream err(stderr);
    if (!parser.isSet(data)) {
        err << "brevaro-devserver : --data DOSSIER est obligatoire.\n";
        return 2;
    }
    ServerOptions opt;
    opt.dataDir = parser.value(data);
    const QString where = parser.value(listen);
    // The last colon separates the port, because an IPv6 address has colons of its own: [::1]:8787
    // splits into [::1] and 8787.
    const int colon = where.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    // Without a colon, or with one in first place, portOk stays false and the address is refused
    // below. The port is therefore never optional once --listen is given.
    const int port = colon > 0 ? where.mid(colon + 1).toInt(&portOk) : 0;
    QString host = colon > 0 ? where.left(colon) : where;
    // The brackets only set an IPv6 host apart from its port; setAddress() expects the bare form,
    // ::1.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (!portOk || port < 0 || port > 65535 || opt.address.setAddress(host) == false) {
        err << "brevaro-devserver : adresse d'écoute invalide : " << where << "\n";
        return 2;
    }
    opt.port = quint16(port);
    bool ok = false;
    opt.studentsPerSchool = parser.value(students).toInt(&ok);
    // Zero is accepted; text that is not a whole number and negative values are not.
    if (!ok || opt.studentsPerSchool < 0) {
        err << "brevaro-devserver : --students attend un nombre.\n";
        return 2;
    }
    opt.seed = parser.value(seed).toULongLong(&ok);
    if (!ok) {
        err << "brevaro-devserver : --seed attend un nombre.\n";
        return 2;
    }
    opt.demoPassword = parser.value(password);
    opt.releasesDir = parser.value(releases);
    opt.testControls = parser.isSet(controls);

    // The options must be complete by this point, as the server is built from them.
    DevServer server(opt);
    QString error;
    if (!server.start(&error)) {
        err << "brevaro-devserver : " << error << "\n";
        return 1;
    }

    QTextStream out(stdout);
    out << "Brevaro devserver à l'écoute sur " << server.rootUrl().toString() << " (API "
        << server.apiUrl().toString() << ")\n";
    if (!opt.address.isLoopback())
        out << "Attention : le serveur de démonstration écoute hors de la boucle locale ("
            << opt.address.toString() << ").\n";
    if (opt.testControls)
        out << "Points de contrôle de test actifs sous /__control/\n";
    out << "Comptes de démonstration (mot de passe commun) :\n";
    for (const DemoAccount& a : server.accounts()) {
        // Negative widths pad on the right, which lines up the columns; a longer role or login is
        // not cut but pushes the rest of its line.
        out << QStringLiteral("  école %1  %2  %3  mot de passe : %4\n")
                   .arg(a.schoolId)
                   .arg(a.role, -18)
                   .arg(a.login, -46)
                   .arg(server.demoPassword());
    }
    // exec() does not return while the server runs, so text still in the stream's buffer would
    // stay unseen without this flush.
    out.flush();
    return app.exec();
}
