#include "ui/screens/organisation/NoticeBoardScreen.h"

#include "ui/kit/Badge.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/EmptyState.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/Overlay.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/TextArea.h"
#include "ui/runtime/AppContext.h"
#include "ui/screens/common/ScreenParts.h"
#include "ui/screens/common/FormDialog.h"
#include "ui/screens/common/RecordWrite.h"

#include <QDate>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace brevaro::screens::organisation {

using common::cardLine;
using common::shortDateOf;

namespace {

QWidget* announcementCard(const Announcement& a) {
    auto* card = new kit::Card;
    card->setObjectName(QStringLiteral("announcementCard"));
    auto* top = new QHBoxLayout;
    const Kind& type = announcementType(a.type);
    top->addWidget(new kit::Badge(type.badgeLabel, type.tone));
    top->addWidget(cardLine(QStringLiteral("Audience : ") + a.audience, "tertiary"));
    top->addStretch(1);
    top->addWidget(cardLine(QStringLiteral("📅 ") + shortDateOf(a.datePublication),
                             "tertiary"));
    if (!a.synced)
        top->addWidget(new kit::Badge(QStringLiteral("⏳ Non synchronisé"), kit::Tone::Amber));
    card->body()->addLayout(top);
    card->addWidget(cardLine(a.titre, "sectionTitle"));
    // A plain-text label keeps the content's line breaks as written.
    card->addWidget(cardLine(a.contenu, "secondary"));
    return card;
}

} // namespace

NoticeBoardScreen::NoticeBoardScreen(runtime::AppContext& context, QWidget* parent)
    : kit::Screen(context,
                  {QStringLiteral("📢 Tableau d'Affichage & Notes de Service"),
                   QStringLiteral("Circulaires, informations officielles et communications internes de "
                                  "l'établissement."),
                   QStringLiteral("Erreur chargement annonces:")},
                  parent) {
    banner()->setAutoClearAll(true);
    banner()->setAutoClearDelay(5000);
    m_new = kit::makeButton(QStringLiteral("+ Nouvelle Annonce"), kit::ButtonKind::Primary);
    header()->addAction(m_new);

    m_list = new QWidget;
    auto* listLayout = new QVBoxLayout(m_list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(12);
    body()->addWidget(m_list);
    body()->addStretch(1);

    m_dialog = new common::FormDialog(this, QStringLiteral("Rédiger une Annonce / Note"), QStringLiteral("Publier"), 600);
    m_form = m_dialog->form();
    m_publish = m_dialog->submitButton();
    m_title = new QLineEdit;
    m_title->setPlaceholderText(QStringLiteral("ex: Réunion de rentrée du personnel enseignant"));
    // The screen gives its own refusals, so no row is left to the form's check.
    m_form->addRow(QStringLiteral("Titre de l'annonce *"), m_title);
    m_type = new kit::Selector(QStringLiteral("Type de communication"));
    for (const Kind& k : announcementTypes())
        m_type->addOption(k.label, k.code);
    m_audience = new kit::Selector(QStringLiteral("Audience ciblée"));
    for (const auto& [code, label] : audiences())
        m_audience->addOption(label, code);
    m_form->addRowPair(QStringLiteral("Type de communication"), m_type, false, QStringLiteral("Audience ciblée"),
                       m_audience, false);
    m_content = new kit::TextArea(QStringLiteral("Contenu du message"), 4);
    m_content->setPlaceholderText(QStringLiteral("Texte officiel de la communication..."));
    m_form->addRow(QStringLiteral("Contenu du message *"), m_content);

    connect(m_new, &QPushButton::clicked, m_dialog, &kit::Overlay::open);
    connect(m_form, &kit::Form::submitted, this, &NoticeBoardScreen::publish);
    reload();
}

QList<QWidget*> NoticeBoardScreen::cards() const {
    return m_list->findChildren<QWidget*>(QStringLiteral("announcementCard"), Qt::FindDirectChildrenOnly);
}

QCoro::Task<> NoticeBoardScreen::load() {
    m_announcements = readAnnouncements(common::localDb(context()));
    qDeleteAll(m_list->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    if (m_announcements.isEmpty())
        m_list->layout()->addWidget(new kit::EmptyState({}, QStringLiteral("📋"),
                                                        QStringLiteral("Aucune note de service ou annonce publiée.")));
    for (const Announcement& a : std::as_const(m_announcements))
        m_list->layout()->addWidget(announcementCard(a));
    co_return;
}

void NoticeBoardScreen::publish() {
    const QString title = m_title->text().trimmed();
    const QString content = m_content->text().trimmed();
    if (title.isEmpty() || content.isEmpty()) {
        banner()->showError(QStringLiteral("Titre et contenu obligatoires."));
        return;
    }
    const QString today = common::today(context());
    try {
        createAnnouncement(common::syncEngine(context()), {title, content, m_type->value(), m_audience->value(), today});
    } catch (const std::exception& e) {
        qWarning().noquote() << "Erreur publication annonce:" << e.what();
        banner()->showError(common::kWriteFailedMessage);
        return;
    }
    banner()->showSuccess(QStringLiteral("✅ Annonce « ") + title + QStringLiteral(" » publiée."));
    m_dialog->dismiss();
    m_title->clear();
    m_content->clear();
    reload();
}

} // namespace brevaro::screens::organisation
