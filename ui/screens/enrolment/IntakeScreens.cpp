/*
 * Builds the screens through which pre-enrolment files are listed, created and completed and a
 * pupil's class is confirmed. Four of the five screens load through LiveView: load() awaits the
 * screen's fetch(), drops an answer that a newer load has overtaken, and hands the rest to
 * showResult(), while showPayload() turns a payload into widgets. The new-file form loads its own
 * choices and sends its content in steps that can be resumed. On the page of one file the
 * documents part is rebuilt from each payload, but the form fields are filled once, so typed text
 * stays. A coroutine can outlive its screen, so a QPointer has to be tested after a wait before
 * members are touched.
 */
#include "ui/screens/enrolment/IntakeScreens.h"

#include "ui/kit/Badge.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/Colors.h"
#include "ui/kit/Delegates.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/Icon.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/RecordsView.h"
#include "ui/kit/Style.h"
#include "ui/runtime/French.h"
#include "ui/screens/common/ScreenParts.h"
#include "ui/screens/enrolment/StepParts.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/frame/ScreenRegistry.h"
#include "ui/sync/ApiClient.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace brevaro::screens::enrolment {

using namespace intake;

namespace {

// Side in pixels of the square photo labels; the placeholder icon of a new file is drawn at half
// of it, 48.
constexpr int kPhotoSize = 96;

const QString kCompliantOff = QStringLiteral("Conforme, dossier reçu");
const QString kCompliantOn = QStringLiteral("✓ Conforme, dossier reçu");
const QString kSelect = QStringLiteral("Sélectionner...");
const QString kUnreadableFile = QStringLiteral("Fichier illisible.");

// A wrapped plain line; body text unless a role is given.
QLabel* line(const QString& text, const char* role = "") {
    return common::cardLine(text, role);
}

// A result text beside a button: hidden until there is something to say.
QLabel* resultLine() {
    QLabel* label = line({}, "secondary");
    label->hide();
    return label;
}

// An empty text hides the label, so the same call both shows a result and takes an old one away.
void setResultText(QLabel* label, const QString& text) {
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

QLineEdit* textField(const QString& accessibleName) {
    auto* field = new QLineEdit;
    field->setAccessibleName(accessibleName);
    return field;
}

// Options are pairs of shown text and value. The value, an id or a code, is what value() gives
// back and what is sent to the server.
kit::Selector* selector(const QString& accessibleName, const QString& placeholder,
                        const QList<QPair<QString, QString>>& options) {
    auto* field = new kit::Selector(accessibleName);
    field->setPlaceholder(placeholder);
    field->setOptions(options);
    return field;
}

// The label without its required mark, as assistive technologies read it.
QString nameOf(const QString& label) {
    // "Nom *" becomes "Nom": the two characters chopped are the space and the star. A label
    // without that ending, such as "Lieu de naissance", comes back unchanged.
    QString name = label;
    if (name.endsWith(QStringLiteral(" *")))
        name.chop(2);
    return name;
}

// Sets the checked state, the text and the accessible name together so that they agree. The
// document's label goes into the accessible name because the toggles of all rows show the same
// text and could not be told apart when read aloud.
void setToggle(QPushButton* toggle, bool on, const QString& document) {
    // setChecked emits toggled but not clicked. The document handlers listen to clicked, so
    // showing a mark here does not count as a new choice of the user.
    toggle->setChecked(on);
    kit::setButtonText(toggle, on ? kCompliantOn : kCompliantOff);
    toggle->setAccessibleName((on ? kCompliantOn : kCompliantOff) + QStringLiteral(" — ") + document);
}

// Goes through setToggle at once, so that a fresh toggle already has its state and its accessible
// name before a handler is connected.
QPushButton* toggleButton(bool on, const QString& document) {
    QPushButton* toggle = kit::makeButton(kCompliantOff);
    toggle->setCheckable(true);
    setToggle(toggle, on, document);
    return toggle;
}

void setAttachText(QPushButton* button, const QString& text, const QString& document) {
    kit::setButtonText(button, text);
    button->setAccessibleName(text + QStringLiteral(" — ") + document);
}

// Scales until the shorter side is 96, without cropping: a 400 × 200 picture becomes 192 × 96. The
// fixed-size label that receives it then shows only a part of the longer side, with no empty
// bands.
QPixmap squared(const QPixmap& picture) {
    return picture.scaled(kPhotoSize, kPhotoSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}

// Empties a layout whose items are plain widgets, which is all that its two callers add. The
// widgets of a nested layout would not be deleted. Deletion is immediate, so a caller must also
// drop its own pointers to the old widgets, as showDocuments() and showDocumentsPart() do with
// their maps.
void clearLayout(QLayout* layout) {
    // takeAt(0) removes the item from the layout and returns null once nothing is left, which ends
    // the loop.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            delete w;
        // A taken item belongs to the caller, and deleting a widget's item does not delete the
        // widget, hence the two deletes.
        delete item;
    }
}

QHBoxLayout* rowLayout() {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    return row;
}

// Runs a server call; the failure's text, empty when it went through. The
// call is made at once, before the first wait.
QCoro::Task<QString> attempt(std::function<QCoro::Task<>()> call, QString fallback) {
    // The call is made inside the try, so an exception thrown before there is any task, such as
    // the one from api(), becomes a failure text too. The closures passed in read the screen's
    // members while call() runs, before the first wait, and this coroutine's frame keeps the
    // closure until the end.
    try {
        auto running = call();
        co_await std::move(running);
    } catch (const std::exception& e) {
        co_return failureText(e, fallback);
    }
    // Empty means success: callers test the text with isEmpty() and need no separate flag.
    co_return QString();
}

} // namespace

// ---- the live frame ---------------------------------------------------------

LiveView::LiveView(shell::AppContext& context, Page page, QWidget* parent)
    : ServerViewScreen(context, std::move(page), View{.loadingText = kLoading}, parent) {}

// Throws instead of returning null. Its callers here run inside a try, or in a task awaited inside
// one, so a missing client shows up like any other failed call.
sync::ApiClient& LiveView::api() const {
    if (!context().api)
        throw std::runtime_error("Client du serveur indisponible.");
    return *context().api;
}

// Loads may overlap, for instance when two actions on a file each end in a reload. Each load notes
// its own number, and only the newest may draw.
QCoro::Task<> LiveView::load() {
    // If load 1 is still waiting when load 2 starts, m_generation is 2. The answer of load 1 then
    // finds 1 != 2 and is dropped, whichever of the two comes first, so older data cannot replace
    // newer data.
    const int generation = ++m_generation;
    QPointer<LiveView> self(this);
    sync::DisplayResult result;
    try {
        // fetch() is the screen's own. What it throws, before or after its waits, comes out here
        // or at the co_await and becomes the error text of the result.
        auto fetching = fetch();
        result.payload = co_await std::move(fetching);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        result.error = failureText(e, kLoadFailed);
    }
    // The pointer is tested first: m_generation is a member and can be read only while the screen
    // exists. A failure that has been overtaken is dropped in the same way as an answer.
    if (!self || generation != m_generation)
        co_return;
    // The result carries either a payload or an error text, never both: a throwing fetch() leaves
    // the payload unset.
    showResult(result);
}

// ---- the file list ----------------------------------------------------------

IntakeListScreen::IntakeListScreen(shell::AppContext& context, QWidget* parent)
    : LiveView(context,
               {.title = QStringLiteral("Préinscription"),
                .subtitle = QStringLiteral("Vérifier les pièces et proposer une classe"),
                .offlineText = kOfflineNotice},
               parent) {
    m_create = kit::makeButton(QStringLiteral("Créer un dossier"), kit::ButtonKind::Primary, QStringLiteral("plus"));
    connect(m_create, &QPushButton::clicked, this, [this] { shell::navigateFrom(this, kNewFileAddress); });
    header()->addAction(m_create);

    // Two columns computed from each record. The full name also goes into the row title, so that a
    // row read aloud says whose file it opens.
    m_model = new kit::RecordsModel<FileSummary>(
        {{QStringLiteral("Élève"), [](const FileSummary& f) { return f.name(); }},
         {QStringLiteral("Niveau et statut"), [](const FileSummary& f) { return f.detail(); }}},
        this);
    m_model->setRowTitle([](const FileSummary& f) { return QStringLiteral("Ouvrir le dossier — ") + f.name(); });
    m_list = new kit::RecordsView;
    m_list->setModel(m_model);
    m_list->setCards(new kit::CardListDelegate({.title = 0, .lines = {{1, true}}}));
    m_list->setEmptyText(kEmptyText);
    m_list->setFitToRows(true);
    m_list->setAccessibleName(QStringLiteral("Dossiers de préinscription"));
    connect(m_list, &kit::RecordsView::rowActivated, this, [this](int row) {
        // A row outside the present rows is ignored, since row() would otherwise be asked for a
        // record that is not there.
        if (row >= 0 && row < m_model->rows().size())
            shell::navigateFrom(this, fileAddress(m_model->row(row).id));
    });
    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    // Started from this constructor and not from the base class: while LiveView is being
    // constructed, a virtual call would not yet reach this class's fetch(). Coming last, it also
    // finds the model and the view ready for the answer.
    reload();
}

// The array travels as a QJsonValue because the load is the same for all live screens, whatever
// the shape of their data; showPayload() unwraps it.
QCoro::Task<QJsonValue> IntakeListScreen::fetch() {
    auto fetching = intake::fetchFiles(api());
    co_return QJsonValue(co_await std::move(fetching));
}

// toArray() gives an empty array for anything that is not one, so an unexpected payload shows the
// empty list.
void IntakeListScreen::showPayload(const QJsonValue& payload) {
    m_model->setRows(summariesOf(payload.toArray()));
}

// ---- the new file -----------------------------------------------------------

NewFileScreen::NewFileScreen(shell::AppContext& context, QWidget* parent)
    : Screen(context,
             {.title = QStringLiteral("Nouveau dossier"),
              .subtitle = QStringLiteral("Famille présente au guichet"),
              .offlineText = kOfflineNotice},
             parent) {
    m_loading = line(kLoading, "tertiary");
    body()->addWidget(m_loading);
    m_error = makeErrorLine();
    body()->addWidget(m_error);

    m_form = new QWidget;
    // Hidden until load() is done, so that nobody fills in the form while its level and category
    // choices are still on their way.
    m_form->hide();
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    body()->addWidget(m_form);
    body()->addStretch(1);

    // 1. Photo.
    auto* photoCard = new kit::Card;
    auto* photoRow = rowLayout();
    m_preview = new QLabel;
    m_preview->setFixedSize(kPhotoSize, kPhotoSize);
    m_preview->setAlignment(Qt::AlignCenter);
    // Placeholder until choosePhoto() has a picture that can be decoded.
    m_preview->setPixmap(kit::renderIconPixmap(kit::builtinIconPath(QStringLiteral("user")),
                                               QColor(kit::color::tertiary), kPhotoSize / 2));
    m_preview->setAccessibleName(QStringLiteral("Aperçu de la photo"));
    photoRow->addWidget(m_preview);
    m_photoButton = kit::makeButton(QStringLiteral("Photo de l'élève"));
    connect(m_photoButton, &QPushButton::clicked, this, [this] { choosePhoto(); });
    photoRow->addWidget(m_photoButton, 0, Qt::AlignVCenter);
    photoRow->addStretch(1);
    photoCard->body()->addLayout(photoRow);
    form->addWidget(photoCard);

    // 2. Identity.
    auto* identity = new kit::Card;
    m_lastName = textField(QStringLiteral("Nom"));
    m_firstName = textField(QStringLiteral("Prénom(s)"));
    m_sex = selector(QStringLiteral("Sexe"), kSelect, sexOptions());
    // Made without options: the levels come from the server, and load() sets them. The category
    // selector below is filled the same way.
    m_level = selector(QStringLiteral("Niveau demandé"), kSelect, {});
    m_status = selector(QStringLiteral("Statut élève"), kSelect, studentStatusOptions());
    m_desps = textField(QStringLiteral("Matricule DESPS"));
    for (const auto& [label, field] : QList<std::pair<QString, QWidget*>>{{QStringLiteral("Nom *"), m_lastName},
                                                                          {QStringLiteral("Prénom(s) *"), m_firstName},
                                                                          {QStringLiteral("Sexe *"), m_sex},
                                                                          {QStringLiteral("Niveau demandé *"), m_level},
                                                                          {QStringLiteral("Statut élève *"), m_status}})
        identity->addWidget(new kit::FormRow(label, field));
    m_despsRow = new kit::FormRow(QStringLiteral("Matricule DESPS *"), m_desps);
    // Appears only for the status "AFF"; the valueChanged handler of m_status switches it.
    m_despsRow->hide();
    identity->addWidget(m_despsRow);
    form->addWidget(identity);

    // 3. Category and its documents.
    auto* category = new kit::Card;
    m_category = selector(QStringLiteral("Catégorie du dossier"), QStringLiteral("Choisir la catégorie..."), {});
    category->addWidget(new kit::FormRow(QStringLiteral("Catégorie du dossier"), m_category));
    m_documentsTitle = line({}, "sectionTitle");
    m_documentsTitle->hide();
    category->addWidget(m_documentsTitle);
    // Container for the document rows alone, so that showDocuments() can empty its layout without
    // touching the selector and the title above it.
    m_documentsBox = new QWidget;
    auto* documents = new QVBoxLayout(m_documentsBox);
    documents->setContentsMargins(0, 0, 0, 0);
    category->addWidget(m_documentsBox);
    form->addWidget(category);

    // 4. Parent.
    auto* parentCard = new kit::Card(QStringLiteral("Parent / tuteur"));
    m_parentName = textField(QStringLiteral("Nom du parent"));
    m_parentPhone = textField(QStringLiteral("Téléphone"));
    parentCard->addWidget(new kit::FormRow(QStringLiteral("Nom du parent *"), m_parentName));
    parentCard->addWidget(new kit::FormRow(QStringLiteral("Téléphone *"), m_parentPhone));
    form->addWidget(parentCard);

    // 5. Buttons.
    auto* buttons = rowLayout();
    m_cancel = kit::makeButton(QStringLiteral("Annuler"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { shell::navigateFrom(this, kListAddress); });
    m_create = kit::makeButton(kCreateText, kit::ButtonKind::Primary);
    connect(m_create, &QPushButton::clicked, this, [this] { create(); });
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_create);
    form->addLayout(buttons);

    // Any change to a required field checks the whole form again. Text fields and selectors need
    // separate loops because their signals differ, and the status has its own handler since it
    // also switches the DESPS row.
    for (QLineEdit* field : {m_lastName, m_firstName, m_parentName, m_parentPhone})
        connect(field, &QLineEdit::textChanged, this, [this] { updateCreateButton(); });
    for (kit::Selector* field : {m_sex, m_level})
        connect(field, &kit::Selector::valueChanged, this, [this] { updateCreateButton(); });
    connect(m_status, &kit::Selector::valueChanged, this, [this](const QString& status) {
        // Hiding the row keeps what was typed in it. create() reads the number only for "AFF", so
        // text left in a hidden row is not sent.
        m_despsRow->setVisible(status == QLatin1String("AFF"));
        updateCreateButton();
    });
    connect(m_category, &kit::Selector::valueChanged, this, [this] { showDocuments(); });
    // Puts the button in its first state, disabled, because the required fields are still empty.
    updateCreateButton();
    reload();
}

// Fills the two selectors from the server. A failed request does not block the form: its message
// is shown above, and the form appears with the choices that did arrive.
QCoro::Task<> NewFileScreen::load() {
    QPointer<NewFileScreen> self(this);
    QString failure;
    if (!context().api) {
        failure = kLoadFailed;
    } else {
        // Taken as a reference before the waits, because context() belongs to the screen and could
        // not be asked once the screen is gone; the client outlives the screen.
        sync::ApiClient& client = *context().api;
        // Both requests are under way before either answer is awaited.
        auto levels = intake::fetchLevels(client);
        auto categories = intake::fetchCategories(client);
        try {
            // Read into a local first: the screen may have closed during the wait, and only then
            // is it decided whether there is still a member to move the list into.
            QList<Level> read = co_await std::move(levels);
            if (self)
                m_levels = std::move(read);
        } catch (const std::exception& e) {
            failure = failureText(e, kLoadFailed);
        }
        // A try of its own, so that failed levels do not discard good categories. When both fail,
        // the message of the levels stays, as only an empty failure is replaced.
        try {
            QList<Category> read = co_await std::move(categories);
            if (self)
                m_categories = std::move(read);
        } catch (const std::exception& e) {
            if (failure.isEmpty())
                failure = failureText(e, kLoadFailed);
        }
    }
    if (!self)
        co_return;
    // The label is shown and the id is the value, so m_level->value() in create() is directly the
    // level id to send. Categories pair label and code likewise.
    QList<QPair<QString, QString>> levelOptions;
    for (const Level& level : m_levels)
        levelOptions.append({level.label, level.id});
    m_level->setOptions(levelOptions);
    QList<QPair<QString, QString>> categoryOptions;
    for (const Category& category : m_categories)
        categoryOptions.append({category.label, category.code});
    m_category->setOptions(categoryOptions);
    m_loading->hide();
    // With an empty failure this call passes an empty text, as create() does to clear the line
    // before a new attempt.
    setErrorLine(m_error, failure);
    m_form->show();
}

// Decides whether the form may be sent. Fields of blanks count as empty. The phone needs 8
// characters after trimming, and inner spaces count: "01 02 03" has exactly 8 and passes, while "
// 0102030 " trims to 7 and does not.
void NewFileScreen::updateCreateButton() {
    const bool filled = !m_lastName->text().trimmed().isEmpty() && !m_firstName->text().trimmed().isEmpty() &&
                        !m_parentName->text().trimmed().isEmpty() && !m_sex->value().isEmpty() &&
                        !m_level->value().isEmpty() && !m_status->value().isEmpty() &&
                        m_parentPhone->text().trimmed().size() >= 8;
    // A complete form still keeps the button disabled while create() is running, even if a field
    // is edited meanwhile.
    m_create->setEnabled(filled && !m_busy);
}

// An empty result means there is nothing to take over, whether the host offers no chooser, no file
// was returned or the file could not be read. Only the last case shows a message, so callers
// simply return.
std::optional<host::ChosenFile> NewFileScreen::chooseFile(host::FileFilter filter) {
    if (!context().host.files)
        return std::nullopt;
    try {
        return context().host.files->chooseFile(filter);
    } catch (const host::HostError& e) {
        qWarning().noquote() << "Fichier illisible:" << e.message();
        setErrorLine(m_error, kUnreadableFile);
        return std::nullopt;
    }
}

void NewFileScreen::choosePhoto() {
    std::optional<host::ChosenFile> chosen = chooseFile(host::FileFilter::Images);
    if (!chosen)
        return;
    // The preview changes only when Qt can decode the content. The chosen file itself is kept for
    // sending in either case.
    QPixmap picture;
    if (picture.loadFromData(chosen->content))
        m_preview->setPixmap(squared(picture));
    m_photo = std::move(chosen);
}

// Rebuilds the rows for the chosen category. The marks live in m_marks and not in the rows, so
// going to another category and back brings them up again through showMark().
void NewFileScreen::showDocuments() {
    clearLayout(m_documentsBox->layout());
    // The map's pointers went stale when the rows were deleted just above; cleared here, they
    // cannot be used by showMark().
    m_documents.clear();
    const QString code = m_category->value();
    const auto found = std::find_if(m_categories.cbegin(), m_categories.cend(),
                                    [&](const Category& c) { return c.code == code; });
    // Reached when no category is chosen or when the code is not among those loaded: the box stays
    // empty and its title hidden.
    if (found == m_categories.cend()) {
        m_documentsTitle->hide();
        return;
    }
    m_documentsTitle->setText(QStringLiteral("Documents à vérifier — ") + found->label);
    m_documentsTitle->show();
    for (const auto& [documentCode, label] : found->documents) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(line(label), 1);
        DocumentControls controls{toggleButton(false, label), kit::makeButton(QStringLiteral("+ Photo/scan"))};
        setAttachText(controls.attach, QStringLiteral("+ Photo/scan"), label);
        // A copy for the handlers to capture: documentCode refers into m_categories, whose entries
        // a later load replaces. It hides the outer code, which is the category's.
        const QString code = documentCode;
        connect(controls.toggle, &QPushButton::clicked, this, [this, code] { toggleDocument(code); });
        connect(controls.attach, &QPushButton::clicked, this, [this, code] { attachDocument(code); });
        layout->addWidget(controls.toggle);
        layout->addWidget(controls.attach);
        m_documentsBox->layout()->addWidget(row);
        m_documents.insert(code, controls);
        // showMark() receives only a code, so the label it needs for the accessible names is kept
        // on the row. It has to be set before the showMark() call below.
        row->setProperty("documentLabel", label);
        showMark(code);
    }
}

void NewFileScreen::showMark(const QString& code) {
    // A code without a row gives default controls, and the test on the toggle then ends the
    // method.
    const DocumentControls controls = m_documents.value(code);
    if (!controls.toggle)
        return;
    // The toggle's parent is the row, because adding it to the row's layout made it a child of
    // that widget.
    const QString label = controls.toggle->parentWidget()->property("documentLabel").toString();
    const std::optional<DocumentMarks::Mark> mark = m_marks.mark(code);
    // A document without a mark reads as not compliant and without a file.
    setToggle(controls.toggle, mark && mark->compliant, label);
    setAttachText(controls.attach,
                  mark && mark->file ? QStringLiteral("Fichier joint — reprendre") : QStringLiteral("+ Photo/scan"), label);
}

// The new state is derived from m_marks and not from the button, which has already flipped itself
// on the click. No mark or a non-compliant one becomes compliant, a compliant one is taken back,
// and showMark() then aligns the button.
void NewFileScreen::toggleDocument(const QString& code) {
    const std::optional<DocumentMarks::Mark> mark = m_marks.mark(code);
    m_marks.setCompliant(code, !(mark && mark->compliant));
    showMark(code);
}

void NewFileScreen::attachDocument(const QString& code) {
    std::optional<host::ChosenFile> chosen = chooseFile(host::FileFilter::ImagesOrPdf);
    if (!chosen)
        return;
    // Attaching also makes the document compliant, so showMark() has to refresh the toggle as well
    // as the attach button.
    m_marks.attach(code, std::move(*chosen));
    showMark(code);
}

// Creates the file, sets its category, then sends the documents, one call after another. Each
// finished step is remembered in m_createdId, m_categorySent or m_sentCodes. After a failure the
// next click therefore goes on from the step that failed and does not create a second file.
QCoro::Task<> NewFileScreen::create() {
    if (m_busy || !context().api)
        co_return;
    m_busy = true;
    updateCreateButton();
    setErrorLine(m_error, {});
    QPointer<NewFileScreen> self(this);
    sync::ApiClient& client = *context().api;
    try {
        // An id from an earlier attempt means that the file already exists on the server, and
        // creation is skipped.
        if (m_createdId.isEmpty()) {
            // The field values are copied before the wait, so the request does not depend on the
            // widgets while it is under way.
            NewFile file{.levelId = m_level->value(),
                         .lastName = m_lastName->text(),
                         .firstName = m_firstName->text(),
                         .sex = m_sex->value(),
                         .status = m_status->value(),
                         .parentName = m_parentName->text(),
                         .parentPhone = m_parentPhone->text(),
                         .photo = m_photo};
            // The number goes only with an assigned pupil, and only when typed.
            if (file.status == QLatin1String("AFF"))
                file.despsNumber = m_desps->text();
            auto creating = intake::createFile(client, std::move(file));
            const QString id = co_await std::move(creating);
            if (!self)
                co_return;
            // Noted before the category and the documents are tried, because a failure in those
            // must not lead to creating the file again.
            m_createdId = id;
            // The file exists: what it was created with can no longer change here.
            for (QWidget* field : std::initializer_list<QWidget*>{m_lastName, m_firstName, m_sex, m_level, m_status,
                                                                   m_desps, m_parentName, m_parentPhone, m_photoButton})
                field->setEnabled(false);
        }
        const QString id = m_createdId;
        const QString category = m_category->value();
        // The category is optional: without one this step is passed over and the documents follow
        // directly.
        if (!category.isEmpty() && !m_categorySent) {
            auto setting = intake::setCategory(client, id, category);
            co_await std::move(setting);
            if (!self)
                co_return;
            m_categorySent = true;
        }
        // A copy, because the document buttons still work during the waits and may change m_marks
        // while this loop is going through it.
        const QList<DocumentMarks::Mark> marks = m_marks.marks();
        for (const DocumentMarks::Mark& mark : marks) {
            if (m_sentCodes.contains(mark.code))
                continue;
            // A document with a file needs only the upload. One without a file is in the list
            // because it was marked compliant, hence the fixed true in the other call.
            if (mark.file) {
                auto sending = intake::sendDocument(client, id, mark.code, *mark.file);
                co_await std::move(sending);
            } else {
                auto marking = intake::markDocument(client, id, mark.code, true);
                co_await std::move(marking);
            }
            if (!self)
                co_return;
            // Recorded only after the call went through. With three documents of which the second
            // fails, the set holds the first; the next attempt skips that one and starts again at
            // the second.
            m_sentCodes.insert(mark.code);
        }
        shell::navigateFrom(this, fileAddress(id));
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setErrorLine(m_error, failureText(e, kCreateFailed));
    }
    m_busy = false;
    updateCreateButton();
}

// ---- one file ---------------------------------------------------------------

FileScreen::FileScreen(shell::AppContext& context, QString id, QWidget* parent)
    : LiveView(context, {.title = QStringLiteral("Dossier de préinscription"), .offlineText = kOfflineNotice}, parent)
    , m_id(std::move(id)) {
    // The file is asked for first, so that the server answers while the page
    // is being built; the answer is read once the screen is whole.
    reload();
    // content() gets three blocks: the head, the identity card and the documents part followed by
    // the details. Only m_documentsPart is emptied and rebuilt later; the others keep their
    // widgets for the life of the screen.
    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);

    // 1-2. Head and amount.
    auto* head = new kit::Card;
    auto* headRow = rowLayout();
    m_thumbnail = new QLabel;
    m_thumbnail->setFixedSize(kPhotoSize, kPhotoSize);
    m_thumbnail->setAccessibleName(QStringLiteral("Photo de l'élève"));
    m_thumbnail->hide();
    headRow->addWidget(m_thumbnail);
    auto* names = new QVBoxLayout;
    m_name = line({}, "sectionTitle");
    m_levelLine = line({}, "secondary");
    names->addWidget(m_name);
    names->addWidget(m_levelLine);
    auto* amountRow = rowLayout();
    amountRow->addWidget(line(QStringLiteral("Montant dû"), "secondary"));
    m_amount = line({}, "mono");
    amountRow->addWidget(m_amount, 1);
    names->addLayout(amountRow);
    headRow->addLayout(names, 1);
    head->body()->addLayout(headRow);
    layout->addWidget(head);

    buildIdentity(layout);

    m_documentsPart = new QWidget;
    auto* documents = new QVBoxLayout(m_documentsPart);
    documents->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_documentsPart);

    buildDetails(layout);
}

// Makes the card with its switch and an empty, hidden container. The fields follow on first
// opening, in buildIdentityFields().
void FileScreen::buildIdentity(QVBoxLayout* layout) {
    auto* card = new kit::Card;
    m_identityToggle = kit::makeButton(QStringLiteral("Modifier l'identité"), kit::ButtonKind::Ghost,
                                       QStringLiteral("chevron-down"));
    m_identityToggle->setCheckable(true);
    card->addWidget(m_identityToggle);
    m_identity = new QWidget;
    m_identity->hide();
    auto* fields = new QVBoxLayout(m_identity);
    fields->setContentsMargins(0, 0, 0, 0);
    connect(m_identityToggle, &QPushButton::toggled, this, [this](bool open) {
        // m_saveIdentity is null until the fields exist and so serves as the sign that they were
        // built. Closing and reopening keeps the same fields and what was typed in them.
        if (open && !m_saveIdentity)
            buildIdentityFields();
        m_identity->setVisible(open);
    });
    card->addWidget(m_identity);
    layout->addWidget(card);
}

// The section opens closed: its fields are made when first opened, filled
// from the file as loaded then.
void FileScreen::buildIdentityFields() {
    // The cast holds because buildIdentity() gave this widget a QVBoxLayout; addLayout() below
    // needs that type.
    auto* fields = static_cast<QVBoxLayout*>(m_identity->layout());
    // The key is the field's name in the server's record. fillIdentity() reads with it and
    // identityBody() writes with it, so it must be spelled the same in all three places.
    const auto addText = [&](const QString& key, const QString& label) {
        QLineEdit* field = textField(nameOf(label));
        m_identityTexts.insert(key, field);
        fields->addWidget(new kit::FormRow(label, field));
    };
    addText(QStringLiteral("nom"), QStringLiteral("Nom *"));
    addText(QStringLiteral("prenom"), QStringLiteral("Prénom(s) *"));
    m_sex = selector(QStringLiteral("Sexe"), kSelect, sexOptions());
    fields->addWidget(new kit::FormRow(QStringLiteral("Sexe *"), m_sex));
    m_birthDate = new kit::DateField(QStringLiteral("Date de naissance"));
    // A file may have no birth date; identityBody() then leaves the key out.
    m_birthDate->setEmptyAllowed(true);
    fields->addWidget(new kit::FormRow(QStringLiteral("Date de naissance"), m_birthDate));
    addText(QStringLiteral("lieu_naissance"), QStringLiteral("Lieu de naissance"));
    m_status = selector(QStringLiteral("Statut élève"), kSelect, studentStatusOptions());
    fields->addWidget(new kit::FormRow(QStringLiteral("Statut élève *"), m_status));
    addText(QStringLiteral("matricule_desps"), QStringLiteral("Matricule DESPS"));
    addText(QStringLiteral("ecole_precedente"), QStringLiteral("École précédente"));
    addText(QStringLiteral("classe_precedente"), QStringLiteral("Classe précédente"));
    m_repeating = new QCheckBox(QStringLiteral("Élève redoublant"));
    fields->addWidget(m_repeating);
    addText(QStringLiteral("nom_parent"), QStringLiteral("Nom du parent / tuteur *"));
    addText(QStringLiteral("telephone_parent"), QStringLiteral("Téléphone parent *"));
    auto* actions = rowLayout();
    m_saveIdentity = kit::makeButton(QStringLiteral("Enregistrer l'identité"), kit::ButtonKind::Primary);
    connect(m_saveIdentity, &QPushButton::clicked, this, [this] { saveIdentity(); });
    m_identityResult = resultLine();
    actions->addWidget(m_saveIdentity);
    actions->addWidget(m_identityResult, 1);
    fields->addLayout(actions);
    // If the record has already arrived, the fields take it over now. If not, they stay empty and
    // fillFields() fills them with the first payload.
    if (m_filled)
        fillIdentity();
}

void FileScreen::buildDetails(QVBoxLayout* layout) {
    auto* card = new kit::Card(QStringLiteral("Compléter les informations"));
    card->addWidget(line(QStringLiteral("Facultatif — n'empêche pas le passage à la caisse."), "tertiary"));
    // Takes a separate accessible name because the visible labels repeat: "Email" stands under
    // both the pupil and the parent and is read as "Email de l'élève" or "Email du parent".
    const auto addText = [&](const QString& key, const QString& label, const QString& accessibleName) {
        QLineEdit* field = textField(accessibleName);
        m_detailTexts.insert(key, field);
        card->addWidget(new kit::FormRow(label, field));
    };
    card->addWidget(line(QStringLiteral("Élève"), "sectionTitle"));
    addText(QStringLiteral("nationalite"), QStringLiteral("Nationalité"), QStringLiteral("Nationalité de l'élève"));
    addText(QStringLiteral("adresse_eleve"), QStringLiteral("Adresse"), QStringLiteral("Adresse de l'élève"));
    addText(QStringLiteral("telephone_eleve"), QStringLiteral("Téléphone"), QStringLiteral("Téléphone de l'élève"));
    addText(QStringLiteral("email_eleve"), QStringLiteral("Email"), QStringLiteral("Email de l'élève"));
    card->addWidget(line(QStringLiteral("Parent / tuteur"), "sectionTitle"));
    m_relationship = selector(QStringLiteral("Lien de parenté"), kSelect, relationshipOptions());
    card->addWidget(new kit::FormRow(QStringLiteral("Lien de parenté"), m_relationship));
    addText(QStringLiteral("email_parent"), QStringLiteral("Email"), QStringLiteral("Email du parent"));
    addText(QStringLiteral("profession_parent"), QStringLiteral("Profession / Fonction"),
            QStringLiteral("Profession / Fonction du parent"));
    addText(QStringLiteral("quartier_residence_parent"), QStringLiteral("Quartier de résidence"),
            QStringLiteral("Quartier de résidence du parent"));
    addText(QStringLiteral("numero_piece_identite_parent"), QStringLiteral("Numéro de pièce d'identité (CNI)"),
            QStringLiteral("Numéro de pièce d'identité (CNI) du parent"));
    auto* actions = rowLayout();
    m_saveDetails = kit::makeButton(QStringLiteral("Enregistrer les informations"), kit::ButtonKind::Primary);
    connect(m_saveDetails, &QPushButton::clicked, this, [this] { saveDetails(); });
    m_detailsResult = resultLine();
    actions->addWidget(m_saveDetails);
    actions->addWidget(m_detailsResult, 1);
    card->body()->addLayout(actions);
    layout->addWidget(card);
}

// Gathers what the page needs: the record first, then the classes if the record allows them. A
// failure in either request fails the whole load, while the photo goes its own way.
QCoro::Task<QJsonValue> FileScreen::fetch() {
    // The screen may be gone once an answer comes: it is touched only after
    // checking, and never across a wait.
    QPointer<FileScreen> self(this);
    sync::ApiClient& client = api();
    // Copied before the first wait, because the second request needs the id when m_id may already
    // be gone.
    const QString id = m_id;
    auto reading = intake::fetchFile(client, id);
    const QJsonObject data = co_await std::move(reading);
    const FileRecord record = recordOf(data);
    // The photo is asked for beside the classes rather than after them.
    if (self && record.hasPhoto() && !m_photoAsked) {
        // Set before the call, so that the reloads after later actions do not fetch the photo
        // again. A failed photo is not asked for again either.
        m_photoAsked = true;
        // Not awaited, so a slow photo does not hold up the page; loadPhoto() deals with its own
        // failures.
        loadPhoto();
    }
    QJsonArray classes;
    // Classes are asked for only when the file is compliant. Otherwise the array stays empty, and
    // showDocumentsPart() shows the refusal text in place of the class choice.
    if (record.compliant) {
        auto listing = intake::fetchClasses(client, id);
        classes = co_await std::move(listing);
    }
    // Both answers go into one object because a load hands over a single value; showPayload()
    // takes them apart under the same two keys.
    co_return QJsonObject{{QStringLiteral("record"), data}, {QStringLiteral("classes"), classes}};
}

// Runs after the first load and again after the reload that follows an action. Head, amount and
// documents are redrawn every time, the form fields only once.
void FileScreen::showPayload(const QJsonValue& payload) {
    const QJsonObject answer = payload.toObject();
    m_record = recordOf(answer.value(QStringLiteral("record")).toObject());
    header()->setTitle(m_record.name().isEmpty() ? QStringLiteral("Dossier de préinscription") : m_record.name());
    m_name->setText(m_record.name());
    m_levelLine->setText(m_record.level());
    // The paid part is added only when it is above zero, so a file without payment shows just the
    // amount due.
    QString amount = runtime::formatAmount(m_record.amountDue(), runtime::Suffix::F);
    if (m_record.amountPaid() > 0)
        amount += QStringLiteral(" (payé : %1)").arg(runtime::formatAmount(m_record.amountPaid(), runtime::Suffix::F));
    m_amount->setText(amount);
    if (!m_filled) {
        // Only for the first payload. Marking a document also reloads the file, and filling again
        // would wipe out what the user has typed but not yet saved.
        fillFields();
        m_filled = true;
    }
    showDocumentsPart(classesOf(answer.value(QStringLiteral("classes")).toArray()));
}

void FileScreen::fillIdentity() {
    // The map's keys are the record's field names, so one loop serves all the text fields. The
    // temporary UTF-8 bytes live until the end of the statement, long enough for text() to read
    // them.
    for (auto it = m_identityTexts.cbegin(); it != m_identityTexts.cend(); ++it)
        it.value()->setText(m_record.text(it.key().toUtf8().constData()));
    m_sex->setValue(m_record.text("sexe"));
    m_status->setValue(m_record.text("statut_eleve"));
    m_birthDate->setIsoValue(m_record.text("date_naissance"));
    m_repeating->setChecked(m_record.file.value(QStringLiteral("redoublant")).toBool());
}

// The identity fields may not exist yet, as they are built on first opening; buildIdentityFields()
// then does this part itself.
void FileScreen::fillFields() {
    if (m_saveIdentity)
        fillIdentity();
    for (auto it = m_detailTexts.cbegin(); it != m_detailTexts.cend(); ++it)
        it.value()->setText(m_record.text(it.key().toUtf8().constData()));
    m_relationship->setValue(m_record.text("lien_parente"));
}

// Runs beside the load. The thumbnail starts hidden and is shown only when the bytes arrive and
// can be decoded, so every failure leaves the head simply without a picture.
QCoro::Task<> FileScreen::loadPhoto() {
    QPointer<FileScreen> self(this);
    QByteArray bytes;
    try {
        sync::ApiClient& client = api();
        auto fetching = intake::fetchPhoto(client, m_id);
        bytes = co_await std::move(fetching);
    } catch (const std::exception& e) {
        // No thumbnail, and nothing else to say.
        qWarning().noquote() << "Photo du dossier:" << e.what();
        co_return;
    }
    if (!self)
        co_return;
    QPixmap picture;
    if (!picture.loadFromData(bytes))
        co_return;
    m_photo = squared(picture);
    m_thumbnail->setPixmap(m_photo);
    m_thumbnail->show();
}

// Null for a code that has no button at present.
QPushButton* FileScreen::categoryButton(const QString& code) const {
    return m_categoryButtons.value(code);
}

// Used for the first choice of a category and for changing it later. The buttons are entered in
// m_categoryButtons, which showDocumentsPart() has emptied beforehand.
QWidget* FileScreen::categoryButtons(const QStringList& codes) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    for (const QString& code : codes) {
        QPushButton* button = kit::makeButton(categoryLabel(code));
        connect(button, &QPushButton::clicked, this, [this, code] { setCategory(code); });
        m_categoryButtons.insert(code, button);
        row->addWidget(button);
    }
    row->addStretch(1);
    return box;
}

// Shows the document as the server's record has it, not as last clicked. The row is thrown away at
// the next payload, so nothing that must last may be kept in its widgets.
QWidget* FileScreen::documentRow(const QString& code) {
    const QString label = documentLabel(code);
    const DocumentMark mark = m_record.mark(code);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(line(label), 1);
    DocumentControls controls{toggleButton(mark.compliant, label), kit::makeButton({})};
    setAttachText(controls.attach,
                  mark.hasFile ? QStringLiteral("Fichier joint — remplacer") : QStringLiteral("+ Photo ou fichier"), label);
    connect(controls.toggle, &QPushButton::clicked, this, [this, code] { toggleDocument(code); });
    connect(controls.attach, &QPushButton::clicked, this, [this, code] { attachDocument(code); });
    layout->addWidget(controls.toggle);
    layout->addWidget(controls.attach);
    // The failure text comes from m_documentFailures because the label that was on show when the
    // call failed has been deleted by the reload since.
    QLabel* error = line(m_documentFailures.value(code), "fieldError");
    error->setVisible(!error->text().isEmpty());
    layout->addWidget(error);
    m_documents.insert(code, controls);
    m_documentErrors.insert(code, error);
    return row;
}

QWidget* FileScreen::proposalBox(const QList<AvailableClass>& classes) {
    auto* card = new kit::Card(QStringLiteral("Proposer une classe"));
    QList<QPair<QString, QString>> options;
    for (const AvailableClass& c : classes)
        options.append({c.proposalLabel(), c.id});
    // The class id is the value, as text; propose() turns it into a number.
    m_classField = selector(QStringLiteral("Choisir une classe"), QStringLiteral("Choisir une classe"), options);
    card->addWidget(m_classField);
    auto* actions = rowLayout();
    m_propose = kit::makeButton(QStringLiteral("Proposer cette classe"), kit::ButtonKind::Primary);
    m_propose->setEnabled(false);
    // The button is the connection's context object, so the connection ends when a rebuild deletes
    // the button, and the handler does not run for an old box.
    connect(m_classField, &kit::Selector::valueChanged, m_propose,
            [this](const QString& value) { m_propose->setEnabled(!value.isEmpty()); });
    connect(m_propose, &QPushButton::clicked, this, [this] { propose(); });
    m_proposalResult = resultLine();
    // The reload after a successful proposal replaces this box. Taking the text from
    // m_proposalText keeps the message readable in the new one.
    setResultText(m_proposalResult, m_proposalText);
    actions->addWidget(m_propose);
    actions->addWidget(m_proposalResult, 1);
    card->body()->addLayout(actions);
    return card;
}

// Draws one of three states: without a category, only the category buttons; with one and a
// compliant file, the documents and the class choice; otherwise the documents and the reason why
// the cash desk is not open yet.
void FileScreen::showDocumentsPart(const QList<AvailableClass>& classes) {
    QLayout* layout = m_documentsPart->layout();
    clearLayout(layout);
    // The maps and pointers below referred to widgets just deleted. They are reset before anything
    // is built, because not every state creates all of them: propose(), for example, relies on
    // m_classField being null without a proposal box.
    m_categoryButtons.clear();
    m_documents.clear();
    m_documentErrors.clear();
    m_badge = nullptr;
    m_changeLink = nullptr;
    m_otherCategories = nullptr;
    m_classField = nullptr;
    m_propose = nullptr;
    m_proposalResult = nullptr;
    m_refusal = nullptr;

    auto* card = new kit::Card;
    // Made in every state, since a category can be chosen with or without an earlier one. A
    // failure from before the rebuild is shown again.
    m_categoryError = line(m_categoryFailure, "fieldError");
    m_categoryError->setVisible(!m_categoryFailure.isEmpty());
    const QString category = m_record.category();
    if (category.isEmpty()) {
        card->addWidget(line(QStringLiteral("Catégorie de l'élève"), "sectionTitle"));
        card->addWidget(categoryButtons(m_record.categories));
        card->addWidget(m_categoryError);
        layout->addWidget(card);
        return;
    }
    auto* title = rowLayout();
    title->addWidget(line(categoryLabel(category), "sectionTitle"), 1);
    m_changeLink = kit::makeButton(QStringLiteral("Changer"), kit::ButtonKind::Ghost);
    m_changeLink->setAccessibleName(QStringLiteral("Changer la catégorie"));
    title->addWidget(m_changeLink);
    m_badge = m_record.compliant ? new kit::Badge(QStringLiteral("Autorisé pour la caisse"), kit::Tone::Green)
                                 : new kit::Badge(QStringLiteral("Fiche d'inscription en ligne requise"), kit::Tone::Amber);
    title->addWidget(m_badge);
    card->body()->addLayout(title);
    // The current category is taken out, so that only a real change is offered.
    QStringList others = m_record.categories;
    others.removeAll(category);
    m_otherCategories = categoryButtons(others);
    // Whether the list is open is kept in a member, so a reload caused by a document does not
    // close it under the user.
    m_otherCategories->setVisible(m_otherCategoriesShown);
    connect(m_changeLink, &QPushButton::clicked, this, [this] {
        m_otherCategoriesShown = !m_otherCategoriesShown;
        m_otherCategories->setVisible(m_otherCategoriesShown);
    });
    card->addWidget(m_otherCategories);
    card->addWidget(m_categoryError);
    for (const QString& code : m_record.required)
        card->addWidget(documentRow(code));
    layout->addWidget(card);

    if (m_record.compliant) {
        layout->addWidget(proposalBox(classes));
    } else {
        m_refusal = line(QStringLiteral("Fiche d'inscription en ligne à valider — le passage à la caisse n'est "
                                        "pas encore autorisé."),
                         "secondary");
        layout->addWidget(m_refusal);
    }
}

// Builds the body from the widgets and so needs the identity fields to exist, which holds because
// its caller is reached from the save button built with them.
QJsonObject FileScreen::identityBody() const {
    QJsonObject body;
    // These four go out even when empty, unlike the optional texts further down.
    for (const char* key : {"nom", "prenom", "nom_parent", "telephone_parent"})
        body.insert(QLatin1String(key), m_identityTexts.value(QLatin1String(key))->text());
    body.insert(QStringLiteral("sexe"), m_sex->value());
    body.insert(QStringLiteral("statut_eleve"), m_status->value());
    body.insert(QStringLiteral("redoublant"), m_repeating->isChecked());
    // Left out when empty, so that the server keeps no empty text.
    if (!m_birthDate->isoValue().isEmpty())
        body.insert(QStringLiteral("date_naissance"), m_birthDate->isoValue());
    for (const char* key : {"lieu_naissance", "matricule_desps", "ecole_precedente", "classe_precedente"}) {
        // Blankness is judged on the trimmed text, but the value is sent as typed: "  " is left
        // out, while " Lyon " keeps its spaces.
        const QString value = m_identityTexts.value(QLatin1String(key))->text();
        if (!value.trimmed().isEmpty())
            body.insert(QLatin1String(key), value);
    }
    return body;
}

// Every detail is sent, empty ones too, so a field that the user has emptied reaches the server as
// an empty text. identityBody() treats its optional fields differently.
QJsonObject FileScreen::detailsBody() const {
    QJsonObject body;
    for (auto it = m_detailTexts.cbegin(); it != m_detailTexts.cend(); ++it)
        body.insert(it.key(), it.value()->text());
    body.insert(QStringLiteral("lien_parente"), m_relationship->value());
    return body;
}

// Takes the code by value: it comes from the closure of a category button, and a reload during the
// wait deletes that button along with its closure.
QCoro::Task<> FileScreen::setCategory(QString code) {
    QPointer<FileScreen> self(this);
    m_categoryFailure.clear();
    m_categoryError->hide();
    auto sending = attempt([this, code] { return intake::setCategory(api(), m_id, code); }, kCategoryFailed);
    const QString failure = co_await std::move(sending);
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        // Kept in the member as well as shown, because the label itself is replaced at the next
        // rebuild. Without a change on the server there is nothing to reload.
        m_categoryFailure = failure;
        setResultText(m_categoryError, failure);
        co_return;
    }
    // Closed before the reload, because the rebuild reads this flag to decide whether the other
    // categories are visible.
    m_otherCategoriesShown = false;
    co_await reload();
}

// Shared by marking and uploading. The code and the call are held by value since they are needed
// after the button that started them may have been deleted.
QCoro::Task<> FileScreen::sendDocument(QString code, std::function<QCoro::Task<>()> call) {
    QPointer<FileScreen> self(this);
    // The old message is forgotten first, so that a success leaves none behind for the rebuilt
    // row.
    m_documentFailures.remove(code);
    auto sending = attempt(std::move(call), kActionFailed);
    const QString failure = co_await std::move(sending);
    if (!self)
        co_return;
    if (!failure.isEmpty())
        m_documentFailures.insert(code, failure);
    // Reloads after a failure too: the toggle flipped itself on the click, and the rebuilt row
    // shows the server's state again together with the message stored above.
    co_await reload();
}

void FileScreen::toggleDocument(const QString& code) {
    // The opposite of what the record says, fixed now: the record may have been replaced by
    // another load by the time the answer comes.
    const bool compliant = !m_record.mark(code).compliant;
    sendDocument(code, [this, code, compliant] { return intake::markDocument(api(), m_id, code, compliant); });
}

void FileScreen::attachDocument(const QString& code) {
    if (!context().host.files)
        return;
    std::optional<host::ChosenFile> chosen;
    try {
        chosen = context().host.files->chooseFile(host::FileFilter::ImagesOrPdf);
    } catch (const host::HostError& e) {
        qWarning().noquote() << "Fichier illisible:" << e.message();
        // Stored for later rebuilds and also set on the label directly, since no call is sent here
        // and therefore no reload would bring it up.
        m_documentFailures.insert(code, kUnreadableFile);
        setResultText(m_documentErrors.value(code), kUnreadableFile);
        return;
    }
    if (!chosen)
        return;
    // The file moves into the closure, which owns it until attempt() makes the call.
    sendDocument(code, [this, code, file = std::move(*chosen)] { return intake::sendDocument(api(), m_id, code, file); });
}

// Shared by the identity and the details. The button and the label are still valid after the wait
// if the screen is, because neither section is rebuilt by a reload.
QCoro::Task<> FileScreen::save(QPushButton* button, QLabel* result, std::function<QCoro::Task<>()> call,
                               QString success) {
    QPointer<FileScreen> self(this);
    // Disabled until the answer is in, so that the same form is not sent twice at once.
    button->setEnabled(false);
    setResultText(result, {});
    auto saving = attempt(std::move(call), kActionFailed);
    const QString failure = co_await std::move(saving);
    if (!self)
        co_return;
    button->setEnabled(true);
    setResultText(result, failure.isEmpty() ? success : failure);
    // On success the head is brought up to date, for instance with a changed name; the fields are
    // left alone, since they were filled once. After a failure the typed values stay for another
    // try.
    if (failure.isEmpty())
        co_await reload();
}

void FileScreen::saveIdentity() {
    // identityBody() runs inside the closure, which attempt() calls before its first wait, so the
    // fields are read as they stood at the click.
    save(m_saveIdentity, m_identityResult, [this] { return intake::saveIdentity(api(), m_id, identityBody()); },
         QStringLiteral("Identité mise à jour."));
}

void FileScreen::saveDetails() {
    save(m_saveDetails, m_detailsResult, [this] { return intake::completeFile(api(), m_id, detailsBody()); },
         QStringLiteral("Informations complétées."));
}

QCoro::Task<> FileScreen::propose() {
    // The box exists only for a compliant file, hence the null test before the value is read.
    if (!m_classField || m_classField->value().isEmpty())
        co_return;
    QPointer<FileScreen> self(this);
    m_propose->setEnabled(false);
    // The selector holds ids as text and the call wants a number; toLongLong() gives 0 for text
    // that is not one.
    const qint64 classId = m_classField->value().toLongLong();
    auto proposing = attempt([this, classId] { return intake::proposeClass(api(), m_id, classId); },
                             QStringLiteral("Impossible de proposer cette classe."));
    const QString failure = co_await std::move(proposing);
    if (!self)
        co_return;
    m_proposalText = failure.isEmpty() ? QStringLiteral("Classe proposée. Autorisation d'inscription prête.") : failure;
    setResultText(m_proposalResult, m_proposalText);
    m_propose->setEnabled(true);
    if (failure.isEmpty())
        co_await reload();
}

// ---- classes to confirm -----------------------------------------------------

ConfirmationListScreen::ConfirmationListScreen(shell::AppContext& context, QWidget* parent)
    : LiveView(context,
               {.title = QStringLiteral("Classes à confirmer"),
                .subtitle = QStringLiteral("Élèves inscrits dont la classe reste à confirmer")},
               parent) {
    // Same arrangement as the list of files, with the proposed class as second line.
    m_model = new kit::RecordsModel<ConfirmationEntry>(
        {{QStringLiteral("Élève"), [](const ConfirmationEntry& e) { return e.name(); }},
         {QStringLiteral("Classe proposée"),
          [](const ConfirmationEntry& e) { return QStringLiteral("Classe proposée : ") + e.proposedClass; }}},
        this);
    m_model->setRowTitle(
        [](const ConfirmationEntry& e) { return QStringLiteral("Confirmer la classe — ") + e.name(); });
    m_list = new kit::RecordsView;
    m_list->setModel(m_model);
    m_list->setCards(new kit::CardListDelegate({.title = 0, .lines = {{1, true}}}));
    m_list->setEmptyText(kEmptyText);
    m_list->setFitToRows(true);
    m_list->setAccessibleName(QStringLiteral("Classes à confirmer"));
    connect(m_list, &kit::RecordsView::rowActivated, this, [this](int row) {
        if (row >= 0 && row < m_model->rows().size())
            shell::navigateFrom(this, confirmAddress(m_model->row(row).id));
    });
    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    reload();
}

// Same wrapping as in the list of files: the array becomes a QJsonValue, and showPayload() reads
// it back with entriesOf().
QCoro::Task<QJsonValue> ConfirmationListScreen::fetch() {
    auto fetching = intake::fetchToConfirm(api());
    co_return QJsonValue(co_await std::move(fetching));
}

void ConfirmationListScreen::showPayload(const QJsonValue& payload) {
    m_model->setRows(entriesOf(payload.toArray()));
}

ConfirmClassScreen::ConfirmClassScreen(shell::AppContext& context, QString id, QWidget* parent)
    : LiveView(context, {.title = kConfirmText}, parent)
    , m_id(std::move(id)) {
    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = new kit::Card;
    // Empty until showPayload() sets the classes, so the button below starts disabled.
    m_classField = selector(QStringLiteral("Choisir une classe"), QStringLiteral("Choisir une classe"), {});
    card->addWidget(m_classField);
    m_confirm = kit::makeButton(kConfirmText, kit::ButtonKind::Primary);
    m_confirm->setEnabled(false);
    // Choosing another class while a confirmation is under way must not enable the button again,
    // which is why m_busy counts as well.
    connect(m_classField, &kit::Selector::valueChanged, this,
            [this](const QString& value) { m_confirm->setEnabled(!value.isEmpty() && !m_busy); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });
    card->addWidget(m_confirm);
    layout->addWidget(card);
    // Under the card, whatever the load gave.
    m_back = kit::makeButton(QStringLiteral("← Retour aux classes à confirmer"), kit::ButtonKind::Ghost);
    connect(m_back, &QPushButton::clicked, this, [this] { shell::navigateFrom(this, kConfirmListAddress); });
    // Placed in body() and not in content(), so that the way back does not depend on the loaded
    // part.
    body()->addWidget(m_back, 0, Qt::AlignLeft);
    reload();
}

QCoro::Task<QJsonValue> ConfirmClassScreen::fetch() {
    auto fetching = intake::fetchClassesToConfirm(api(), m_id);
    co_return QJsonValue(co_await std::move(fetching));
}

void ConfirmClassScreen::showPayload(const QJsonValue& payload) {
    QList<QPair<QString, QString>> options;
    for (const AvailableClass& c : classesOf(payload.toArray()))
        options.append({c.confirmationLabel(), c.id});
    // Replaces all options with those of the latest answer; an empty answer leaves nothing to
    // choose.
    m_classField->setOptions(options);
}

// Sends the chosen class once: m_busy turns away a second click until the answer is in. Success
// leads back to the list; a failure shows a warning and gives the button back for another try.
QCoro::Task<> ConfirmClassScreen::confirm() {
    if (m_busy || m_classField->value().isEmpty())
        co_return;
    QPointer<ConfirmClassScreen> self(this);
    m_busy = true;
    m_confirm->setEnabled(false);
    kit::setButtonText(m_confirm, QStringLiteral("Confirmation…"));
    // Removes the warning of an earlier attempt before the new one starts.
    banner()->clear();
    try {
        sync::ApiClient& client = api();
        // The id and the class are read before the wait, so the request does not depend on the
        // selector afterwards. api() stands inside the try, which turns a missing client into a
        // warning.
        auto confirming = intake::confirmClass(client, m_id, m_classField->value().toLongLong());
        co_await std::move(confirming);
        if (!self)
            co_return;
        shell::navigateFrom(this, kConfirmListAddress);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        banner()->showWarning(failureText(e, kFailed));
    }
    // Tested again because the success path comes here after leaving for the list, when the screen
    // may be gone.
    if (!self)
        co_return;
    m_busy = false;
    kit::setButtonText(m_confirm, kConfirmText);
    // The selection may have changed during the wait, so the button follows the present value
    // instead of simply being enabled.
    m_confirm->setEnabled(!m_classField->value().isEmpty());
}

} // namespace brevaro::screens::enrolment
