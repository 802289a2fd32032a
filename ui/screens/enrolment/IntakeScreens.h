/*
 * Declares the Qt screens that list pre-enrolment files, create one at the desk, complete one up
 * to a class proposal, and confirm an enrolled student's class. Four of the five share one path:
 * load() awaits the subclass's fetch(), and the answer goes as a single JSON value to
 * showPayload(), which fills the widgets. The new-file screen stands outside that path, with its
 * own load() and a create() whose progress is kept in members. Actions run as coroutines on the
 * screen object, so state that must outlast a reload is held in fields rather than in labels.
 */
#pragma once

#include "ui/kit/RecordsModel.h"
#include "ui/screens/common/ServerViewScreen.h"
#include "ui/screens/enrolment/Intake.h"

#include <QHash>
#include <QPixmap>
#include <QSet>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace brevaro::kit {
// Forward declarations are enough here because these types appear only as pointers. RecordsModel
// needs its full header: it is a template, and the inline accessors below call its rows().
class Badge;
class DateField;
class RecordsView;
class Selector;
} // namespace brevaro::kit

namespace brevaro::screens::enrolment {

// The frame of the intake and confirmation screens: the server-view family's
// loading, failure box, retry and offline notice over live calls, without a
// snapshot. An answer that comes after the screen was left, or after a later
// load began, is dropped.
class LiveView : public common::ServerViewScreen {
    Q_OBJECT
public:
    LiveView(shell::AppContext& context, Page page, QWidget* parent = nullptr);

protected:
    // Subclasses override fetch() and showPayload() and leave this one alone, since the handling
    // of failures and late answers sits here.
    QCoro::Task<> load() override;
    // The answer shown by showPayload; throws on failure.
    virtual QCoro::Task<QJsonValue> fetch() = 0;
    // The context's client; throws without one, which the load shows.
    sync::ApiClient& api() const;

private:
    // Identifies the latest load. If a second load begins while the first still waits, the first
    // answer is stale even when it arrives last, and must not overwrite the newer one. Private, so
    // that a subclass cannot disturb the check.
    int m_generation = 0;
};

// "/educateur/rentree": the school's pre-enrolment files.
class IntakeListScreen : public LiveView {
    Q_OBJECT
public:
    // An inline static member may be defined in the header and still be one object for the whole
    // program, so other code can compare a label's text with this constant.
    inline static const QString kEmptyText =
        QStringLiteral("Aucun dossier de préinscription en attente pour votre établissement.");

    explicit IntakeListScreen(shell::AppContext& context, QWidget* parent = nullptr);

    // Dereferences m_model without a check, so the model has to be set before the first call. Read
    // the rows again after a load instead of keeping the reference.
    const QList<intake::FileSummary>& files() const { return m_model->rows(); }
    kit::RecordsView* list() const { return m_list; }
    QPushButton* createButton() const { return m_create; }

protected:
    QCoro::Task<QJsonValue> fetch() override;
    void showPayload(const QJsonValue& payload) override;

private:
    kit::RecordsModel<intake::FileSummary>* m_model = nullptr;
    kit::RecordsView* m_list = nullptr;
    QPushButton* m_create = nullptr;
};

// One document of the new file: its toggle and its file button.
struct DocumentControls {
    // Both pointers start null, and the by-code lookups depend on it: QHash::value() returns a
    // default-constructed DocumentControls for an unknown code, so the caller gets two null
    // pointers, not garbage. Test them before use.
    QPushButton* toggle = nullptr;
    QPushButton* attach = nullptr;
};

// "/educateur/rentree/nouveau": a file for a family at the desk.
class NewFileScreen : public common::Screen {
    Q_OBJECT
public:
    inline static const QString kCreateText = QStringLiteral("Créer le dossier");
    inline static const QString kCreateFailed = QStringLiteral("Dossier non créé.");

    explicit NewFileScreen(shell::AppContext& context, QWidget* parent = nullptr);

    QLabel* loadingLabel() const { return m_loading; }
    QLabel* errorLine() const { return m_error; }
    QWidget* form() const { return m_form; }
    QLineEdit* lastNameField() const { return m_lastName; }
    QLineEdit* firstNameField() const { return m_firstName; }
    kit::Selector* sexField() const { return m_sex; }
    kit::Selector* levelField() const { return m_level; }
    kit::Selector* statusField() const { return m_status; }
    QLineEdit* despsField() const { return m_desps; }
    kit::Selector* categoryField() const { return m_category; }
    QLabel* documentsTitle() const { return m_documentsTitle; }
    QLineEdit* parentNameField() const { return m_parentName; }
    QLineEdit* parentPhoneField() const { return m_parentPhone; }
    QPushButton* photoButton() const { return m_photoButton; }
    QLabel* photoPreview() const { return m_preview; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* createButton() const { return m_create; }
    // The controls of a document of the chosen category.
    DocumentControls documentControls(const QString& code) const { return m_documents.value(code); }

protected:
    // Derived from Screen, not LiveView, so LiveView's dropping of late answers does not cover
    // this load.
    QCoro::Task<> load() override;

private:
    void showDocuments();
    void updateCreateButton();
    void choosePhoto();
    void toggleDocument(const QString& code);
    void attachDocument(const QString& code);
    void showMark(const QString& code);
    // Each co_await returns to the event loop, so the form stays live while a step is under way.
    // What a later attempt needs to know is therefore kept in the members below, not in the
    // coroutine's locals, which vanish when it ends.
    QCoro::Task<> create();
    // An empty optional stands for no file, so check it before reading the value.
    std::optional<host::ChosenFile> chooseFile(host::FileFilter filter);

    QList<intake::Level> m_levels;
    QList<intake::Category> m_categories;
    intake::DocumentMarks m_marks;
    std::optional<host::ChosenFile> m_photo;
    // Once the file exists a failed step is resumed, never a second file.
    QString m_createdId;
    // Together with m_createdId and m_sentCodes this forms one record of progress. All three
    // belong to the same created file: clearing one alone would make a resumed attempt repeat or
    // skip a step.
    bool m_categorySent = false;
    QSet<QString> m_sentCodes;
    // A second click can arrive while create() is suspended. The flag guards against it only if it
    // is set before the first co_await and cleared on every way out, failure included.
    bool m_busy = false;

    // These pointers do not own their widgets; Qt deletes child widgets together with their
    // parent.
    QLabel* m_loading = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_form = nullptr;
    QLabel* m_preview = nullptr;
    QPushButton* m_photoButton = nullptr;
    QLineEdit* m_lastName = nullptr;
    QLineEdit* m_firstName = nullptr;
    kit::Selector* m_sex = nullptr;
    kit::Selector* m_level = nullptr;
    kit::Selector* m_status = nullptr;
    QWidget* m_despsRow = nullptr;
    QLineEdit* m_desps = nullptr;
    kit::Selector* m_category = nullptr;
    QLabel* m_documentsTitle = nullptr;
    QWidget* m_documentsBox = nullptr;
    QHash<QString, DocumentControls> m_documents;
    QLineEdit* m_parentName = nullptr;
    QLineEdit* m_parentPhone = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_create = nullptr;
};

// "/educateur/rentree/:id": one file, its documents and its class proposal.
class FileScreen : public LiveView {
    Q_OBJECT
public:
    inline static const QString kCategoryFailed = QStringLiteral("Catégorie non modifiée.");
    inline static const QString kActionFailed = QStringLiteral("Échec.");

    FileScreen(shell::AppContext& context, QString id, QWidget* parent = nullptr);

    const intake::FileRecord& record() const { return m_record; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* levelLabel() const { return m_levelLine; }
    QLabel* amountLabel() const { return m_amount; }
    QLabel* thumbnail() const { return m_thumbnail; }
    // A null pixmap covers both a photo not yet loaded and a file without one; the two look the
    // same from here.
    bool hasPhoto() const { return !m_photo.isNull(); }
    QPushButton* identityToggle() const { return m_identityToggle; }
    QWidget* identitySection() const { return m_identity; }
    // The identity fields exist once the section was first opened.
    QLineEdit* identityField(const QString& key) const { return m_identityTexts.value(key); }
    kit::Selector* sexField() const { return m_sex; }
    kit::Selector* statusField() const { return m_status; }
    kit::DateField* birthDateField() const { return m_birthDate; }
    QCheckBox* repeatingField() const { return m_repeating; }
    QPushButton* saveIdentityButton() const { return m_saveIdentity; }
    QLabel* identityResult() const { return m_identityResult; }
    // Returns null for a key that has no field.
    QLineEdit* detailField(const QString& key) const { return m_detailTexts.value(key); }
    kit::Selector* relationshipField() const { return m_relationship; }
    QPushButton* saveDetailsButton() const { return m_saveDetails; }
    QLabel* detailsResult() const { return m_detailsResult; }
    // The part rebuilt at each load: category, documents, proposal.
    QWidget* documentsPart() const { return m_documentsPart; }
    // This badge and the other widgets of the documents part last only until the next load
    // rebuilds it. Call the accessor again after a load, since a kept raw pointer would dangle.
    kit::Badge* complianceBadge() const { return m_badge; }
    QLabel* categoryError() const { return m_categoryError; }
    QPushButton* categoryButton(const QString& code) const;
    QPushButton* changeCategoryLink() const { return m_changeLink; }
    DocumentControls documentControls(const QString& code) const { return m_documents.value(code); }
    // Null when the code has no row in the current documents part.
    QLabel* documentError(const QString& code) const { return m_documentErrors.value(code); }
    kit::Selector* classField() const { return m_classField; }
    QPushButton* proposeButton() const { return m_propose; }
    QLabel* proposalResult() const { return m_proposalResult; }
    QLabel* proposalRefusal() const { return m_refusal; }

protected:
    // showPayload() receives one value only, so whatever it needs from the server must be packed
    // into the value returned here.
    QCoro::Task<QJsonValue> fetch() override;
    void showPayload(const QJsonValue& payload) override;

private:
    void buildIdentity(QVBoxLayout* layout);
    // Separate from buildIdentity() because the fields are created at the first opening of the
    // section. Until then their pointers are null and m_identityTexts is empty, so code that fills
    // or reads them has to allow for that.
    void buildIdentityFields();
    void fillIdentity();
    void buildDetails(QVBoxLayout* layout);
    void fillFields();
    void showDocumentsPart(const QList<intake::AvailableClass>& classes);
    QWidget* categoryButtons(const QStringList& codes);
    QWidget* documentRow(const QString& code);
    QWidget* proposalBox(const QList<intake::AvailableClass>& classes);
    // Describes fields that exist only after buildIdentityFields() has run, so call it only from
    // then on.
    QJsonObject identityBody() const;
    QJsonObject detailsBody() const;
    QCoro::Task<> loadPhoto();
    // The code is taken by value on purpose: a coroutine copies such a parameter into its frame,
    // while a reference could dangle after the first suspension.
    QCoro::Task<> setCategory(QString code);
    // A document's call; its failure stays beside the document after the reload.
    QCoro::Task<> sendDocument(QString code, std::function<QCoro::Task<>()> call);
    // As ordinary functions these two may take the code by reference, which need only live until
    // they return. sendDocument() takes both code and callable by value; if the callable is a
    // lambda coroutine, its captures live in that object and must survive until the call ends.
    void toggleDocument(const QString& code);
    void attachDocument(const QString& code);
    // A save with its button disabled meanwhile and its result beside it.
    QCoro::Task<> save(QPushButton* button, QLabel* result, std::function<QCoro::Task<>()> call, QString success);
    // save() holds its button and label across the awaited call, so it may be given only widgets
    // that a reload keeps. The identity and details widgets qualify; those of the documents part
    // do not.
    void saveIdentity();
    void saveDetails();
    QCoro::Task<> propose();

    QString m_id;
    intake::FileRecord m_record;
    bool m_filled = false;
    // Kept apart from m_photo, whose null state cannot tell a photo never asked for from one asked
    // for without result.
    bool m_photoAsked = false;
    QPixmap m_photo;
    bool m_otherCategoriesShown = false;
    // This text and the next two fields are stored outside the labels because the labels are
    // replaced with the documents part. After a failed call and a reload, the new labels can be
    // filled again only from here.
    QString m_categoryFailure;
    QHash<QString, QString> m_documentFailures;
    QString m_proposalText;

    QLabel* m_thumbnail = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_levelLine = nullptr;
    QLabel* m_amount = nullptr;
    QPushButton* m_identityToggle = nullptr;
    QWidget* m_identity = nullptr;
    QHash<QString, QLineEdit*> m_identityTexts;
    kit::Selector* m_sex = nullptr;
    kit::Selector* m_status = nullptr;
    kit::DateField* m_birthDate = nullptr;
    QCheckBox* m_repeating = nullptr;
    QPushButton* m_saveIdentity = nullptr;
    QLabel* m_identityResult = nullptr;
    QHash<QString, QLineEdit*> m_detailTexts;
    kit::Selector* m_relationship = nullptr;
    QPushButton* m_saveDetails = nullptr;
    QLabel* m_detailsResult = nullptr;
    QWidget* m_documentsPart = nullptr;
    kit::Badge* m_badge = nullptr;
    QLabel* m_categoryError = nullptr;
    // The maps and pointers from here on that refer to the documents part must be renewed at each
    // rebuild. An entry left over from the previous category would point to a deleted button.
    QHash<QString, QPushButton*> m_categoryButtons;
    QPushButton* m_changeLink = nullptr;
    QWidget* m_otherCategories = nullptr;
    QHash<QString, DocumentControls> m_documents;
    QHash<QString, QLabel*> m_documentErrors;
    kit::Selector* m_classField = nullptr;
    QPushButton* m_propose = nullptr;
    QLabel* m_proposalResult = nullptr;
    QLabel* m_refusal = nullptr;
};

// "/director/classes-a-confirmer": enrolled students whose class is to be confirmed.
class ConfirmationListScreen : public LiveView {
    Q_OBJECT
public:
    inline static const QString kEmptyText = QStringLiteral("Aucune classe en attente de confirmation.");

    explicit ConfirmationListScreen(shell::AppContext& context, QWidget* parent = nullptr);

    // Like files() on the intake list, this needs m_model to be set already.
    const QList<intake::ConfirmationEntry>& entries() const { return m_model->rows(); }
    kit::RecordsView* list() const { return m_list; }

protected:
    QCoro::Task<QJsonValue> fetch() override;
    void showPayload(const QJsonValue& payload) override;

private:
    kit::RecordsModel<intake::ConfirmationEntry>* m_model = nullptr;
    kit::RecordsView* m_list = nullptr;
};

// "/director/classes-a-confirmer/:id": the confirmation of one class.
class ConfirmClassScreen : public LiveView {
    Q_OBJECT
public:
    inline static const QString kConfirmText = QStringLiteral("Confirmer la classe");
    inline static const QString kFailed = QStringLiteral("Confirmation impossible.");

    ConfirmClassScreen(shell::AppContext& context, QString id, QWidget* parent = nullptr);

    kit::Selector* classField() const { return m_classField; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* backLink() const { return m_back; }

protected:
    QCoro::Task<QJsonValue> fetch() override;
    void showPayload(const QJsonValue& payload) override;

private:
    // Suspends during the server call, so the screen can be used or left before it resumes.
    QCoro::Task<> confirm();

    // Taken once at construction and used for the screen's whole life; another class confirmation
    // needs another screen object.
    QString m_id;
    kit::Selector* m_classField = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_back = nullptr;
    // Bars a second confirmation while the first is suspended. A way out that left it set would
    // block further attempts on this screen.
    bool m_busy = false;
};

} // namespace brevaro::screens::enrolment
