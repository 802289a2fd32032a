/*
 * Lays out the kit's content containers: a card with a header row above a free body, and tiles
 * that show a labelled figure, with a counter that formats its number. Optional parts are created
 * up front and hidden while empty, so the layouts give them no space and the setters only have to
 * fill and reveal them.
 */
#include "ui/kit/Card.h"

#include "ui/kit/Style.h"

#include "ui/kit/Icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace brevaro::kit {

Card::Card(const QString& title, QWidget* parent)
    : QFrame(parent)
    , m_title(plainLabel(title))
    , m_header(new QWidget(this))
    , m_actions(new QHBoxLayout)
    , m_body(new QVBoxLayout) {
    m_title->setProperty("kitRole", QStringLiteral("sectionTitle"));
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(m_title, 1);
    m_actions->setSpacing(8);
    header->addLayout(m_actions);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 18, 20, 20);
    outer->setSpacing(14);
    outer->addWidget(m_header);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(12);
    outer->addLayout(m_body, 1);
    // No actions exist yet, so the title alone decides; setTitle() also counts the actions.
    m_header->setVisible(!title.isEmpty());
}

void Card::setTitle(const QString& title) {
    m_title->setText(title);
    // Removing the title must not take the action buttons away with it, so the header stays while
    // the actions layout holds an item.
    m_header->setVisible(!title.isEmpty() || m_actions->count() > 0);
}

QString Card::title() const {
    return m_title->text();
}

void Card::setVariant(const QString& variant) {
    setStyleProperty(this, "tone", variant);
}

// Adds to the body layout, so content stays below the header whatever the order of calls.
void Card::addWidget(QWidget* widget, int stretch) {
    m_body->addWidget(widget, stretch);
}

StatTile::StatTile(const QString& label, const QString& value, QWidget* parent)
    : QFrame(parent)
    , m_label(plainLabel(label))
    , m_value(plainLabel(value))
    , m_caption(plainLabel())
    , m_icon(new IconView({}, 20)) {
    m_label->setProperty("kitRole", QStringLiteral("statLabel"));
    m_value->setProperty("kitRole", QStringLiteral("statFigure"));
    m_caption->setProperty("kitRole", QStringLiteral("statCaption"));
    // Hidden explicitly, so that showing the tile does not reveal the empty caption and icon with
    // it.
    m_caption->hide();
    m_icon->hide();

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_label, 1);
    top->addWidget(m_icon, 0, Qt::AlignTop);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 16);
    layout->setSpacing(4);
    layout->addLayout(top);
    layout->addWidget(m_value);
    layout->addWidget(m_caption);
    // Takes up spare height, which keeps the label and figure together at the top.
    layout->addStretch(1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setMinimumWidth(150);
}

void StatTile::setLabel(const QString& label) {
    m_label->setText(label);
}

QString StatTile::label() const {
    return m_label->text();
}

void StatTile::setValue(const QString& value) {
    m_value->setText(value);
}

QString StatTile::value() const {
    return m_value->text();
}

void StatTile::setCaption(const QString& caption) {
    m_caption->setText(caption);
    m_caption->setVisible(!caption.isEmpty());
}

QString StatTile::caption() const {
    return m_caption->text();
}

void StatTile::setIconName(const QString& name) {
    m_icon->setIconName(name);
    m_icon->setVisible(!name.isEmpty());
}

// Colours the figure and the icon only; label and caption keep their look.
void StatTile::setTone(Tone tone) {
    m_tone = tone;
    setStyleProperty(m_value, "tone", toneName(tone));
    setStyleProperty(m_icon, "tone", toneName(tone));
}

// Passes an invalid QVariant, with which Qt's setProperty() removes a dynamic property, so no tone
// rule applies. m_tone becomes Neutral just as after setTone(Tone::Neutral), so it cannot tell the
// two states apart.
void StatTile::setToneInk() {
    m_tone = Tone::Neutral;
    setStyleProperty(m_value, "tone", QVariant());
    setStyleProperty(m_icon, "tone", QVariant());
}

// The base gets an empty value because setCount() fills it in, which keeps the formatting in one
// place.
Counter::Counter(const QString& label, qint64 count, QWidget* parent)
    : StatTile(label, {}, parent) {
    setCount(count);
}

void Counter::setCount(qint64 count) {
    m_count = count;
    // The locale is fixed, so the system's settings do not change the figure: 1234567 is shown in
    // groups as 1 234 567. The plain number stays in m_count.
    setValue(QLocale(QLocale::French, QLocale::France).toString(count));
}

} // namespace brevaro::kit
