/*
 * Builds gallery pages that show the screen families in fixed states, with sample data and no
 * database. Demo classes derive from the real screens and take an online or offline context from
 * galleryContext(); page functions set them up, and buildSections() gathers the pages. The states
 * are reached through the screens' ordinary entry points, such as a load that throws, a direct
 * showResult() or a session store filled beforehand. For the wizard the order matters: its answers
 * must be stored before its step is constructed.
 */
#include "ui/screens/common/gallery/FamiliesGallery.h"

#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/Button.h"
#include "ui/shell/AppContext.h"
#include "ui/kit/PrintablePanel.h"
#include "ui/kit/Style.h"
#include "ui/runtime/MemoryKeyValueStore.h"
#include "ui/runtime/NetworkFlag.h"
#include "ui/runtime/Timers.h"
#include "ui/screens/common/DocumentScreen.h"
#include "ui/screens/common/RecordFormScreen.h"
#include "ui/screens/common/Screen.h"
#include "ui/screens/common/ServerViewScreen.h"
#include "ui/screens/common/WizardStep.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <stdexcept>

namespace brevaro::screens::common::gallery {

namespace {

using kit::gallery::caption;
using kit::gallery::page;

// Reports the value it was built with and emits no change, so screens that follow it keep their
// first state.
class StillNetwork final : public runtime::NetworkFlag {
public:
    explicit StillNetwork(bool online)
        : m_online(online) {}
    bool isOnline() const override { return m_online; }

private:
    bool m_online;
};

// The services the gallery's screens run on: a network flag that stays as
// given, the real timers, a session store in memory, no database.
struct GalleryServices {
    // The context points at the members beside it, so the object must stay where it was built; a
    // copy's context would still point at the first one's services.
    explicit GalleryServices(bool online)
        : network(online) {
        context.network = &network;
        context.timers = &timers;
        context.session = &session;
    }
    StillNetwork network;
    runtime::QtTimers timers;
    runtime::MemoryKeyValueStore session;
    shell::AppContext context;
};

shell::AppContext& galleryContext(bool online) {
    // Never destroyed: the gallery's screens may outlive any scope here.
    static auto* offline = new GalleryServices(false);
    // Both sets are built on the first call, whichever is asked for. Screens with the same flag
    // share one session store, which is how wizardPage() hands answers to its step.
    static auto* onlineServices = new GalleryServices(true);
    return online ? onlineServices->context : offline->context;
}

// A screen whose local read fails: the offline badge and the load banner.
class FailingScreen final : public Screen {
public:
    FailingScreen()
        : Screen(galleryContext(false), Page{QStringLiteral("Feuille d'appel — 6e A"),
                                             QStringLiteral("Étape 2/2 · 2025-09-15"),
                                             QStringLiteral("Erreur chargement feuille:")}) {
        auto* kept = new QLabel(QStringLiteral("Le contenu lu avant l'échec reste affiché."));
        kept->setProperty("kitRole", QStringLiteral("tertiary"));
        body()->addWidget(kept);
        // This runs in the constructor of the final class, so the virtual load() resolves to the
        // override below. The label added above stays in the body when that load fails.
        reload();
    }

protected:
    QCoro::Task<> load() override {
        throw std::runtime_error("no such table: attendances");
        // Control does not get here, but a co_return makes the function a coroutine: the exception
        // is kept in the task and rethrown at the co_await in reload().
        co_return;
    }
};

// A record screen with a saved record reported and its recent list.
class RecordDemo final : public RecordFormScreen {
public:
    RecordDemo()
        : RecordFormScreen(galleryContext(true),
                           Page{QStringLiteral("🏥 Infirmerie"), QStringLiteral("Visites et soins du jour"), {},
                                true},
                           Record{QStringLiteral("Nouvelle visite"), QStringLiteral("Enregistrer"),
                                  QStringLiteral("Enregistrement..."), QStringLiteral("Dernières visites"),
                                  QStringLiteral("Aucune visite enregistrée."), {}, {}}) {
        auto* motive = new QLineEdit(QStringLiteral("Maux de tête"));
        motive->setAccessibleName(QStringLiteral("Motif"));
        form()->addRow(QStringLiteral("Motif"), motive, true);
        // 24 × 3600 × 1000 is 86,400,000, one day in milliseconds, well within an int.
        formCard()->setSuccessDelay(24 * 3600 * 1000); // kept on the gallery page
        formCard()->showSuccess(QStringLiteral("Visite de KONÉ Aïcha enregistrée en local."));
        recentCard()->setRecords({
            {QStringLiteral("KONÉ Aïcha"), QStringLiteral("15/09/2025 08:42 • Maux de tête"), {}, false, {}},
            {QStringLiteral("TRAORÉ Moussa"), QStringLiteral("14/09/2025 10:05 • Fièvre"), {}, true, {}},
        });
    }

protected:
    // Reports a saved record without writing one.
    QCoro::Task<Outcome> write() override { co_return Outcome::savedWith({}); }
};

// A document screen showing a receipt beside its list.
class DocumentDemo final : public DocumentScreen {
public:
    // The false in Page is offlineBadge, so no badge appears whatever the network; scrolls keeps
    // its default of true.
    DocumentDemo()
        : DocumentScreen(galleryContext(true),
                         Page{QStringLiteral("🧾 Duplicatas de Reçus de Caisse"), {}, {}, false},
                         Document{QStringLiteral("🖨️ Imprimer le Duplicata"),
                                  QStringLiteral("Sélectionnez un reçu pour afficher le duplicata.")}) {
        auto* columns = new QHBoxLayout;
        auto* list = new kit::Card(QStringLiteral("Reçus"));
        // U+202F is a narrow no-break space, so the amount is not split at its thousands. The
        // escape takes exactly four hex digits, and the 000 after it stays text.
        auto* entry = new QLabel(QStringLiteral("2105 · KONÉ Aïcha · 75\u202F000 F"));
        entry->setProperty("kitRole", QStringLiteral("mono"));
        list->addWidget(entry);
        list->body()->addStretch(1);
        // Stretches of 5 and 7 share the width: of 1200 pixels about 500 go to the list and 700 to
        // the document, minimum sizes permitting.
        columns->addWidget(list, 5);
        columns->addWidget(documentArea(), 7);
        body()->addLayout(columns);
        refreshDocument();
    }

protected:
    bool hasDocument() const override { return true; }
    QString printName() const override { return QStringLiteral("Imprimer le duplicata du reçu 2105 — KONÉ Aïcha"); }
    void fillDocument(kit::PrintablePanel& panel) override {
        panel.setReceiptStyle(true);
        panel.addTitle(QStringLiteral("BREVARO"));
        panel.addBadge(QStringLiteral("*** DUPLICATA OFFICIEL HORS-LIGNE ***"));
        panel.addRule();
        panel.addLine(QStringLiteral("N° Reçu :"), QStringLiteral("2105"));
        panel.addLine(QStringLiteral("Élève :"), QStringLiteral("KONÉ AÏCHA"));
        panel.addRule();
        panel.addTotal(QStringLiteral("MONTANT ENCAISSÉ :"), QStringLiteral("75\u202F000 FCFA"));
    }
};

QWidget* screenPage() {
    QVBoxLayout* layout;
    // page() sets layout through its reference argument, so it has to run before the first
    // addWidget(); the other page functions need the same order.
    QWidget* w = page(layout);
    layout->addWidget(caption(QStringLiteral("ÉCRAN HORS-LIGNE, LECTURE LOCALE EN ÉCHEC")));
    auto* failing = new FailingScreen;
    failing->setMinimumHeight(260);
    layout->addWidget(failing);
    return w;
}

QWidget* recordPage() {
    QVBoxLayout* layout;
    QWidget* w = page(layout);
    layout->addWidget(caption(QStringLiteral("SAISIE ET DERNIERS ENREGISTREMENTS")));
    auto* record = new RecordDemo;
    record->setMinimumHeight(420);
    layout->addWidget(record);
    return w;
}

QWidget* documentPage() {
    QVBoxLayout* layout;
    QWidget* w = page(layout);
    layout->addWidget(caption(QStringLiteral("DOCUMENT IMPRIMABLE")));
    auto* document = new DocumentDemo;
    document->setMinimumHeight(420);
    layout->addWidget(document);
    return w;
}

// A dashboard that lists the labels of its payload's "alertes".
class DashboardDemo final : public ServerViewScreen {
public:
    // The view is null, so load() returns at once: the refresh and retry buttons leave the page as
    // it is, and what appears comes from showResult(). The true and false in Page keep the offline
    // badge and turn page scrolling off.
    explicit DashboardDemo(bool online)
        : ServerViewScreen(galleryContext(online),
                           Page{QStringLiteral("Tableau de bord"), QStringLiteral("lundi 15 septembre"), {},
                                true, false},
                           View{nullptr, QStringLiteral("Chargement du tableau de bord…"),
                                QStringLiteral("Actualiser"), QStringLiteral("Actualiser le tableau de bord")}) {
        m_list = new QVBoxLayout(content());
        m_list->setContentsMargins(0, 0, 0, 0);
    }

protected:
    // Each call appends a card and a stretch and removes nothing, so a demo expects a single
    // payload. A missing "alertes" reads as an empty array and gives a card without lines.
    void showPayload(const QJsonValue& payload) override {
        auto* card = new kit::Card(QStringLiteral("Alertes prioritaires"));
        for (const QJsonValue& alert : payload.toObject().value(QStringLiteral("alertes")).toArray()) {
            card->addWidget(kit::plainLabel(alert.toString()));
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
    // Offline with a cached payload, the content page opens with the two alerts, and the badge
    // shows the time from fetchedAt followed by "hors ligne".
    cached->showResult(snapshot);
    cached->setMinimumHeight(260);
    layout->addWidget(cached);

    layout->addWidget(caption(QStringLiteral("ERREUR SANS DONNÉES")));
    auto* failed = new DashboardDemo(false);
    sync::DisplayResult none;
    // With no payload set and nothing shown before, showResult() opens the error page; after a
    // payload the same result would raise a warning in the banner instead.
    none.error = sync::CachedView::offlineNoDataMessage;
    failed->showResult(none);
    failed->setMinimumHeight(220);
    layout->addWidget(failed);

    layout->addWidget(caption(QStringLiteral("CHARGEMENT")));
    // Neither reload() nor showResult() is called here, so the stack stays on its first page, the
    // loading text.
    auto* loading = new DashboardDemo(true);
    loading->setMinimumHeight(160);
    layout->addWidget(loading);
    return w;
}

// Step 2 of 3 of a wizard whose first step has been answered.
class WizardDemo final : public WizardStep {
public:
    // Step 2 comes after the first, so the base constructor looks for first_name and last_name
    // under the state key; if either were blank it would schedule a move to "/inscriptions".
    explicit WizardDemo(shell::AppContext& context)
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
    shell::AppContext& context = galleryContext(true);
    // The answers must be stored before WizardDemo is built, under the same key and in the same
    // session. The temporary WizardState can go away at once because the store holds the data.
    WizardState(context.session, QStringLiteral("inscription_wizard_v1"))
        .merge({{QStringLiteral("first_name"), QStringLiteral("Aïcha")},
                {QStringLiteral("last_name"), QStringLiteral("KONÉ")}});
    auto* step = new WizardDemo(context);
    step->setMinimumHeight(360);
    layout->addWidget(step);
    return w;
}

} // namespace

// Every call builds new widgets, in the order listed, since a braced list is evaluated from left
// to right. The screens are constructed here, so the failing load has already been started when
// the list is returned.
QList<kit::gallery::Section> buildSections() {
    return {
        {QStringLiteral("16-ecran"), QStringLiteral("Écran : page, hors-ligne, échec de lecture"), screenPage()},
        {QStringLiteral("17-famille-saisie"), QStringLiteral("Famille saisie : formulaire et derniers enregistrements"),
         recordPage()},
        {QStringLiteral("18-document"), QStringLiteral("Famille document imprimable"), documentPage()},
        {QStringLiteral("19-vue-serveur"), QStringLiteral("Famille vue serveur : instantané, erreur, chargement"),
         serverViewPage()},
        {QStringLiteral("20-assistant"), QStringLiteral("Famille assistant : une étape"), wizardPage()},
    };
}

} // namespace brevaro::screens::common::gallery
