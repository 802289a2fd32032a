/*
 * Builds the address of an update query and turns the JSON reply into a checked Release. The
 * platform description fills the endpoint template and later selects the matching download in the
 * manifest. parseManifest relies on the version and date checks here and throws HostError at the
 * first field that does not hold. SemVer also provides the ordering of two versions.
 */
#include "host/update/Manifest.h"

#include "host/Config.h"
#include "host/api/HostError.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>
#include <QUrl>

namespace brevaro::host::update {

Platform currentPlatform() {
    Platform p;
#if defined(Q_OS_MACOS)
    p.target = QStringLiteral("darwin");
#elif defined(Q_OS_WIN)
    p.target = QStringLiteral("windows");
#else
    p.target = QStringLiteral("linux");
#endif
    // This is the architecture the program was built for, not that of the machine, so an x86_64
    // build running under emulation still asks for x86_64. Names other than arm64 pass through
    // unchanged.
    const QString cpu = QSysInfo::buildCpuArchitecture();
    p.arch = cpu == QLatin1String("arm64")    ? QStringLiteral("aarch64")
             : cpu == QLatin1String("x86_64") ? QStringLiteral("x86_64")
                                              : cpu;
    return p;
}

// Values are percent-encoded before they go in, so version 1.2.0+5 becomes 1.2.0%2B5. Placeholders
// with other names stay in the result as they are.
QString buildEndpoint(const QString& templ, const Platform& platform, const QString& currentVersion) {
    const QList<std::pair<QString, QString>> vars{{QStringLiteral("target"), platform.target},
                                                  {QStringLiteral("arch"), platform.arch},
                                                  {QStringLiteral("current_version"), currentVersion}};
    QString out = templ;
    for (const auto& [name, value] : vars) {
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(value));
        out.replace(QStringLiteral("{{%1}}").arg(name), encoded);
        // Covers templates whose braces were already percent-encoded, with hex digits in either
        // case. Here arg replaces %1 because it is the lowest-numbered marker; the %7 sequences,
        // which look like markers too, survive.
        out.replace(QStringLiteral("%7B%7B%1%7D%7D").arg(name), encoded, Qt::CaseInsensitive);
    }
    return out;
}

// Accepts surrounding whitespace and one leading v: "v1.4.0-rc.1+77" gives 1, 4, 0 and the
// pre-release "rc.1". Build metadata after the plus sign is checked for form but not kept. Text
// that does not fit yields nullopt rather than an exception.
std::optional<SemVer> SemVer::parse(QString text) {
    text = text.trimmed();
    if (text.startsWith(QLatin1Char('v')) || text.startsWith(QLatin1Char('V')))
        text.remove(0, 1);
    static const QRegularExpression re(QStringLiteral(
        R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?(?:\+[0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*)?$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    SemVer v;
    bool ok1 = false, ok2 = false, ok3 = false;
    v.major = m.captured(1).toULongLong(&ok1);
    v.minor = m.captured(2).toULongLong(&ok2);
    v.patch = m.captured(3).toULongLong(&ok3);
    // The pattern does not limit the number of digits, so a part above 18446744073709551615
    // matches it and is refused only here.
    if (!ok1 || !ok2 || !ok3)
        return std::nullopt;
    v.preRelease = m.captured(4);
    // Numeric pre-release identifiers may not carry leading zeros.
    for (const QString& id : v.preRelease.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        bool numeric = false;
        id.toULongLong(&numeric);
        // Refuses "rc.01" but accepts "rc.0", and also "rc.01a", whose last identifier is not a
        // number.
        if (numeric && id.size() > 1 && id.startsWith(QLatin1Char('0')))
            return std::nullopt;
    }
    return v;
}

// Returns -1, 0 or 1. Versions that differ only in build metadata compare equal, since parse drops
// it.
int SemVer::compare(const SemVer& o) const {
    auto cmp = [](quint64 a, quint64 b) { return a < b ? -1 : (a > b ? 1 : 0); };
    if (int c = cmp(major, o.major))
        return c;
    if (int c = cmp(minor, o.minor))
        return c;
    if (int c = cmp(patch, o.patch))
        return c;
    // A pre-release ranks below the release itself.
    if (preRelease.isEmpty() || o.preRelease.isEmpty())
        return preRelease.isEmpty() == o.preRelease.isEmpty() ? 0 : (preRelease.isEmpty() ? 1 : -1);
    const QStringList a = preRelease.split(QLatin1Char('.'));
    const QStringList b = o.preRelease.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
        bool an = false, bn = false;
        const quint64 av = a[i].toULongLong(&an);
        const quint64 bv = b[i].toULongLong(&bn);
        // Two numbers compare by value, so rc.2 ranks below rc.10, which a text comparison would
        // reverse.
        if (an && bn) {
            if (int c = cmp(av, bv))
                return c;
        } else if (an != bn) {
            return an ? -1 : 1; // numeric identifiers rank lower
        } else if (int c = a[i].compare(b[i])) {
            return c < 0 ? -1 : 1;
        }
    }
    // When all shared identifiers match, the longer list wins: rc ranks below rc.1.
    return cmp(quint64(a.size()), quint64(b.size()));
}

// The pattern settles only the layout; the ranges are checked afterwards. QDate rejects days
// missing from the calendar, such as 2023-02-29. A space is accepted in place of the T.
bool isRfc3339(const QString& text) {
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(\.\d+)?([Zz]|[+-](\d{2}):(\d{2}))$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // 60 is allowed for a leap second.
    const int hour = m.captured(4).toInt(), minute = m.captured(5).toInt(), second = m.captured(6).toInt();
    if (!date.isValid() || hour > 23 || minute > 59 || second > 60)
        return false;
    // Groups 9 and 10 are filled only for a numeric offset such as +05:30; with Z they are empty
    // and there is nothing to check.
    if (m.capturedLength(9) > 0 && (m.captured(9).toInt() > 23 || m.captured(10).toInt() > 59))
        return false;
    return true;
}

namespace {

QString fieldMissing(const char* field) {
    return QStringLiteral("the `%1` field was not set on the updater response").arg(QLatin1String(field));
}

// A missing field, a null and an empty text all come back empty, so callers test isEmpty for
// required fields. A number, object or other type throws instead of passing as missing.
QString optionalText(const QJsonObject& obj, const char* field) {
    const QJsonValue v = obj.value(QLatin1String(field));
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isString())
        throw HostError(
            QStringLiteral("the `%1` field of the updater response is not a text").arg(QLatin1String(field)));
    return v.toString();
}

} // namespace

Release parseManifest(const QByteArray& body, const Platform& platform) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw HostError(QStringLiteral("the updater response is not a JSON object"));
    const QJsonObject obj = doc.object();

    Release r;
    r.rawJson = body;
    QString version = optionalText(obj, "version");
    // An empty version counts as missing, and name is then tried in its place.
    if (version.isEmpty())
        version = optionalText(obj, "name");
    if (version.isEmpty())
        throw HostError(fieldMissing("version"));
    const auto parsed = SemVer::parse(version);
    if (!parsed)
        throw HostError(QStringLiteral("the version `%1` of the updater response is not a semantic version")
                            .arg(version));
    if (version.startsWith(QLatin1Char('v')) || version.startsWith(QLatin1Char('V')))
        version.remove(0, 1);
    r.version = version.trimmed();
    r.notes = optionalText(obj, "notes");
    r.pubDate = optionalText(obj, "pub_date");
    if (!r.pubDate.isEmpty() && !isRfc3339(r.pubDate))
        throw HostError(
            QStringLiteral("the `pub_date` field of the updater response is not an RFC 3339 date: %1")
                .arg(r.pubDate));

    const QJsonValue platforms = obj.value(QLatin1String("platforms"));
    // Once platforms is present, the download comes from its entry alone; a url or signature at
    // the top level is not used as a fallback.
    if (!platforms.isUndefined() && !platforms.isNull()) {
        if (!platforms.isObject())
            throw HostError(QStringLiteral("the `platforms` field of the updater response is not an object"));
        const QJsonObject all = platforms.toObject();
        // The plain key first; then a key with an installer kind appended.
        QJsonValue entry = all.value(platform.key());
        if (!entry.isObject()) {
            for (auto it = all.begin(); it != all.end(); ++it) {
                // The hyphen keeps a key that merely begins with the same letters from matching.
                // QJsonObject iterates in key order, so of two entries ending in -appimage and
                // -deb the first is taken, whatever their order in the reply.
                if (it.key().startsWith(platform.key() + QLatin1Char('-')) && it.value().isObject()) {
                    entry = it.value();
                    break;
                }
            }
        }
        if (!entry.isObject())
            throw HostError(
                QStringLiteral("the platform `%1` was not found on the response `platforms` object")
                    .arg(platform.key()));
        const QJsonObject p = entry.toObject();
        r.url = optionalText(p, "url");
        r.signature = optionalText(p, "signature");
    } else {
        r.url = optionalText(obj, "url");
        r.signature = optionalText(obj, "signature");
    }
    if (r.url.isEmpty())
        throw HostError(fieldMissing("url"));
    if (r.signature.isEmpty())
        throw HostError(fieldMissing("signature"));
    // Strict mode refuses malformed addresses instead of repairing them. A relative address such
    // as "app.zip" has no scheme and fails the second test.
    const QUrl url(r.url, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        throw HostError(QStringLiteral("the `url` field of the updater response is not a web address"));
    return r;
}

// The three parts are joined by single spaces. The version goes in exactly as passed, so "v1.4.0"
// and "1.4.0" give different results.
QByteArray releaseComment(const QString& version, const Platform& platform) {
    return QByteArray(config::packageName) + ' ' + version.toUtf8() + ' ' + platform.key().toUtf8();
}

} // namespace brevaro::host::update
