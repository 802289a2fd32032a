/*
 * Builds a showcase of the kit's widgets, one page function per theme, filled with fixed demo data
 * and put into the states a real screen would reach. Each page function gets a styled widget and
 * its column layout from page(), adds captions and samples, and returns the widget without a
 * parent. buildSections calls the page functions and pairs each result with a key and a title;
 * buildGalleryWindow stacks those sections in one scroll area, which then owns them. States such
 * as errors, busy buttons and open overlays are set by hand while building, since no service or
 * database stands behind the samples.
 */
#include "ui/kit/gallery/Gallery.h"

#include "ui/kit/Kit.h"
#include "ui/kit/RecordCards.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevaro::kit::gallery {

namespace {


// The label is made without a parent and gets one when its layout is attached to a widget.
// Wrapping is on by default, so callers that place a short text beside a stretch turn it off
// again.
QLabel* textLabel(const QString& text, const QString& role = {}) {
    auto* label = new QLabel(text);
    // The role is a dynamic property the style sheet selects on. It is set here before the label
    // is first polished, so a plain setProperty is enough; on a label already on screen the change
    // would need setStyleProperty, which polishes the widget again.
    if (!role.isEmpty())
        label->setProperty("kitRole", role);
    label->setWordWrap(true);
    return label;
}

// Returns a layout that belongs to nothing yet. Widgets added to it get their parent only when the
// row itself goes into a widget's layout through addLayout, so a row that is built but never added
// would leave its widgets without an owner.
QHBoxLayout* row(int spacing = 12) {
    auto* line = new QHBoxLayout;
    line->setSpacing(spacing);
    return line;
}

// dark describes the colour being shown, not the text: a dark swatch gets the light text colour
// and a light one the dark text colour. The caller decides it for each colour; nothing is computed
// from rgb.
QWidget* swatch(const QString& name, QRgb rgb, bool dark) {
    auto* box = new QFrame;
    box->setFixedSize(128, 74);
    // The object name ties the background and border to this frame through the #swatch selector.
    // Without it the declarations would reach the two labels inside as well, and each would draw a
    // border of its own.
    box->setObjectName(QStringLiteral("swatch"));
    box->setStyleSheet(
        QStringLiteral("#swatch { background: %1; border: 1px solid #e6e0d5; border-radius: 10px; }"
                       "QLabel { color: %2; font-size: 11px; font-weight: 700; }")
            .arg(QColor(rgb).name(), dark ? QStringLiteral("#fdfcfa") : QStringLiteral("#10151b")));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->addStretch(1);
    layout->addWidget(new QLabel(name));
    // The printed code comes from the same rgb value as the background, so the two cannot drift
    // apart when a palette colour changes.
    auto* hex = new QLabel(QColor(rgb).name());
    hex->setFont(monoFont(11));
    layout->addWidget(hex);
    return box;
}

// --- Pages ------------------------------------------------------------------

QWidget* identityPage() {
    QVBoxLayout* layout;
    QWidget* w = page(layout);

    auto* brand = row(16);
    auto* logo = new QLabel;
    logo->setPixmap(logoPixmap(64, 2.0));
    brand->addWidget(logo);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(textLabel(QStringLiteral("Brevaro"), QStringLiteral("display")));
    auto* tagline =
        textLabel(QStringLiteral("Gestion scolaire, même sans réseau"), QStringLiteral("secondary"));
    // With the stretch further along this row taking the spare width, a wrapping label could be
    // squeezed into several short lines; without wrapping it asks for its whole text width.
    tagline->setWordWrap(false);
    names->addWidget(tagline);
    brand->addLayout(names);
    brand->addStretch(1);
    layout->addLayout(brand);

    layout->addWidget(caption(QStringLiteral("PALETTE")));
    // Names are plain char pointers so the table can be a constant array of literals. They hold
    // accented letters, hence the fromUtf8 when a swatch is made.
    struct Swatch {
        const char* name;
        QRgb rgb;
        bool dark;
    };
    const Swatch swatches[] = {
        {"Papier", color::paper, false},
        {"Carte", color::card, false},
        {"Creux", color::sunken, false},
        {"Encre", color::ink, true},
        {"Secondaire", color::secondary, true},
        {"Tertiaire", color::tertiary, true},
        {"Or", color::gold, true},
        {"Or foncé", color::goldDark, true},
        {"Or doux", color::goldSoft, false},
        {"Forêt", color::green, true},
        {"Forêt foncé", color::greenDark, true},
        {"Forêt doux", color::greenSoft, false},
        {"Danger", color::danger, true},
        {"Alerte", color::warning, true},
    };
    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    // Seven swatches to a row: i / 7 is the row and i % 7 the column, so entry 6 ends the first
    // row and entry 7 starts the second at column 0. The 14 colours fill exactly two rows; a
    // fifteenth would open a third.
    int i = 0;
    for (const Swatch& s : swatches) {
        grid->addWidget(swatch(QString::fromUtf8(s.name), s.rgb, s.dark), i / 7, i % 7);
        ++i;
    }
    layout->addLayout(grid);

    layout->addWidget(caption(QStringLiteral("TYPOGRAPHIE")));
    auto* type = new Card;
    auto* display = textLabel(QStringLiteral("Bienvenue, Aminata Diallo"), QStringLiteral("display"));
    type->addWidget(display);
    type->addWidget(textLabel(QStringLiteral("Lora — titres d'affichage, salutation, nom du produit."),
                              QStringLiteral("tertiary")));
    type->addWidget(
        textLabel(QStringLiteral("Les présences, les encaissements et les inscriptions restent "
                                 "disponibles hors-ligne ; tout est synchronisé au retour du réseau.")));
    type->addWidget(
        textLabel(QStringLiteral("Manrope — texte courant, libellés, boutons."), QStringLiteral("tertiary")));
    auto* figures = textLabel(QStringLiteral("REC-000124   1\u202F250\u202F000 FCFA   MAT-3F9A2C1B"),
                              QStringLiteral("mono"));
    figures->setStyleSheet(QStringLiteral("font-size: 18px;"));
    type->addWidget(figures);
    type->addWidget(textLabel(QStringLiteral("IBM Plex Mono — numéros de reçu, codes, montants."),
                              QStringLiteral("tertiary")));
    // The pictures come from the emoji family that loadFonts registers and substitutes for the
    // text families, so this line depends on the fonts having been loaded before it is drawn.
    auto* emoji = textLabel(
        QStringLiteral("💰 Caisse & Encaissements   🧾 Duplicatas   🖨️ Imprimer   ✅ 📚 🏫"),
        QStringLiteral("sectionTitle"));
    type->addWidget(emoji);
    type->addWidget(textLabel(QStringLiteral("Emoji en couleur dans les titres (Noto Color Emoji)."),
                              QStringLiteral("tertiary")));
    layout->addWidget(type);
    // The stretch at the end takes the spare height, which keeps the samples at the top with their
    // natural spacing when the page is taller than its content. The other pages end the same way.
    layout->addStretch(1);
    return w;
}

QWidget* headerPage() {
    // layout has no value until page() fills it through its reference parameter, so nothing may be
    // added before that call. The page functions all start with this pair of lines.
    QVBoxLayout* layout;
    QWidget* w = page(layout);

    layout->addWidget(caption(QStringLiteral("EN-TÊTE AVEC ACTIONS")));
    auto* header = new PageHeader(QStringLiteral("💰 Caisse & Encaissements (Mode Résilient)"),
                                  QStringLiteral("Encaissez les frais de scolarité, même sans réseau."));
    header->addAction(
        makeButton(QStringLiteral("Actualiser"), ButtonKind::Secondary, QStringLiteral("refresh")));
    header->addAction(
        makeButton(QStringLiteral("Nouvel encaissement"), ButtonKind::Primary, QStringLiteral("plus")));
    layout->addWidget(header);

    layout->addWidget(caption(QStringLiteral("HORS-LIGNE")));
    auto* offline = new PageHeader(QStringLiteral("Choisir la classe et la date"),
                                   QStringLiteral("Étape 1/2 — Sélectionnez la classe et la date de l'appel "
                                                  "journalier."));
    offline->setOffline(true);
    layout->addWidget(offline);

    layout->addWidget(caption(QStringLiteral("TITRE D'AFFICHAGE")));
    auto* display =
        new PageHeader(QStringLiteral("Bienvenue, Aminata"), QStringLiteral("lundi 15 septembre"));
    display->setTitleStyle(PageHeader::TitleStyle::Display);
    display->setEyebrow(QStringLiteral("LYCÉE MODERNE DE COCODY"));
    // addAction takes more than buttons: this badge goes into the header's action area ahead of
    // the refresh button, in the order of the calls.
    auto* online = new Badge(QStringLiteral("En ligne"), Tone::Green);
    online->setDot(true);
    online->setToolTip(QStringLiteral("Connexion Internet active"));
    display->addAction(online);
    display->addAction(
        makeButton(QStringLiteral("Actualiser"), ButtonKind::Secondary, QStringLiteral("refresh")));
    layout->addWidget(display);
    layout->addStretch(1);
    return w;
}

QWidget* badgesPage() {
    QVBoxLayout* layout;
    QWidget* w = page(layout);
    layout->addWidget(caption(QStringLiteral("BADGES ET PASTILLES")));
    // The tone is chosen by hand for every badge and is not derived from its text: two unrelated
    // words share the gold tone here. A screen that shows a status has to map it to a tone itself,
    // as rollCallTable does below.
    auto* tones = row(10);
    tones->addWidget(new Badge(QStringLiteral("present"), Tone::Green));
    tones->addWidget(new Badge(QStringLiteral("absent"), Tone::Red));
    tones->addWidget(new Badge(QStringLiteral("retard"), Tone::Amber));
    tones->addWidget(new Badge(QStringLiteral("IA"), Tone::Gold));
    tones->addWidget(new Badge(QStringLiteral("Journée Pédagogique"), Tone::Teal));
    tones->addWidget(new Badge(QStringLiteral("justified"), Tone::Neutral));
    tones->addWidget(new Badge(QStringLiteral("PENDING"), Tone::Gold));
    tones->addWidget(new Badge(QStringLiteral("SYNCED"), Tone::Green));
    tones->addStretch(1);
    layout->addLayout(tones);

    layout->addWidget(caption(QStringLiteral("AVEC PASTILLE")));
    auto* dots = row(10);
    auto* on = new Badge(QStringLiteral("En ligne"), Tone::Green);
    on->setDot(true);
    auto* off = new Badge(QStringLiteral("Hors-ligne"), Tone::Red);
    off->setPulsing(true);
    dots->addWidget(on);
    dots->addWidget(off);
    dots->addWidget(makeOfflineBadge());
    dots->addStretch(1);
    layout->addLayout(dots);
    layout->addStretch(1);
    return w;
}

QWidget* buttonsPage() {
    QVBoxLayout* layout;
    QWidget* w = page(layout);
    layout->addWidget(caption(QStringLiteral("BOUTONS")));
    auto* kinds = row();
    kinds->addWidget(makeButton(QStringLiteral("Encaisser & Imprimer"), ButtonKind::Primary));
    kinds->addWidget(makeButton(QStringLiteral("Annuler")));
    kinds->addWidget(makeButton(QStringLiteral("Allouer un carnet"), ButtonKind::Gold));
    kinds->addWidget(makeButton(QStringLiteral("Supprimer"), ButtonKind::Danger));
    kinds->addWidget(makeButton(QStringLiteral("← Changer classe ou date"), ButtonKind::Ghost));
    kinds->addStretch(1);
    layout->addLayout(kinds);

    layout->addWidget(caption(QStringLiteral("AVEC ICÔNE")));
    auto* icons = row();
    icons->addWidget(
        makeButton(QStringLiteral("Actualiser"), ButtonKind::Secondary, QStringLiteral("refresh")));
    icons->addWidget(makeButton(QStringLiteral("Imprimer"), ButtonKind::Primary, QStringLiteral("printer")));
    icons->addWidget(makeButton(QStringLiteral("🖨️ Imprimer le Duplicata"), ButtonKind::Primary));
    icons->addWidget(
        makeButton(QStringLiteral("Se déconnecter"), ButtonKind::Ghost, QStringLiteral("logout")));
    icons->addWidget(makeIconButton(QStringLiteral("search"), QStringLiteral("Rechercher")));
    icons->addWidget(makeIconButton(QStringLiteral("x"), QStringLiteral("Fermer")));
    icons->addStretch(1);
    layout->addLayout(icons);

    layout->addWidget(caption(QStringLiteral("DÉSACTIVÉS ET EN COURS")));
    auto* states = row();
    // This is the busy look of a SaveButton frozen by hand: the same text, the primary kind and
    // the disabled state. A real SaveButton shows it only while its save coroutine runs, which
    // would be too brief to look at here.
    auto* busy = makeButton(QStringLiteral("Enregistrement..."), ButtonKind::Primary);
    busy->setEnabled(false);
    auto* disabled = makeButton(QStringLiteral("Ouvrir la feuille d'appel →"), ButtonKind::Primary);
    disabled->setEnabled(false);
    auto* disabledSecondary =
        makeButton(QStringLiteral("Synchronisation..."), ButtonKind::Secondary, QStringLiteral("refresh"));
    disabledSecondary->setEnabled(false);
    states->addWidget(busy);
    states->addWidget(disabled);
    states->addWidget(disabledSecondary);
    // No start() is needed, because a Spinner is created in the running state and its timer begins
    // when it is shown. The style sheet colour below is enough to turn both track and arc green,
    // as paintRing takes them from the widget's foreground colour.
    auto* spinner = new Spinner(18);
    spinner->setStyleSheet(QStringLiteral("color: #1f5f4a;"));
    states->addWidget(spinner);
    states->addStretch(1);
    layout->addLayout(states);
    layout->addStretch(1);
    return w;
}

QWidget* countersPage() {
    QVBoxLayout* layout;
    QWidget* w = page(layout);
    layout->addWidget(caption(QStringLiteral("COMPTEURS DE L'APPEL")));
    auto* marks = row(14);
    // An unnamed struct is enough because the table is read only by the loop below. Excused pupils
    // share the green tone with present ones; only absent and late stand out.
    const struct {
        const char* label;
        int count;
        Tone tone;
    } counts[] = {{"Présents", 27, Tone::Green},
                  {"Absents", 3, Tone::Red},
                  {"Retards", 2, Tone::Amber},
                  {"Excusés", 1, Tone::Green}};
    for (const auto& c : counts) {
        auto* counter = new Counter(QString::fromUtf8(c.label), c.count);
        counter->setTone(c.tone);
        marks->addWidget(counter);
    }
    layout->addLayout(marks);

    layout->addWidget(caption(QStringLiteral("TUILES")));
    auto* tiles = row(14);
    auto* absences = new Counter(QStringLiteral("Absences du jour"), 12);
    absences->setIconName(QStringLiteral("users"));
    auto* pending = new Counter(QStringLiteral("Sync en attente"), 4);
    pending->setTone(Tone::Gold);
    pending->setIconName(QStringLiteral("refresh"));
    // A StatTile takes its value as finished text, so the caller formats it, as with the grouped
    // amount of the cash tile below. A Counter takes an int.
    auto* network = new StatTile(QStringLiteral("Réseau"), QStringLiteral("Hors-ligne"));
    network->setTone(Tone::Red);
    network->setIconName(QStringLiteral("wifi-off"));
    auto* cash =
        new StatTile(QStringLiteral("Encaissé aujourd'hui"), QStringLiteral("1\u202F250\u202F000 F"));
    cash->setCaption(QStringLiteral("18 reçus émis sur ce poste"));
    cash->setIconName(QStringLiteral("cash"));
    tiles->addWidget(absences);
    tiles->addWidget(pending);
    tiles->addWidget(network);
    // The only stretch factor in this row, so the cash tile takes the width the other three leave
    // over, which suits its longer value and caption.
    tiles->addWidget(cash, 1);
    layout->addLayout(tiles);
    layout->addStretch(1);
    return w;
}

QWidget* bannersPage() {
    QVBoxLayout* layout;
    QWidget* w = page(layout);
    layout->addWidget(caption(QStringLiteral("BANDEAUX")));
    auto* error = new Banner;
    error->showError(QStringLiteral("Erreur lors de l'enregistrement de l'encaissement."));
    auto* warning = new Banner;
    warning->showWarning(QStringLiteral("Carnet à souches presque épuisé : 5 numéros restants."));
    auto* info = new Banner;
    info->showInfo(QStringLiteral("Données locales actualisées"));
    auto* success = new Banner;
    // 24 * 3600 * 1000 is 86,400,000, one day in milliseconds, and still fits a 32-bit int, whose
    // limit is about 2,147 million; 25 days would not. It is set before showSuccess so that the
    // message appears with the long delay already in place.
    success->setAutoClearDelay(24 * 3600 * 1000); // kept on the gallery page
    success->showSuccess(
        QStringLiteral("Paiement enregistré hors-ligne (Reçu #124). Il sera synchronisé dès le "
                       "retour d'Internet."));
    for (Banner* b : {error, warning, info, success})
        layout->addWidget(b);
    // The four seconds in this text describe the banner's ordinary behaviour, not the sample above
    // it, whose delay was just raised to a day.
    layout->addWidget(textLabel(QStringLiteral("Le bandeau de succès s'efface seul après 4 secondes."),
                                QStringLiteral("tertiary")));
    layout->addStretch(1);
    return w;
}

// Each pair is the label first and the id second. The ids come in two shapes, a text code and a
// number written as text ("812"), so code that uses them must treat an id as an opaque string.
QList<QPair<QString, QString>> demoClasses() {
    return {{"6e A", "c-6a"}, {"5e B", "c-5b"}, {"Terminale D", "812"}};
}

// The order of the fields is id, first name, last name, as in StudentChoice. Other pages refer to
// these entries by id or by part of a name, so a change here can alter what those samples show.
QList<StudentChoice> demoStudents() {
    return {{"s1", "Aïcha", "Koné"},
            {"s2", "Moussa", "Traoré"},
            {"s3", "Élodie", "Kouassi"},
            {"s4", "Ibrahim", "Coulibaly"},
            {"s5", "Fatou", "Konaté"}};
}

QWidget* formsPage() {
    QVBoxLayout* layout;
    QWidget* w = page(layout);
    auto* columns = row(20);

    auto* payment = new Card(QStringLiteral("Nouvel Encaissement"));
    auto* form = new Form;
    auto* student = new StudentPicker;
    student->setStudents(demoStudents());
    // Of the five demo pupils only s1 and s5 have these letters in their names once case is
    // folded, so the filter leaves two to choose from and the picker is seen in the middle of a
    // search.
    student->setFilterText(QStringLiteral("kon"));
    form->addRow(QStringLiteral("Élève (Débiteurs uniquement)"), student, true);
    auto* amount = new AmountField;
    // addRow returns the row that wraps the field. It is kept where an error or a hint is set on
    // the row later, and ignored for the other fields.
    FormRow* amountRow = form->addRow(QStringLiteral("Montant (FCFA)"), amount, true);
    auto* method = new Selector;
    // The first text is what the user reads, the second the code that stands for the choice.
    method->addOption(QStringLiteral("Espèces"), QStringLiteral("ESPECES"));
    method->addOption(QStringLiteral("Mobile Money"), QStringLiteral("MOBILE_MONEY"));
    method->addOption(QStringLiteral("Chèque"), QStringLiteral("CHEQUE"));
    form->addRow(QStringLiteral("Moyen de paiement"), method);
    // Nothing on this page connects to the form's submitted signal, so pressing the button stores
    // nothing.
    form->setSubmitButton(makeButton(QStringLiteral("Encaisser & Imprimer"), ButtonKind::Primary));
    form->addUnderSubmit(textLabel(QStringLiteral("Opération garantie même en l'absence totale de réseau."),
                              QStringLiteral("tertiary")));
    // The message is put on the row directly, with the same constant that the second form uses, so
    // the error look is visible although nobody has submitted the form.
    amountRow->setError(FormRow::kRequiredMessage);
    payment->addWidget(form);
    columns->addWidget(payment, 1);

    auto* roll = new Card(QStringLiteral("Appel journalier"));
    auto* form2 = new Form;
    auto* classes = new ClassPicker;
    classes->setOptions(demoClasses());
    // This picker starts with a class chosen, while the one for the original class further down is
    // left without a choice. That difference is what makes the required-field error on the second
    // one plausible.
    classes->selectFirstClass();
    form2->addRow(QStringLiteral("Classe"), classes, true);
    auto* date = new DateField;
    // A fixed date instead of today's keeps the page looking the same on every run.
    date->setIsoValue(QStringLiteral("2025-09-15"));
    form2->addRow(QStringLiteral("Date"), date, true);
    auto* empty = new ClassPicker;
    empty->setOptions(demoClasses());
    FormRow* emptyRow = form2->addRow(QStringLiteral("Classe d'origine"), empty, true);
    emptyRow->setError(FormRow::kRequiredMessage);
    auto* note = new QLineEdit(QStringLiteral("Rentrée scolaire"));
    FormRow* noteRow = form2->addRow(QStringLiteral("Motif"), note);
    noteRow->setHint(QStringLiteral("Visible sur le relevé."));
    auto* disabled = new QLineEdit(QStringLiteral("MAT-3F9A2C1B"));
    disabled->setEnabled(false);
    form2->addRow(QStringLiteral("Matricule"), disabled);
    auto* confirm = new QCheckBox(QStringLiteral("Imprimer le reçu"));
    confirm->setChecked(true);
    form2->addWidget(confirm);
    form2->setSubmitButton(makeButton(QStringLiteral("Ouvrir la feuille d'appel →"), ButtonKind::Primary));
    roll->addWidget(form2);
    // Both cards are added with stretch 1, so they share the width equally whatever their content
    // asks for, as far as their minimum widths allow.
    columns->addWidget(roll, 1);

    layout->addLayout(columns);
    layout->addStretch(1);
    return w;
}

QWidget* pickersPage() {
    QVBoxLayout* layout;
    QWidget* w = page(layout);
    auto* columns = row(20);

    auto* calendarCard = new Card(QStringLiteral("Calendrier du champ date"));
    // The same set-up as the popup of a DateField, shown open.
    auto* calendar = new QCalendarWidget;
    // Calling the shared set-up function, rather than styling the calendar here, means that a
    // change to the date field's popup shows on this page too.
    setUpCalendar(calendar, QStringLiteral("Calendrier"));
    calendar->setSelectedDate(QDate(2025, 9, 15));
    calendar->setMinimumSize(360, 260);
    calendarCard->addWidget(calendar);
    columns->addWidget(calendarCard, 1);

    auto* pickers = new Card(QStringLiteral("Sélecteurs partagés"));
    auto* form = new Form;
    auto* classes = new ClassPicker;
    // The options are set but no class is selected, so this sample shows the picker before a
    // choice is made.
    classes->setOptions(demoClasses());
    form->addRow(QStringLiteral("Classe"), classes);
    auto* students = new StudentPicker;
    students->setStudents(demoStudents());
    // Only s2 matches this word, so the search comes down to a single pupil, against two on the
    // forms page.
    students->setFilterText(QStringLiteral("moussa"));
    form->addRow(QStringLiteral("Élève"), students);
    auto* disabled = new Selector(QStringLiteral("Moyen de paiement"));
    disabled->addOption(QStringLiteral("Espèces"), QStringLiteral("ESPECES"));
    disabled->setEnabled(false);
    form->addRow(QStringLiteral("Moyen de paiement (verrouillé)"), disabled);
    // The range is 0 to 100, so the value 62 reads directly as 62 percent. The accessible name is
    // set on the bar itself so that a screen reader can say what is progressing.
    auto* progress = new QProgressBar;
    progress->setRange(0, 100);
    progress->setValue(62);
    progress->setAccessibleName(QStringLiteral("Synchronisation"));
    form->addRow(QStringLiteral("Synchronisation"), progress);
    pickers->addWidget(form);
    columns->addWidget(pickers, 1);

    layout->addLayout(columns);
    layout->addStretch(1);
    return w;
}

QWidget* entryFieldsPage() {
    QVBoxLayout* layout;
    QWidget* w = page(layout);
    auto* columns = row(20);

    auto* leave = new Card(QStringLiteral("Demande de congé"));
    auto* leaveForm = new Form;
    auto* start = new DateField(QStringLiteral("Date de début"));
    // An empty date is allowed here and no value is set, so the field starts blank; the required
    // error put on its row below then matches what is seen.
    start->setEmptyAllowed(true);
    auto* end = new DateField(QStringLiteral("Date de fin"));
    end->setEmptyAllowed(true);
    end->setIsoValue(QStringLiteral("2025-09-19"));
    // The value set just before, 19 September, is four days after this minimum, so the two agree.
    // Keep that order of dates when changing either.
    end->setPickerMinimum(QDate(2025, 9, 15));
    // addRowPair puts two fields side by side and returns their two rows as a pair. The error goes
    // to .first, the start date, and the end date's row stays without one.
    leaveForm->addRowPair(QStringLiteral("Date de début"), start, true, QStringLiteral("Date de fin"), end, true)
        .first->setError(FormRow::kRequiredMessage);
    // Three lines give the editor a fixed height of three line spacings plus 24 pixels, from 2 * 7
    // + 2 + 8 in TextArea.
    auto* motif = new TextArea(QStringLiteral("Motif"), 3);
    motif->setPlaceholderText(
        QStringLiteral("Expliquez brièvement le motif de votre demande (min. 10 caractères)..."));
    // The text set below has 6 characters, so the counter reads "6 / 10 min" and its "reached"
    // property stays false. The order of the two calls does not matter: setMinimumLength updates
    // the counter directly, and setText does so through the editor's textChanged.
    motif->setMinimumLength(10);
    motif->setText(QStringLiteral("Malade"));
    leaveForm->addRow(QStringLiteral("Motif"), motif, true);
    auto* description = new TextArea(QStringLiteral("Description / Observation"), 2);
    // The opposite case to the field above: 42 characters against a minimum of 10, so the counter
    // reads "42 / 10 min" and "reached" becomes true.
    description->setMinimumLength(10);
    description->setText(QStringLiteral("Bagarre dans la cour pendant la récréation"));
    leaveForm->addRow(QStringLiteral("Description / Observation"), description, true);
    // No save function is set, so trigger() finds m_save empty and returns false. The button
    // therefore never turns to its busy text on this page, and the sentence at the bottom
    // describes what a real screen does.
    leaveForm->setSubmitButton(new SaveButton(QStringLiteral("Envoyer la demande")));
    leave->addWidget(leaveForm);
    columns->addWidget(leave, 1);

    auto* visit = new Card(QStringLiteral("Passage à l'infirmerie"));
    auto* visitForm = new Form;
    auto* students = new StudentPicker;
    students->setStudents(demoStudents());
    students->setVisibleRows(4);
    // s3 is the id of the third entry of demoStudents; if the ids there change, this one must
    // follow.
    students->selectStudent(QStringLiteral("s3"));
    visitForm->addRow(QStringLiteral("Élève ausculté"), students, true);
    auto* arrival = new TimeField(QStringLiteral("Heure d'arrivée"));
    arrival->setTimeText(QStringLiteral("10:35"));
    auto* temperature = new DecimalField(QStringLiteral("Température (°C)"));
    // One decimal is enough to show 38.5 unrounded. The placeholder set next stays hidden as long
    // as the field has a value.
    temperature->setDecimals(1);
    temperature->setPlaceholderText(QStringLiteral("ex: 37.8"));
    temperature->setValue(38.5);
    visitForm->addRowPair(QStringLiteral("Heure d'arrivée"), arrival, true, QStringLiteral("Température (°C)"),
                          temperature, false);
    auto* paid = new AmountField(QStringLiteral("Montant (FCFA)"));
    paid->setAmount(1250000);
    auto* typo = new AmountField(QStringLiteral("Montant refusé"));
    typo->setMinimum(1);
    // Set as text, not with setAmount, because the sample is about what a person types: a dot used
    // as a thousands separator has no counterpart as a number.
    typo->setText(QStringLiteral("15.000"));
    const auto amounts = visitForm->addRowPair(QStringLiteral("Montant (FCFA)"), paid, true,
                                               QStringLiteral("Montant refusé"), typo, true);
    // Here the row's own check is asked for the message, unlike the start date in the other card,
    // whose error is written by hand. It has to be called explicitly because the form is never
    // submitted.
    amounts.second->validate();
    visitForm->setSubmitButton(new SaveButton(QStringLiteral("Enregistrer le Passage Infirmerie")));
    visit->addWidget(visitForm);
    columns->addWidget(visit, 1);

    layout->addLayout(columns);
    layout->addWidget(textLabel(QStringLiteral("Pendant l'enregistrement, le bouton se lit « Enregistrement... » "
                                               "et ignore tout nouvel appui."),
                                QStringLiteral("tertiary")));
    layout->addStretch(1);
    return w;
}

// The records of the tables page: a roll-call line and a receipt.
struct GalleryPupil {
    // name is shown as it stands, already in the order last name, first name. status holds the raw
    // code, such as "absent", and an empty status means that the pupil has not been marked yet.
    QString name;
    QString status;
};
// Every field is finished text, the date and the amount included, so the model shows them without
// formatting. method begins with the date again, which suits the cards, where it is a line of its
// own; the receipts table hides that column.
struct GalleryReceipt {
    QString number;
    QString student;
    QString date;
    QString amount;
    QString method;
};

// Takes the pupils by value and moves them into the model, so the caller's list is not shared. The
// same status appears twice: column 1 hands the raw code to the delegate that draws the choices,
// and column 2 shows it as toned text.
RecordsView* rollCallTable(QList<GalleryPupil> pupils) {
    using Model = RecordsModel<GalleryPupil>;
    auto* view = new RecordsView;
    auto* model =
        new Model({{QStringLiteral("Élève"), [](const GalleryPupil& p) { return p.name; }},
                   {QStringLiteral("Pointage"), nullptr, nullptr, ColumnLook::Text,
                    [](const GalleryPupil& p) { return p.status; }},
                   {QStringLiteral("Statut"),
                    [](const GalleryPupil& p) { return p.status.isEmpty() ? QStringLiteral("—") : p.status; },
                    [](const GalleryPupil& p) -> std::optional<Tone> {
                        // The empty status must be tested first. The chain ends in green for any
                        // code it does not name, so an unmarked pupil would otherwise look present
                        // instead of showing a dash without a tone.
                        if (p.status.isEmpty())
                            return std::nullopt;
                        if (p.status == QLatin1String("absent"))
                            return Tone::Red;
                        if (p.status == QLatin1String("retard"))
                            return Tone::Amber;
                        // "justified" is neutral; every code left over, such as "present" or
                        // "excuse", turns green. A new status that should stand out needs a line
                        // of its own above this one.
                        return p.status == QLatin1String("justified") ? Tone::Neutral : Tone::Green;
                    }}},
                  view);
    model->setRows(std::move(pupils));
    // The model is filled before it is attached, so the view meets all the rows at once. A Qt view
    // does not own its model, which is why the model was created with the view as its parent.
    view->setModel(model);
    // Column 1 must be the "Pointage" column defined above; moving the columns means changing this
    // number. Each choice lists the status code, the label and a letter. Views do not take
    // ownership of delegates, so the view is also passed as parent.
    view->setItemDelegateForColumn(
        1, new StatusChoiceDelegate({{QStringLiteral("present"), QStringLiteral("Présent"), QLatin1Char('P')},
                                     {QStringLiteral("absent"), QStringLiteral("Absent"), QLatin1Char('A')},
                                     {QStringLiteral("retard"), QStringLiteral("Retard"), QLatin1Char('R')},
                                     {QStringLiteral("excuse"), QStringLiteral("Excusé"), QLatin1Char('E')}},
                                    view));
    view->setEmptyText(QStringLiteral("Aucun élève pour cette classe. Synchronisez si besoin."));
    view->setAccessibleName(QStringLiteral("Feuille d'appel"));
    // The name column takes the spare width, so long names have room while the choices and the
    // status keep the width of their content.
    view->setColumnStretch(0);
    view->setFitToRows(true);
    return view;
}

// Each call builds a separate model, and owner decides its lifetime: the plain table passes the
// view, the card list passes its filter. The column numbers used by those two callers refer to the
// order of the columns here.
RecordsModel<GalleryReceipt>* receiptsModel(QObject* owner) {
    using Model = RecordsModel<GalleryReceipt>;
    auto* model = new Model({{QStringLiteral("Reçu"), [](const GalleryReceipt& r) { return r.number; },
                              nullptr, ColumnLook::Mono},
                             {QStringLiteral("Élève"), [](const GalleryReceipt& r) { return r.student; }},
                             {QStringLiteral("Date"), [](const GalleryReceipt& r) { return r.date; }},
                             {QStringLiteral("Montant"), [](const GalleryReceipt& r) { return r.amount; },
                              nullptr, ColumnLook::Figure},
                             {QStringLiteral("Moyen"), [](const GalleryReceipt& r) { return r.method; }}},
                            owner);
    // Composes a title for the whole record from its number and pupil, for example "Reçu 2105 — "
    // followed by the name, which no single column holds.
    model->setRowTitle([](const GalleryReceipt& r) {
        return QStringLiteral("Reçu ") + r.number + QStringLiteral(" — ") + r.student;
    });
    // The values follow the field order of GalleryReceipt: number, student, date, amount, method.
    // All five are strings, so two swapped values would still compile and only show up in the
    // wrong column.
    model->setRows({{QStringLiteral("2105"), QStringLiteral("KONÉ Aïcha"), QStringLiteral("15/09/2025"),
                     QStringLiteral("75\u202F000 F"), QStringLiteral("15/09/2025 - ESPECES")},
                    {QStringLiteral("2104"), QStringLiteral("TRAORÉ Moussa"), QStringLiteral("15/09/2025"),
                     QStringLiteral("1\u202F250\u202F000 F"), QStringLiteral("15/09/2025 - WAVE")},
                    {QStringLiteral("2098"), QStringLiteral("KONATÉ Fatou"), QStringLiteral("12/09/2025"),
                     QStringLiteral("20\u202F000 F"), QStringLiteral("12/09/2025 - ORANGE_MONEY")}});
    return model;
}

QWidget* tablesPage() {
    QVBoxLayout* layout;
    QWidget* w = page(layout);
    layout->addWidget(caption(QStringLiteral("TABLEAU AVEC ACTIONS DANS LES LIGNES")));
    layout->addWidget(rollCallTable({{QStringLiteral("COULIBALY Ibrahim"), QStringLiteral("present")},
                                     {QStringLiteral("KONATÉ Fatou"), QStringLiteral("absent")},
                                     {QStringLiteral("KONÉ Aïcha"), QStringLiteral("retard")},
                                     {QStringLiteral("KOUASSI Élodie"), QStringLiteral("justified")},
                                     {QStringLiteral("TRAORÉ Moussa"), QString()}}));

    layout->addWidget(caption(QStringLiteral("CHIFFRES EN MONOSPACE")));
    auto* receipts = new RecordsView;
    receipts->setModel(receiptsModel(receipts));
    // Column 4 is the method, whose text repeats the date already shown in column 2. The call has
    // to come after setModel, since the view has no columns before that.
    receipts->setColumnHidden(4, true);
    receipts->setAccessibleName(QStringLiteral("Reçus"));
    receipts->setFitToRows(true);
    receipts->setColumnStretch(1);
    layout->addWidget(receipts);

    layout->addWidget(caption(QStringLiteral("TABLEAU VIDE")));
    // An empty list gives a model with headers but no rows, so the view shows the text given to
    // setEmptyText inside rollCallTable.
    layout->addWidget(rollCallTable({}));

    layout->addWidget(caption(QStringLiteral("LISTE DE CARTES, RECHERCHE ET SÉLECTION")));
    auto* search = new QLineEdit;
    search->setPlaceholderText(QStringLiteral("Rechercher par n° reçu ou élève..."));
    search->setAccessibleName(QStringLiteral("Rechercher un reçu"));
    search->setText(QStringLiteral("ko"));
    layout->addWidget(search);
    auto* cards = new RecordsView;
    // The objects form a chain of owners: the view holds the filter and the filter holds the
    // source model, so deleting the view frees all three.
    auto* filter = new RecordsFilter(cards);
    filter->setSourceModel(receiptsModel(filter));
    // Searches the number and the pupil, columns 0 and 1. With case ignored, "ko" occurs in the
    // names on receipts 2105 and 2098 but not on 2104.
    filter->setSearchColumns({0, 1});
    // The field got its text before the connection below existed, so that textChanged reached
    // nobody. Without this call the filter would start empty while the field already shows "ko".
    filter->setSearchText(search->text());
    QObject::connect(search, &QLineEdit::textChanged, filter, &RecordsFilter::setSearchText);
    cards->setModel(filter);
    // 0, 3, 1 and 4 are column numbers of receiptsModel: receipt number, amount, pupil and method.
    // Inserting or moving a column there means updating them.
    cards->setCards(new CardListDelegate({0, 3, -1, {{1}, {4, true}}}));
    cards->setAccessibleName(QStringLiteral("Reçus trouvés"));
    cards->setFitToRows(true);
    cards->setMaximumWidth(420);
    // Must come after the filter and the model are in place, so that row 0 is the first record
    // that passed the search and not simply the first one in the source.
    cards->selectRow(0);
    layout->addWidget(cards);
    layout->addStretch(1);
    return w;
}

QWidget* statesPage() {
    QVBoxLayout* layout;
    QWidget* w = page(layout);
    auto* columns = row(20);

    auto* emptyCard = new Card;
    auto* empty = new EmptyState(QStringLiteral("receipt"), QStringLiteral("Aucun reçu trouvé."),
                                 QStringLiteral("Aucun encaissement réalisé sur ce poste récemment."));
    empty->setAction(
        makeButton(QStringLiteral("Nouvel encaissement"), ButtonKind::Primary, QStringLiteral("plus")));
    emptyCard->addWidget(empty);
    columns->addWidget(emptyCard, 1);

    auto* waiting = new Card;
    waiting->setMinimumHeight(300);
    auto* box = new QVBoxLayout;
    box->setSpacing(18);
    // This stretch and the equal one at the end centre the logo, ring and text vertically. The
    // minimum height of 300 on the card gives them room to do so.
    box->addStretch(1);
    auto* logo = new QLabel;
    logo->setPixmap(logoPixmap(56, 2.0));
    box->addWidget(logo, 0, Qt::AlignHCenter);
    // At size 56 the ring's stroke is 56 / 12, about 4.7 pixels, and the box was inset for one of
    // 56 / 9, about 6.2, so the thinner stroke stays well inside the widget.
    box->addWidget(new SpinningRing(56), 0, Qt::AlignHCenter);
    auto* connecting = textLabel(QStringLiteral("Connexion à votre espace..."), QStringLiteral("secondary"));
    connecting->setAlignment(Qt::AlignCenter);
    box->addWidget(connecting);
    box->addStretch(1);
    // box has no parent until this call; adding it to the card's body is what makes the card the
    // parent of the labels and the ring.
    waiting->body()->addLayout(box);
    columns->addWidget(waiting, 1);
    layout->addLayout(columns);

    layout->addWidget(caption(QStringLiteral("PETITS INDICATEURS")));
    auto* spinners = row(16);
    // Without a style sheet this spinner keeps the text colour it inherits; the one after it has
    // its colour replaced by green.
    auto* inkSpinner = new Spinner(18);
    auto* greenSpinner = new Spinner(24);
    greenSpinner->setStyleSheet(QStringLiteral("color: #1f5f4a;"));
    auto* loading = textLabel(QStringLiteral("Chargement des classes…"), QStringLiteral("secondary"));
    loading->setWordWrap(false);
    spinners->addWidget(inkSpinner);
    spinners->addWidget(greenSpinner);
    spinners->addWidget(loading);
    spinners->addStretch(1);
    layout->addLayout(spinners);
    layout->addStretch(1);
    return w;
}

QWidget* receiptPage() {
    QVBoxLayout* layout;
    QWidget* w = page(layout);
    auto* columns = row(24);

    auto* list = new Card(QStringLiteral("Reçus"));
    auto* search = new QLineEdit;
    search->setPlaceholderText(QStringLiteral("Rechercher par n° reçu ou élève..."));
    search->setAccessibleName(QStringLiteral("Rechercher un reçu"));
    list->addWidget(search);
    // The receipt lines in this card are ordinary labels and the search field is connected to
    // nothing; the working list with a filter is on the tables page.
    list->addWidget(textLabel(QStringLiteral("2105 · KONÉ Aïcha · 75\u202F000 F"), QStringLiteral("mono")));
    list->addWidget(
        textLabel(QStringLiteral("2104 · TRAORÉ Moussa · 1\u202F250\u202F000 F"), QStringLiteral("mono")));
    list->body()->addStretch(1);
    // The stretch factors 5 here and 7 on the panel split the width into twelfths: of 1200 pixels,
    // spacing aside, the list gets about 500 and the receipt 700.
    columns->addWidget(list, 5);

    auto* panel = new PrintablePanel;
    // The receipt is then composed from top to bottom, one call per line, so the order of the
    // calls is the order on paper. Rules set the details and the total apart.
    panel->setReceiptStyle(true);
    panel->addTitle(QStringLiteral("BREVARO"));
    panel->addCentered(QStringLiteral("SYSTÈME AUTONOME DE CAISSE SCOLAIRE"), QStringLiteral("tertiary"));
    panel->addBadge(QStringLiteral("*** DUPLICATA OFFICIEL HORS-LIGNE ***"));
    panel->addRule();
    panel->addLine(QStringLiteral("N° Reçu :"), QStringLiteral("2105"));
    panel->addLine(QStringLiteral("Date d'émission :"), QStringLiteral("15/09/2025 08:42:10"));
    panel->addLine(QStringLiteral("Élève :"), QStringLiteral("KONÉ AÏCHA"));
    panel->addLine(QStringLiteral("Mode de règlement :"), QStringLiteral("ESPECES"));
    panel->addRule();
    panel->addTotal(QStringLiteral("MONTANT ENCAISSÉ :"), QStringLiteral("75\u202F000 FCFA"));
    panel->addRule();
    panel->addCentered(QStringLiteral("Authentifié par signature cryptographique locale."),
                       QStringLiteral("tertiary"));
    panel->addCentered(QStringLiteral("Ce duplicata certifie le paiement enregistré en caisse."),
                       QStringLiteral("tertiary"));
    columns->addWidget(panel, 7);
    layout->addLayout(columns);
    layout->addStretch(1);
    return w;
}

QWidget* iconsPage() {
    QVBoxLayout* layout;
    QWidget* w = page(layout);
    layout->addWidget(caption(QStringLiteral("ICÔNES 24 × 24 — COULEUR DU TEXTE")));
    const struct {
        const char* css;
        const char* name;
    } colours[] = {{"#10151b", "Encre"}, {"#1f5f4a", "Forêt"}, {"#b8892f", "Or"}, {"#b1503a", "Danger"}};
    for (const auto& c : colours) {
        auto* card = new Card;
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(18);
        grid->setVerticalSpacing(6);
        const QStringList names = builtinIconNames();
        for (int i = 0; i < names.size(); ++i) {
            auto* icon = new IconView(names[i], 24);
            icon->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(c.css)));
            icon->setToolTip(names[i]);
            grid->addWidget(icon, 0, i, Qt::AlignHCenter);
            // Compares the pointers, not the characters, which is enough because c refers to an
            // element of this same array. It holds only in the first pass, so the icon names are
            // printed once, under the first card.
            if (c.css == colours[0].css) {
                auto* label = textLabel(names[i], QStringLiteral("tertiary"));
                label->setWordWrap(false);
                label->setStyleSheet(QStringLiteral("font-size: 9px;"));
                grid->addWidget(label, 1, i, Qt::AlignHCenter);
            }
        }
        // The icons occupy columns 0 to size - 1, so this index is the first empty column. Giving
        // it all the stretch keeps the icons packed to the left instead of spread over the card.
        grid->setColumnStretch(names.size(), 1);
        card->body()->addLayout(grid);
        layout->addWidget(card);
    }
    layout->addWidget(caption(QStringLiteral("DEPUIS DES DONNÉES DE CHEMIN (MENU DU SERVEUR)")));
    auto* served = row(14);
    // A clipboard with a tick, as a menu entry would deliver it.
    const QString clipboard = QStringLiteral(
        "M9 4h6v3H9zM9 5.5H6.5a1 1 0 0 0-1 1V20a1 1 0 0 0 1 1h11a1 1 0 0 0 1-1V6.5a1 1 0 0 0-1-1H15"
        "M9 14l2 2 4-4");
    for (int size : {16, 24, 32, 48}) {
        // Created with an empty name because the drawing comes from setPathData. The two literals
        // of the path join as "H15M9 14", which needs no space: in SVG path data a command letter
        // also ends the number before it.
        auto* icon = new IconView({}, size);
        icon->setPathData(clipboard);
        icon->setStyleSheet(QStringLiteral("color: #1f5f4a;"));
        // Bottom alignment sets the four sizes on a common line; by default each would be centred
        // in the height of the largest.
        served->addWidget(icon, 0, Qt::AlignBottom);
    }
    served->addStretch(1);
    layout->addLayout(served);
    layout->addStretch(1);
    return w;
}

QWidget* overlayPage() {
    QVBoxLayout* layout;
    QWidget* w = page(layout);
    layout->addWidget(caption(QStringLiteral("SUPERPOSITION (ÉCHAP POUR FERMER)")));
    auto* host = new QFrame;
    // As with the swatches, the selector by object name keeps this background and border on the
    // host alone and off the widgets inside it, such as the overlay.
    host->setObjectName(QStringLiteral("overlayHost"));
    host->setStyleSheet(QStringLiteral("#overlayHost { background: #faf8f4; border: 1px solid #e6e0d5; "
                                       "border-radius: 12px; }"));
    // The height reserves room for the overlay, since the header behind it is much shorter than
    // the panel that has to fit in front.
    host->setMinimumHeight(420);
    auto* hostLayout = new QVBoxLayout(host);
    hostLayout->setContentsMargins(24, 20, 24, 20);
    hostLayout->addWidget(
        new PageHeader(QStringLiteral("Dossiers élèves"), QStringLiteral("Fond de l'écran")));
    hostLayout->addStretch(1);

    auto* overlay = new Overlay(host, QStringLiteral("Recherche rapide"));
    overlay->setPanelWidth(520);
    auto* search = new QLineEdit;
    search->setPlaceholderText(QStringLiteral("Rechercher un élève, une classe, un écran…"));
    search->setAccessibleName(QStringLiteral("Recherche rapide"));
    search->addAction(builtinIcon(QStringLiteral("search"), QColor(color::tertiary)),
                      QLineEdit::LeadingPosition);
    overlay->body()->addWidget(search);
    overlay->body()->addWidget(textLabel(QStringLiteral("KONÉ Aïcha — 6e A"), QStringLiteral("secondary")));
    overlay->body()->addWidget(
        textLabel(QStringLiteral("Appel journalier — /appel"), QStringLiteral("secondary")));
    overlay->body()->addWidget(textLabel(QStringLiteral("Échap pour fermer"), QStringLiteral("tertiary")));
    // Opened while the page is being built, so the page first appears with the overlay in front.
    // The content is added beforehand, so it is complete when the overlay opens.
    overlay->open();
    layout->addWidget(host);

    auto* reopen =
        makeButton(QStringLiteral("Ouvrir la recherche"), ButtonKind::Secondary, QStringLiteral("search"));
    // Calls the same open() as above, so the overlay can be brought back after Escape has closed
    // it. Both objects live on this page, and Qt drops the connection when either is destroyed.
    QObject::connect(reopen, &QPushButton::clicked, overlay, &Overlay::open);
    layout->addWidget(reopen, 0, Qt::AlignLeft);
    layout->addStretch(1);
    return w;
}

// ---- Record pieces -----------------------------------------------------------

QWidget* recordCardsPage() {
    QVBoxLayout* layout;
    QWidget* w = page(layout);
    auto* columns = row(16);
    auto* saved = new FormCard(QStringLiteral("Nouvelle visite"), nullptr);
    auto* motive = new QLineEdit(QStringLiteral("Maux de tête"));
    motive->setAccessibleName(QStringLiteral("Motif"));
    saved->form()->addRow(QStringLiteral("Motif"), motive, true);
    saved->form()->setSubmitButton(makeButton(QStringLiteral("Enregistrer"), ButtonKind::Primary));
    // The same one-day delay as for the success banner, again set before the message is shown.
    saved->setSuccessDelay(24 * 3600 * 1000); // kept on the gallery page
    saved->showSuccess(QStringLiteral("Visite de KONÉ Aïcha enregistrée en local."));
    columns->addWidget(saved, 1);
    auto* recent = new RecentRecordsCard(QStringLiteral("Dernières visites"), QStringLiteral("Aucune visite."));
    recent->setRecords({
        {QStringLiteral("KONÉ Aïcha"), QStringLiteral("15/09/2025 08:42 • Maux de tête"), {}, false, {}},
        {QStringLiteral("TRAORÉ Moussa"), QStringLiteral("14/09/2025 10:05 • Fièvre"), {}, true, {}},
    });
    columns->addWidget(recent, 1);
    layout->addWidget(caption(QStringLiteral("CARTE DE SAISIE ET DERNIERS ENREGISTREMENTS")));
    layout->addLayout(columns);

    layout->addWidget(caption(QStringLiteral("REFUS ET ÉCHEC : LES VALEURS RESTENT")));
    auto* refused = new FormCard(QStringLiteral("Nouvel Encaissement"), nullptr);
    auto* amount = new QLineEdit(QStringLiteral("2500"));
    amount->setAccessibleName(QStringLiteral("Montant (FCFA)"));
    refused->form()->addRow(QStringLiteral("Montant (FCFA)"), amount, true);
    // The amount typed above is still in the field when the failure appears; this is the state the
    // caption describes, where a refusal does not cost the user the entry.
    refused->showFailure(QStringLiteral("Erreur lors de l'enregistrement de l'encaissement."));
    layout->addWidget(refused);
    layout->addWidget(caption(QStringLiteral("AUCUN ENREGISTREMENT")));
    // setRecords is never called on this card, so it has nothing to list and shows the text passed
    // as its second argument.
    layout->addWidget(new RecentRecordsCard(QStringLiteral("Derniers reçus (Local)"),
                                            QStringLiteral("Aucun encaissement réalisé sur ce poste récemment.")));
    layout->addStretch(1);
    return w;
}

QWidget* chartsPage() {
    QVBoxLayout* layout;
    QWidget* w = page(layout);
    layout->addWidget(caption(QStringLiteral("RÉPARTITION")));
    auto* split = new ShareBar(QStringLiteral("Répartition de la trésorerie"));
    // Each share carries its number and its printed text separately, and the two must be kept in
    // step by hand. The three numbers add up to 1,980,000, of which the second is about 63
    // percent.
    split->setShares({{QStringLiteral("Caisse"), 420000, QStringLiteral("420 000 F"), Tone::Gold},
                      {QStringLiteral("Banque"), 1250000, QStringLiteral("1 250 000 F"), Tone::Green},
                      {QStringLiteral("Mobile Money"), 310000, QStringLiteral("310 000 F"), Tone::Neutral}});
    layout->addWidget(split);
    auto* budget = new ShareBar(QStringLiteral("Consommation du budget"));
    // The second share is 0, so the first makes up the entire total. The printed 112 % is free
    // text that could not be worked out from these two numbers.
    budget->setShares({{QStringLiteral("Consommé"), 500000, QStringLiteral("112 %"), Tone::Red},
                       {QStringLiteral("Disponible"), 0, QStringLiteral("0 F"), Tone::Neutral}});
    layout->addWidget(budget);
    auto* day = new ShareBar(QStringLiteral("Répartition du jour"));
    // Here the texts do follow from the numbers: the total is 300,000, so 185,000 is 61.7 percent,
    // printed as 62, then 30, and 8.3 printed as 8.
    day->setShares({{QStringLiteral("Espèces"), 185000, QStringLiteral("185 000 F · 62 %"), Tone::Gold},
                    {QStringLiteral("Wave"), 90000, QStringLiteral("90 000 F · 30 %"), Tone::Teal},
                    {QStringLiteral("Autres modes"), 25000, QStringLiteral("25 000 F · 8 %"), Tone::Neutral}});
    layout->addWidget(day);

    layout->addWidget(caption(QStringLiteral("BARRES")));
    auto* categories = new BarList(QStringLiteral("Dépenses du mois par catégorie"));
    categories->setBars({{QStringLiteral("Fournitures"), 85000, QStringLiteral("85 000 F"), Tone::Gold},
                         {QStringLiteral("Électricité"), 42000, QStringLiteral("42 000 F"), Tone::Gold},
                         {QStringLiteral("Transport"), 18000, QStringLiteral("18 000 F"), Tone::Gold}});
    layout->addWidget(categories);
    auto* marks = new BarList(QStringLiteral("Moyennes par classe"));
    // Marks are out of 20, so the scale is fixed instead of being left to the data: 13.4 stands
    // for 67 percent of it, and the rule at 10 marks the middle. The tones are picked by hand to
    // agree with that rule, red for 8.75 and green for the two above 10.
    marks->setMaximum(20);
    marks->setRule(10);
    marks->setBars({{QStringLiteral("6ème A"), 13.4, QStringLiteral("13.4/20"), Tone::Green},
                    {QStringLiteral("5ème B"), 8.75, QStringLiteral("8.75/20"), Tone::Red},
                    {QStringLiteral("3ème A"), 11.2, QStringLiteral("11.2/20"), Tone::Green}});
    layout->addWidget(marks);
    auto* owed = new BarList(QStringLiteral("Impayés par classe"));
    // The last entry sums up the remaining classes, so it gets the neutral tone and not the red of
    // the single classes.
    owed->setBars({{QStringLiteral("6ème A"), 245000, QStringLiteral("245 000 F"), Tone::Red},
                   {QStringLiteral("3ème B"), 120000, QStringLiteral("120 000 F"), Tone::Red},
                   {QStringLiteral("Autres classes"), 60000, QStringLiteral("60 000 F"), Tone::Neutral}});
    layout->addWidget(owed);
    layout->addStretch(1);
    return w;
}

} // namespace

// Returns the page and hands its layout back through the reference, so a caller needs only a
// declared pointer. The widget has no parent: whoever receives it must put it in a layout or
// delete it.
QWidget* page(QVBoxLayout*& layout) {
    auto* w = new QWidget;
    w->setProperty("kitSurface", QStringLiteral("page"));
    // Makes the widget paint the background that the style sheet assigns to the page surface
    // selected by the property above.
    w->setAttribute(Qt::WA_StyledBackground);
    layout = new QVBoxLayout(w);
    layout->setContentsMargins(32, 28, 32, 32);
    layout->setSpacing(18);
    return w;
}

QLabel* caption(const QString& text) {
    auto* label = new QLabel(text);
    label->setProperty("kitRole", QStringLiteral("eyebrow"));
    return label;
}


// Builds every page at once, in the order they are shown, and passes the widgets on without a
// parent, so each call creates a full new set that the caller must take over. The keys are fixed
// strings whose numbers jump from 15 to 21; never derive one from a position in the list.
QList<Section> buildSections() {
    return {
        {QStringLiteral("01-identite"), QStringLiteral("Identité visuelle"), identityPage()},
        {QStringLiteral("02-en-tetes"), QStringLiteral("En-têtes de page"), headerPage()},
        {QStringLiteral("03-badges"), QStringLiteral("Badges et pastilles"), badgesPage()},
        {QStringLiteral("04-boutons"), QStringLiteral("Boutons"), buttonsPage()},
        {QStringLiteral("05-compteurs"), QStringLiteral("Tuiles et compteurs"), countersPage()},
        {QStringLiteral("06-bandeaux"), QStringLiteral("Bandeaux"), bannersPage()},
        {QStringLiteral("07-formulaires"), QStringLiteral("Formulaires"), formsPage()},
        {QStringLiteral("08-tableaux"), QStringLiteral("Tableaux"), tablesPage()},
        {QStringLiteral("09-etats"), QStringLiteral("États vides et attente"), statesPage()},
        {QStringLiteral("10-recu"), QStringLiteral("Panneau imprimable"), receiptPage()},
        {QStringLiteral("11-icones"), QStringLiteral("Icônes"), iconsPage()},
        {QStringLiteral("12-superposition"), QStringLiteral("Superposition"), overlayPage()},
        {QStringLiteral("13-selecteurs"), QStringLiteral("Calendrier et sélecteurs"), pickersPage()},
        {QStringLiteral("14-saisie"), QStringLiteral("Carte de saisie et derniers enregistrements"),
         recordCardsPage()},
        {QStringLiteral("15-champs"), QStringLiteral("Champs de saisie"), entryFieldsPage()},
        {QStringLiteral("21-graphiques"), QStringLiteral("Graphiques"), chartsPage()},
    };
}

// Returns the scroll area hidden and without a parent, so the caller shows it and decides when it
// is deleted; everything inside goes with it.
QWidget* buildGalleryWindow() {
    auto* scroll = new QScrollArea;
    // Lets the content follow the width of the window, so wrapped texts and stretched columns
    // adapt; without it the content would keep its own size.
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    content->setProperty("kitSurface", QStringLiteral("page"));
    content->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 24);
    // No spacing is needed between the sections, since each page from page() already brings its
    // margins, 28 pixels above and 32 below.
    layout->setSpacing(0);
    for (const Section& section : buildSections()) {
        auto* header = new PageHeader(section.title);
        header->setTitleStyle(PageHeader::TitleStyle::Display);
        // The 32 pixels left and right equal the side margins of page(), so a section's title
        // lines up with the samples under it.
        header->setContentsMargins(32, 24, 32, 0);
        layout->addWidget(header);
        layout->addWidget(section.widget);
    }
    // Comes last because QScrollArea expects the widget's layout to be in place before setWidget.
    // From here on the scroll area owns the content.
    scroll->setWidget(content);
    return scroll;
}

} // namespace brevaro::kit::gallery
