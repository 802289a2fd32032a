#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace brevaro::host::update {

// This build's platform as the update endpoint names it.
struct Platform {
    QString target; // linux, darwin or windows
    QString arch;   // x86_64 or aarch64
    QString key() const { return target + QLatin1Char('-') + arch; }
};

Platform currentPlatform();

// Replaces {{target}}, {{arch}} and {{current_version}} in the template, both
// where they are written plainly and where the template holds them
// percent-encoded. The values are percent-encoded.
QString buildEndpoint(const QString& templ, const Platform& platform, const QString& currentVersion);

// A semantic version: major.minor.patch with an optional pre-release; build
// metadata is accepted and ignored in comparisons.
struct SemVer {
    quint64 major = 0, minor = 0, patch = 0;
    QString preRelease;
    static std::optional<SemVer> parse(QString text); // a leading "v" is ignored
    int compare(const SemVer& other) const;           // <0, 0, >0 in precedence order
};

// The fields of a release manifest this platform needs.
struct Release {
    QString version; // without any leading "v"
    QString notes;   // empty when absent
    QString pubDate; // empty when absent; else RFC 3339
    QString url;
    QString signature; // Base64 of the .minisig text
    QByteArray rawJson;
};

// Parses a manifest in its single- or multi-platform form. Throws HostError
// with the reason when it is not usable on this platform.
Release parseManifest(const QByteArray& body, const Platform& platform);

bool isRfc3339(const QString& text);

// The trusted comment a release's signature must carry, as the release script
// writes it: the package name, the version and the platform. Binding the
// signature to them keeps an old signed package from being offered as a newer
// version, and one platform's package from being offered to another.
QByteArray releaseComment(const QString& version, const Platform& platform);

} // namespace brevaro::host::update
