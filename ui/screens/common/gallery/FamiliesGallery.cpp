#include "ui/screens/common/gallery/FamiliesGallery.h"

#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/Button.h"
#include "ui/runtime/AppContext.h"
#include "ui/screens/common/ServerViewScreen.h"
#include "ui/screens/common/WizardStep.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace brevaro::screens::common::gallery {

namespace {

using kit::gallery::caption;
using kit::gallery::page;

// A dashboard that lists the labels of its payload's "alertes".
class DashboardDemo final : public ServerViewScreen {
public:
    explicit DashboardDemo(bool online)
        : ServerViewScreen(kit::gallery::galleryContext(online),
                           Page{QStringLiteral("Tableau de bord"), QStringLiteral("lundi 15 septembre"), {},
                                true, false},
                           View{nullptr, QStringLiteral("Chargement du tableau de bord…"),
                                QStringLiteral("Actualiser"), QStringLiteral("Actualiser le tableau de bord")}) {
        m_list = new QVBoxLayout(content());
        m_list->setContentsMargins(0, 0, 0, 0);
    }

protected:
    void showPayload(const QJsonValue& payload) override {
        auto* card = new kit::Card(QStringLiteral("Alertes prioritaires"));
        for (const QJsonValue& alert : payload.toObject().value(QStringLiteral("alertes")).toArray()) {
            auto* line = new QLabel(alert.toString());
            line->setTextFormat(Qt::PlainText);
            card->addWidget(line);
        }
        m_list->addWidget(card);
        m_list->addStretch(1);
    }

private:
    QVBoxLayout* m_list;
};

QWidget* serverViewPage() {
    QVBoxLayout* layout;
    QWidget* w = page(layout);
    layout->addWidget(caption(QStringLiteral("DEPUIS L'INSTANTANÉ, HORS LIGNE")));
    auto* cached = new DashboardDemo(false);
    sync::DisplayResult snapshot;
    snapshot.payload = QJsonObject{
        {QStringLiteral("alertes"), QJsonArray{QStringLiteral("12 élèves absents sans justification"),
                                               QStringLiteral("Solde SMS bas : 40")}}};
    snapshot.fetchedAt = QStringLiteral("2025-09-15T07:45:00.000Z");
    snapshot.fromCache = true;
    cached->showResult(snapshot);
    cached->setMinimumHeight(260);
    layout->addWidget(cached);

    layout->addWidget(caption(QStringLiteral("ERREUR SANS DONNÉES")));
    auto* failed = new DashboardDemo(false);
    sync::DisplayResult none;
    none.error = sync::CachedView::offlineNoDataMessage;
    failed->showResult(none);
    failed->setMinimumHeight(220);
    layout->addWidget(failed);

    layout->addWidget(caption(QStringLiteral("CHARGEMENT")));
    auto* loading = new DashboardDemo(true);
    loading->setMinimumHeight(160);
    layout->addWidget(loading);
    return w;
}

// Step 2 of 3 of a wizard whose first step has been answered.
class WizardDemo final : public WizardStep {
public:
    explicit WizardDemo(runtime::AppContext& context)
        : WizardStep(context, Page{QStringLiteral("Classe et contact"),
                                   QStringLiteral("Classe (optionnelle) et téléphone parent"), {}, true, false},
                     Step{2, 3, QStringLiteral("inscription_wizard_v1"), QStringLiteral("/inscriptions"),
                          {QStringLiteral("first_name"), QStringLiteral("last_name")}}) {
        auto* card = new kit::Card;
        auto* form = new kit::Form;
        auto* classes = new kit::Selector(QStringLiteral("Classe"));
        classes->setPlaceholder(QStringLiteral("— Aucune classe —"));
        classes->addOption(QStringLiteral("6e A"), QStringLiteral("c1"));
        classes->setValue(QStringLiteral("c1"));
        form->addRow(QStringLiteral("Classe (optionnel — sans classe = pré-inscrit)"), classes);
        auto* phone = new QLineEdit;
        phone->setPlaceholderText(QStringLiteral("07XXXXXXXX"));
        phone->setAccessibleName(QStringLiteral("Téléphone parent"));
        form->addRow(QStringLiteral("Téléphone parent"), phone);
        form->setSubmitButton(kit::makeButton(QStringLiteral("Continuer →"), kit::ButtonKind::Primary));
        card->addWidget(form);
        body()->addWidget(card);
        body()->addStretch(1);
    }
};

QWidget* wizardPage() {
    QVBoxLayout* layout;
    QWidget* w = page(layout);
    layout->addWidget(caption(QStringLiteral("ÉTAPE D'UN ASSISTANT")));
    runtime::AppContext& context = kit::gallery::galleryContext(true);
    WizardState(context.session, QStringLiteral("inscription_wizard_v1"))
        .merge({{QStringLiteral("first_name"), QStringLiteral("Aïcha")},
                {QStringLiteral("last_name"), QStringLiteral("KONÉ")}});
    auto* step = new WizardDemo(context);
    step->setMinimumHeight(360);
    layout->addWidget(step);
    return w;
}

} // namespace

QList<kit::gallery::Section> buildSections() {
    return {
        {QStringLiteral("17-vue-serveur"), QStringLiteral("Famille vue serveur : instantané, erreur, chargement"),
         serverViewPage()},
        {QStringLiteral("18-assistant"), QStringLiteral("Famille assistant : une étape"), wizardPage()},
    };
}

} // namespace brevaro::screens::common::gallery
