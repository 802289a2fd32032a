/*
 * Shows the supply list of a selected class and records the handing-out of one article to one of
 * its students. load() fills the class selector from the local database and runs readClass(),
 * which runs again when another class is chosen. readClass() refills m_items, the cards, the
 * form's two selectors and the button's state together, so they describe the same class.
 * Submitting the form runs handOut(), which checks the selection and writes through the sync
 * engine without reading the lists again.
 */
#include "ui/screens/services/SuppliesScreen.h"

#include "ui/kit/Badge.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/EmptyState.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/screens/common/RecordWrite.h"
#include "ui/screens/common/ScreenParts.h"
#include "ui/shell/AppContext.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace brevaro::screens::services {

using common::cardLine;

namespace {

// The card starts without a parent and gets one when readClass() adds it to the layout of m_list.
// itemCards() finds it by its object name, so the string must be the same in both places. A
// quantite of 3 reads "Qté recommandée : 3".
QWidget* itemCard(const SupplyItem& item) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("supplyItem"));
    card->setProperty("kitRole", QStringLiteral("sunken"));
    auto* line = new QHBoxLayout(card);
    auto* texts = new QVBoxLayout;
    texts->addWidget(cardLine(item.libelle, "sectionTitle"));
    texts->addWidget(cardLine(QStringLiteral("Qté recommandée : %1").arg(item.quantite), "tertiary"));
    line->addLayout(texts, 1);
    line->addWidget(item.obligatoire ? new kit::Badge(QStringLiteral("Obligatoire"), kit::Tone::Red)
                                     : new kit::Badge(QStringLiteral("Optionnel"), kit::Tone::Neutral));
    return card;
}

} // namespace

SuppliesScreen::SuppliesScreen(shell::AppContext& context, QWidget* parent)
    : common::Screen(
          context,
          {QStringLiteral("📦 Fournitures & Matériel Scolaire"),
           QStringLiteral("Consultation des listes de fournitures par classe et pointage des remises aux "
                          "élèves."),
           QStringLiteral("Erreur chargement fournitures:")},
          parent) {
    banner()->setAutoClearDelay(5000);

    auto* classLine = new QHBoxLayout;
    classLine->addWidget(cardLine(QStringLiteral("Classe concernée :"), "fieldLabel"));
    m_class = new kit::Selector(QStringLiteral("Classe concernée"));
    classLine->addWidget(m_class);
    m_count = cardLine({}, "secondary");
    classLine->addWidget(m_count, 1);
    body()->addLayout(classLine);

    auto* panels = new QHBoxLayout;
    auto* listCard = new kit::Card(QStringLiteral("Liste officielle des fournitures"));
    m_list = new QWidget;
    auto* listLayout = new QVBoxLayout(m_list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listCard->addWidget(m_list);
    m_empty = new kit::EmptyState(
        {}, QStringLiteral("Aucune fourniture spécifique répertoriée pour cette classe."));
    listCard->addWidget(m_empty);
    panels->addWidget(listCard, 1);

    auto* formCard = new kit::Card(QStringLiteral("Enregistrer une remise de matériel"));
    auto* form = new kit::Form;
    m_student = new kit::Selector(QStringLiteral("Élève bénéficiaire"));
    // The screen gives its own refusals, so no row is left to the form's check.
    form->addRow(QStringLiteral("Élève bénéficiaire *"), m_student);
    m_item = new kit::Selector(QStringLiteral("Article / Manuel remis"));
    form->addRow(QStringLiteral("Article / Manuel remis *"), m_item);
    m_remark = new QLineEdit;
    m_remark->setPlaceholderText(QStringLiteral("ex: Manuel neuf remis avec protège-cahier"));
    form->addRow(QStringLiteral("Observation / État du matériel"), m_remark);
    m_handOut = kit::makeButton(QStringLiteral("Valider la Remise"), kit::ButtonKind::Primary);
    form->setSubmitButton(m_handOut);
    formCard->addWidget(form);
    panels->addWidget(formCard, 1);
    body()->addLayout(panels);
    body()->addStretch(1);

    // Connected only once the widgets exist, because readClass() uses the list, the note, the
    // selectors and the button without null checks.
    connect(m_class, &kit::Selector::valueChanged, this, &SuppliesScreen::readClass);
    connect(form, &kit::Form::submitted, this, &SuppliesScreen::handOut);
    reload();
}

// Nothing is awaited, so the reads run in one go on the calling thread. A failure of readClasses()
// leaves through the task, whereas readClass() catches its own.
QCoro::Task<> SuppliesScreen::load() {
    QList<QPair<QString, QString>> options;
    for (const SchoolClass& c : readClasses(common::localDb(context())))
        options.append({c.name, c.id});
    {
        // Refilling the selector can change its value and so trigger readClass() through the
        // signal. With signals blocked, the explicit call below is the one read, and it also
        // covers a value that did not change.
        const QSignalBlocker quiet(m_class);
        m_class->setOptions(options);
    }
    readClass();
    co_return;
}

void SuppliesScreen::readClass() {
    const QString classId = m_class->value();
    QList<QPair<QString, QString>> students;
    // Both lists start empty, so a failed read cannot leave the previous class's articles or
    // students under the new class.
    m_items.clear();
    try {
        const store::DbService& db = common::localDb(context());
        if (!classId.isEmpty()) {
            m_items = readSupplies(db, classId);
            for (const Pupil& p : readPupilsOfClass(db, classId))
                students.append({p.fullName(), p.id});
        }
    } catch (const std::exception& e) {
        // Caught here because this also runs as a slot, and Qt does not support exceptions leaving
        // one. The drawing below still happens with what was read: if 4 supplies came through and
        // the students failed, 4 cards appear with no student to choose and the button off.
        showLoadFailure(QStringLiteral("Erreur chargement fournitures:"), e);
    }
    m_count->setText(classId.isEmpty()
                         ? QString()
                         : QStringLiteral("(%1 articles référencés pour cette classe)").arg(m_items.size()));
    // Only the cards themselves are listed: deleting a card deletes the labels inside it, so a
    // recursive search would delete those twice. A deleted card also leaves the layout by itself.
    qDeleteAll(m_list->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    QList<QPair<QString, QString>> itemOptions;
    for (const SupplyItem& item : std::as_const(m_items)) {
        m_list->layout()->addWidget(itemCard(item));
        itemOptions.append({item.libelle, item.id});
    }
    m_empty->setVisible(m_items.isEmpty());
    m_student->setOptions(students);
    m_item->setOptions(itemOptions);
    // A hand-out needs one of each, so a class with 3 supplies and no students shows its cards but
    // keeps the button disabled.
    m_handOut->setEnabled(!students.isEmpty() && !itemOptions.isEmpty());
}

QList<QWidget*> SuppliesScreen::itemCards() const {
    return m_list->findChildren<QWidget*>(QStringLiteral("supplyItem"), Qt::FindDirectChildrenOnly);
}

bool SuppliesScreen::isEmptyNoteShown() const {
    // isHidden() tells whether the note itself was hidden, so the answer holds even while the
    // screen is not on display, when isVisible() would be false.
    return !m_empty->isHidden();
}

void SuppliesScreen::handOut() {
    // handOut() is public and can be called without the button, so the disabled state set by
    // readClass() is not enough to rule out an empty selection.
    if (m_student->value().isEmpty() || m_item->value().isEmpty()) {
        banner()->showBriefly(kit::Banner::Kind::Error,
                              QStringLiteral("Veuillez sélectionner un élève et un article de fourniture."));
        return;
    }
    const QString remark = m_remark->text().trimmed();
    try {
        recordDistribution(common::syncEngine(context()),
                           {m_student->value(), m_item->value(), common::today(context()),
                            remark.isEmpty() ? std::nullopt : std::optional<QString>(remark)});
    } catch (const std::exception& e) {
        qWarning().noquote() << "Erreur remise fournitures:" << e.what();
        banner()->showBriefly(kit::Banner::Kind::Error, common::kWriteFailedMessage);
        return;
    }
    banner()->showSuccess(QStringLiteral("✅ Remise de matériel enregistrée pour cet élève."));
    // Cleared only after a successful write; a refusal or failure returns earlier and keeps the
    // typed remark for another try.
    m_remark->clear();
}

} // namespace brevaro::screens::services
