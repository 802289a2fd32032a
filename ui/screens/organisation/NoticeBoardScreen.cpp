/*
 * Shows the stored announcements as cards and publishes new ones from a form in a dialog. The
 * constructor hands the texts to BoardScreen, adds the fields to the form it provides and asks for
 * a load; load() reads the announcements and passes one card for each to showCards(). Submitting
 * the form runs publish(), which checks the texts, writes the record through the sync engine,
 * closes the dialog and reloads. The new card therefore comes from the store, in the order
 * readAnnouncements() gives.
 */
#include "ui/screens/organisation/NoticeBoardScreen.h"

#include "ui/kit/Badge.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/Overlay.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/TextArea.h"
#include "ui/screens/common/FormDialog.h"
#include "ui/screens/common/RecordWrite.h"
#include "ui/screens/common/ScreenParts.h"
#include "ui/shell/AppContext.h"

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
    auto* top = new QHBoxLayout;
    // An unknown type code gets the first type's badge, so there is always a label and a tone to
    // draw.
    const Kind& type = announcementType(a.type);
    top->addWidget(new kit::Badge(type.badgeLabel, type.tone));
    top->addWidget(cardLine(QStringLiteral("Audience : ") + a.audience, "tertiary"));
    top->addStretch(1);
    top->addWidget(cardLine(QStringLiteral("📅 ") + shortDateOf(a.datePublication), "tertiary"));
    // Marks the announcements whose stored sync flag is not set, which is how createAnnouncement()
    // writes each new one.
    if (!a.synced)
        top->addWidget(new kit::Badge(QStringLiteral("⏳ Non synchronisé"), kit::Tone::Amber));
    card->body()->addLayout(top);
    card->addWidget(cardLine(a.titre, "sectionTitle"));
    // A plain-text label keeps the content's line breaks as written.
    card->addWidget(cardLine(a.contenu, "secondary"));
    return card;
}

} // namespace

NoticeBoardScreen::NoticeBoardScreen(shell::AppContext& context, QWidget* parent)
    : BoardScreen(context,
                  {QStringLiteral("📢 Tableau d'Affichage & Notes de Service"),
                   QStringLiteral("Circulaires, informations officielles et communications internes de "
                                  "l'établissement."),
                   QStringLiteral("Erreur chargement annonces:")},
                  {QStringLiteral("+ Nouvelle Annonce"), QStringLiteral("Rédiger une Annonce / Note"),
                   QStringLiteral("Publier"), QStringLiteral("📋"),
                   QStringLiteral("Aucune note de service ou annonce publiée."), 600},
                  parent) {
    // The button belongs to the dialog; the pointer is kept only for publishButton().
    m_publish = dialog()->submitButton();
    kit::Form* fields = form();
    m_title = new QLineEdit;
    m_title->setPlaceholderText(QStringLiteral("ex: Réunion de rentrée du personnel enseignant"));
    // The screen gives its own refusals, so no row is left to the form's check.
    fields->addRow(QStringLiteral("Titre de l'annonce *"), m_title);
    m_type = new kit::Selector(QStringLiteral("Type de communication"));
    for (const Kind& k : announcementTypes())
        m_type->addOption(k.label, k.code);
    m_audience = new kit::Selector(QStringLiteral("Audience ciblée"));
    // Each pair holds the code first and the label second, while addOption() takes the label
    // first.
    for (const auto& [code, label] : audiences())
        m_audience->addOption(label, code);
    fields->addRowPair(QStringLiteral("Type de communication"), m_type, false,
                       QStringLiteral("Audience ciblée"), m_audience, false);
    m_content = new kit::TextArea(QStringLiteral("Contenu du message"), 4);
    m_content->setPlaceholderText(QStringLiteral("Texte officiel de la communication..."));
    fields->addRow(QStringLiteral("Contenu du message *"), m_content);

    connect(fields, &kit::Form::submitted, this, &NoticeBoardScreen::publish);
    // The first load waits until the form is complete and connected.
    reload();
}

QCoro::Task<> NoticeBoardScreen::load() {
    // Kept in a member so that announcements() returns the same rows, in the same order, as the
    // cards made from them.
    m_announcements = readAnnouncements(common::localDb(context()));
    QList<QWidget*> cards;
    for (const Announcement& a : std::as_const(m_announcements))
        cards.append(announcementCard(a));
    showCards(cards);
    co_return;
}

// Nothing is closed or cleared until the write has succeeded, so a refusal or a failure leaves the
// user's text in place.
void NoticeBoardScreen::publish() {
    // Trimming comes before the test, so a title or a content made of spaces alone counts as
    // empty. It removes blanks at the ends only, and line breaks inside the content are stored.
    const QString title = m_title->text().trimmed();
    const QString content = m_content->text().trimmed();
    if (title.isEmpty() || content.isEmpty()) {
        banner()->showBriefly(kit::Banner::Kind::Error, QStringLiteral("Titre et contenu obligatoires."));
        return;
    }
    // The publication date is the current day and is not asked for in the form.
    const QString today = common::today(context());
    try {
        createAnnouncement(common::syncEngine(context()),
                           {title, content, m_type->value(), m_audience->value(), today});
    } catch (const std::exception& e) {
        qWarning().noquote() << "Erreur publication annonce:" << e.what();
        banner()->showBriefly(kit::Banner::Kind::Error, common::kWriteFailedMessage);
        return;
    }
    // Uses the local copy of the title, which the clearing below does not touch.
    banner()->showSuccess(QStringLiteral("✅ Annonce « ") + title + QStringLiteral(" » publiée."));
    dialog()->dismiss();
    // Only the two texts are emptied; the type and the audience are not reset here.
    m_title->clear();
    m_content->clear();
    reload();
}

} // namespace brevaro::screens::organisation
