#pragma once

// The back-to-school intake and the class confirmation as the server gives
// them: typed records, their French labels, and the calls. Nothing of it is
// stored on this machine.

#include "host/api/FileChooser.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

namespace brevaro::sync {
class ApiClient;
}

namespace brevaro::screens::enrolment::intake {

inline const QString kListAddress = QStringLiteral("/educateur/rentree");
inline const QString kNewFileAddress = QStringLiteral("/educateur/rentree/nouveau");
inline const QString kConfirmListAddress = QStringLiteral("/director/classes-a-confirmer");
QString fileAddress(const QString& id);
QString confirmAddress(const QString& id);

inline const QString kOfflineNotice = QStringLiteral("Vous êtes hors ligne. Les actions reprendront à la reconnexion.");
inline const QString kLoading = QStringLiteral("Chargement…");
inline const QString kLoadFailed = QStringLiteral("Chargement impossible.");

// Labels of the server's codes; an unknown code reads as it is.
QString statusLabel(const QString& code);
QString categoryLabel(const QString& code);
QString documentLabel(const QString& code);

// "NAFF — non affecté DESPS", "AFF — déjà affecté DESPS".
QList<QPair<QString, QString>> studentStatusOptions();
QList<QPair<QString, QString>> sexOptions();
QList<QPair<QString, QString>> relationshipOptions(); // without the placeholder

struct FileSummary {
    QString id;
    QString firstName;
    QString lastName;
    QString level;
    QString status;

    QString name() const;   // first and last name in capitals
    QString detail() const; // "6ème · À vérifier", empty parts left out
};

struct Level {
    QString id;
    QString label;
};

struct Category {
    QString code;
    QString label;
    QList<std::pair<QString, QString>> documents; // code, label
};

struct AvailableClass {
    QString id;
    QString name;
    qint64 headCount = 0;
    std::optional<qint64> capacity;
    qint64 fee = 0;

    QString seats() const; // "{effectif}/{capacite}", "∞" without a capacity
    QString proposalLabel() const;
    QString confirmationLabel() const;
};

struct DocumentMark {
    bool compliant = false;
    bool hasFile = false;
};

// One file as GET /educateur/preinscriptions/{id} answers.
struct FileRecord {
    QJsonObject file; // the "preinscription" object, for the form fields
    QStringList categories;
    QStringList required;
    bool compliant = false;

    QString text(const char* key) const;
    QString name() const;
    QString level() const;
    qint64 amountDue() const;
    qint64 amountPaid() const;
    QString category() const;
    bool hasPhoto() const;
    DocumentMark mark(const QString& code) const;
};

struct ConfirmationEntry {
    QString id;
    QString firstName;
    QString lastName;
    QString proposedClass;
    QString name() const;
};

// The server's lists and records as the screens read them.
QList<FileSummary> summariesOf(const QJsonArray& files);
FileRecord recordOf(const QJsonObject& data);
QList<AvailableClass> classesOf(const QJsonArray& classes);
QList<ConfirmationEntry> entriesOf(const QJsonArray& entries);

// The document choices of a new file, in the order they were first made.
class DocumentMarks {
public:
    struct Mark {
        QString code;
        bool compliant = false;
        std::optional<host::ChosenFile> file;
    };
    void setCompliant(const QString& code, bool compliant);
    // A file makes its document compliant.
    void attach(const QString& code, host::ChosenFile file);
    std::optional<Mark> mark(const QString& code) const;
    // Only the documents with a mark or a file.
    const QList<Mark>& marks() const { return m_marks; }

private:
    void keepOrDrop(qsizetype index);
    QList<Mark> m_marks;
};

// What "Créer le dossier" sends first.
struct NewFile {
    QString levelId;
    QString lastName;
    QString firstName;
    QString sex;
    QString status;
    QString despsNumber;
    QString parentName;
    QString parentPhone;
    std::optional<host::ChosenFile> photo;
};

// The calls. Ids go into paths as one percent-encoded segment. They take the
// client by reference, which outlives any screen that waits on them.
// The files of every page the server announces.
QCoro::Task<QJsonArray> fetchFiles(sync::ApiClient& api);
QCoro::Task<QList<Level>> fetchLevels(sync::ApiClient& api);
QCoro::Task<QList<Category>> fetchCategories(sync::ApiClient& api);
// The new file's id.
QCoro::Task<QString> createFile(sync::ApiClient& api, NewFile file);
QCoro::Task<> setCategory(sync::ApiClient& api, QString id, QString category);
QCoro::Task<> markDocument(sync::ApiClient& api, QString id, QString code, bool compliant);
QCoro::Task<> sendDocument(sync::ApiClient& api, QString id, QString code, host::ChosenFile file);
// The answer's data: read with recordOf.
QCoro::Task<QJsonObject> fetchFile(sync::ApiClient& api, QString id);
QCoro::Task<QJsonArray> fetchClasses(sync::ApiClient& api, QString id);
QCoro::Task<QByteArray> fetchPhoto(sync::ApiClient& api, QString id);
QCoro::Task<> saveIdentity(sync::ApiClient& api, QString id, QJsonObject identity);
QCoro::Task<> completeFile(sync::ApiClient& api, QString id, QJsonObject details);
QCoro::Task<> proposeClass(sync::ApiClient& api, QString id, qint64 classId);

QCoro::Task<QJsonArray> fetchToConfirm(sync::ApiClient& api);
QCoro::Task<QJsonArray> fetchClassesToConfirm(sync::ApiClient& api, QString id);
QCoro::Task<> confirmClass(sync::ApiClient& api, QString id, qint64 classId);

} // namespace brevaro::screens::enrolment::intake
