// The update endpoint and the package files of the releases directory.

#include "devserver/ServerCore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

namespace devserver {

namespace {

// Holds a version already split for comparison. An empty pre means a final release, which
// compare() ranks above a pre-release with the same three numbers.
struct SemVer {
    qint64 major = 0, minor = 0, patch = 0;
    QStringList pre;
};

// Reads a version such as v1.4.0-beta.2+7 into 1, 4, 0 and the list beta, 2. One leading v is
// dropped and the build part after the plus sign is matched but not kept. Text that does not fit
// gives nullopt, never a partly filled value.
std::optional<SemVer> parseSemVer(QString text) {
    text = text.trimmed();
    if (text.startsWith(QLatin1Char('v')) || text.startsWith(QLatin1Char('V')))
        text.remove(0, 1);
    // The three numbers are all required and take no leading zeros, so 1.2 and 01.2.3 are both
    // refused.
    static const QRegularExpression re(QStringLiteral(
        "^(0|[1-9]\\d*)\\.(0|[1-9]\\d*)\\.(0|[1-9]\\d*)(?:-([0-9A-Za-z.-]+))?(?:\\+[0-9A-Za-z.-]+)?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    SemVer v;
    v.major = m.captured(1).toLongLong();
    v.minor = m.captured(2).toLongLong();
    v.patch = m.captured(3).toLongLong();
    if (m.hasCaptured(4) && !m.captured(4).isEmpty())
        v.pre = m.captured(4).split(QLatin1Char('.'));
    return v;
}

// Semantic-version precedence: -1, 0 or 1.
int compare(const SemVer& a, const SemVer& b) {
    for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}}) {
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When the numbers are equal, the side without a pre-release part wins: 1.0.0 ranks above
    // 1.0.0-rc.1.
    if (a.pre.isEmpty() || b.pre.isEmpty())
        return a.pre.isEmpty() == b.pre.isEmpty() ? 0 : (a.pre.isEmpty() ? 1 : -1);
    for (int i = 0; i < qMin(a.pre.size(), b.pre.size()); ++i) {
        bool an = false, bn = false;
        const qint64 ai = a.pre[i].toLongLong(&an), bi = b.pre[i].toLongLong(&bn);
        // Numeric parts compare as numbers, so beta.11 ranks above beta.2, which a text comparison
        // would reverse.
        if (an && bn && ai != bi)
            return ai < bi ? -1 : 1;
        // A numeric part ranks below a textual one in the same position: rc.1 comes before
        // rc.beta.
        if (an != bn)
            return an ? -1 : 1;
        if (!an && a.pre[i] != b.pre[i])
            return a.pre[i] < b.pre[i] ? -1 : 1;
    }
    // The shared parts are all equal here, so the longer list wins: alpha comes before alpha.1.
    return a.pre.size() == b.pre.size() ? 0 : (a.pre.size() < b.pre.size() ? -1 : 1);
}

bool isPlainFileName(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._+-]*$"));
    return re.match(name).hasMatch() && !name.contains(QLatin1String(".."));
}

} // namespace

// Answers 204 when there is nothing to offer and the manifest when latest.json is newer than the
// caller's version. The caller's version is parsed first, so a malformed one gets 400 even when no
// releases directory is set.
Response ServerCore::updater(Context& c) {
    const QString target = c.params.value(0);
    const QString arch = c.params.value(1);
    const std::optional<SemVer> current = parseSemVer(c.params.value(2));
    if (!current)
        return Response::error(400, QStringLiteral("Version courante invalide."),
                               QStringLiteral("invalid_version"));
    if (m_opt.releasesDir.isEmpty())
        return Response::empty(204);
    QFile file(QDir(m_opt.releasesDir).filePath(QStringLiteral("latest.json")));
    if (!file.exists())
        return Response::empty(204);
    // A manifest that exists but cannot be opened is an error; answering 204 would tell the client
    // it is up to date.
    if (!file.open(QIODevice::ReadOnly))
        return Response::error(500, QStringLiteral("Manifeste de publication illisible."),
                               QStringLiteral("bad_manifest"));
    QJsonParseError perr{};
    QJsonObject manifest = QJsonDocument::fromJson(file.readAll(), &perr).object();
    const QString versionText = manifest.contains("version") ? manifest.value("version").toString()
                                                             : manifest.value("name").toString();
    const std::optional<SemVer> offered = parseSemVer(versionText);
    // Broken JSON yields an empty object and thus an empty version, so both failures can be tested
    // together here.
    if (perr.error != QJsonParseError::NoError || !offered)
        return Response::error(500, QStringLiteral("Manifeste de publication invalide."),
                               QStringLiteral("bad_manifest"));
    // An equal version is not an update, and replacing latest.json with an older one downgrades
    // nobody. Build parts do not count: 1.2.0+2 is not newer than 1.2.0+1.
    if (compare(*offered, *current) <= 0)
        return Response::empty(204);

    // Package addresses written as bare file names are served from here.
    QString host = QString::fromUtf8(c.request.header("host"));
    if (host.isEmpty())
        host = QStringLiteral("%1:%2").arg(m_opt.address.toString()).arg(m_port);
    // Works on a copy and returns it, so callers must store the result. The name is
    // percent-encoded, which turns a plus sign into %2B; filling both places in one arg call keeps
    // that %2 from being read as a place marker.
    auto absolute = [&](QJsonObject entry) {
        const QString url = entry.value("url").toString();
        if (!url.isEmpty() && !url.contains(QLatin1String("://")))
            entry.insert("url",
                         QStringLiteral("http://%1/releases/%2").arg(host, QUrl::toPercentEncoding(url)));
        return entry;
    };

    if (manifest.contains("platforms")) {
        QJsonObject platforms = manifest.value("platforms").toObject();
        const QString key = target + QLatin1Char('-') + arch;
        bool forThisPlatform = false;
        for (auto it = platforms.begin(); it != platforms.end(); ++it) {
            // Matches the exact key or the key followed by a hyphen and a suffix. For windows-x86,
            // the entry windows-x86-msi counts but windows-x86_64 does not.
            if (it.key() == key || it.key().startsWith(key + QLatin1Char('-')))
                forThisPlatform = true;
            it.value() = absolute(it.value().toObject());
        }
        if (!forThisPlatform)
            return Response::empty(204);
        // platforms is a copy of the manifest's value, so the rewritten addresses reach the answer
        // only through this insert.
        manifest.insert("platforms", platforms);
    } else {
        // Without a platforms table the manifest is itself the single entry, and target and arch
        // play no part in the choice.
        manifest = absolute(manifest);
    }
    return Response::json(manifest);
}

Response ServerCore::releaseFile(Context& c) {
    const QString name = c.params.value(0);
    if (m_opt.releasesDir.isEmpty() || !isPlainFileName(name))
        return Response::error(404, QStringLiteral("Fichier introuvable."), QStringLiteral("not_found"));
    const QDir dir(m_opt.releasesDir);
    const QFileInfo info(dir.filePath(name));
    // Both sides are resolved through symbolic links. A link inside the directory that points to a
    // file elsewhere is refused, while a releases directory that is itself a link still works.
    if (!info.isFile() || info.canonicalPath() != QFileInfo(dir.absolutePath()).canonicalFilePath())
        return Response::error(404, QStringLiteral("Fichier introuvable."), QStringLiteral("not_found"));
    QFile f(info.filePath());
    if (!f.open(QIODevice::ReadOnly))
        return Response::error(404, QStringLiteral("Fichier introuvable."), QStringLiteral("not_found"));
    Response r;
    r.contentType = name.endsWith(QLatin1String(".json")) ? "application/json" : "application/octet-stream";
    r.body = f.readAll();
    return r;
}

} // namespace devserver
