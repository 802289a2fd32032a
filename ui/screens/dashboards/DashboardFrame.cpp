/*
 * Turns one cached server view into a column of cards, and supplies the JSON readers and widget
 * builders that concrete dashboards fill it with. showPayload() empties the column, hands the
 * payload as an object to the subclass's build() and closes with a stretch; rebuild() sends the
 * payload already held down the same path. The readers replace missing values by zeros, empty
 * containers or a dash, so build() needs no error path. Sections must end up as direct children of
 * content(), because that is how the next clearing finds them.
 */
#include "ui/screens/dashboards/DashboardFrame.h"

#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/Charts.h"
#include "ui/runtime/French.h"
#include "ui/shell/frame/ScreenRegistry.h"
#include "ui/sync/CachedView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace brevaro::screens::dashboards {

namespace figures {

std::optional<double> numberOf(const QJsonValue& value) {
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(number))
            return number;
    }
    return std::nullopt;
}

double numberAt(const QJsonObject& object, const QString& key) {
    // A missing value and a real zero look the same from here on; callers that must tell them
    // apart use numberOf() directly, as markAt() does.
    return numberOf(object.value(key)).value_or(0);
}

QJsonObject objectAt(const QJsonObject& object, const QString& key) {
    return object.value(key).toObject();
}

QJsonArray listAt(const QJsonObject& object, const QString& key) {
    return object.value(key).toArray();
}

QString textAt(const QJsonObject& object, const QString& key) {
    return object.value(key).toString();
}

QJsonObject viewOf(const QJsonValue& payload) {
    return payload.toObject();
}

QString amountText(double amount) {
    return runtime::formatAmount(amount, runtime::Suffix::F);
}

QString amountAt(const QJsonObject& object, const QString& key) {
    return amountText(numberAt(object, key));
}

QString countText(double count) {
    // Sixteen significant digits keep large counts out of exponent notation: 1234567 stays
    // "1234567", where the default six digits would give "1.23457e+06". Trailing zeros are
    // dropped, so 12.0 shows as "12".
    return QString::number(count, 'g', 16);
}

QString countAt(const QJsonObject& object, const QString& key) {
    return countText(numberAt(object, key));
}

QString markAt(const QJsonObject& object, const QString& key) {
    // Goes through numberOf() so that a mark of 0 shows as "0/20" and only an absent one as a
    // dash.
    const std::optional<double> mark = numberOf(object.value(key));
    return mark ? countText(*mark) + QStringLiteral("/20") : QStringLiteral("—");
}

QString percentAt(const QJsonObject& object, const QString& key) {
    return countAt(object, key) + QLatin1Char('%');
}

QString pupilName(const QJsonObject& entry) {
    const QJsonObject pupil = objectAt(entry, QStringLiteral("eleve"));
    // The trim removes the joining space when one of the two names is missing; with both missing
    // the result is empty.
    return (textAt(pupil, QStringLiteral("prenom")) + QLatin1Char(' ') + textAt(pupil, QStringLiteral("nom")))
        .trimmed();
}

QString className(const QJsonObject& entry) {
    const QString name = textAt(objectAt(entry, QStringLiteral("classe")), QStringLiteral("nom"));
    return name.isEmpty() ? QStringLiteral("—") : name;
}

} // namespace figures

DashboardScreen::DashboardScreen(shell::AppContext& context, Frame frame, QWidget* parent)
    : ServerViewScreen(context, Page{frame.title, frame.subtitle, {}, true, true},
                       View{frame.view, frame.loadingText, kRefreshText, frame.refreshName}, parent) {
    // The layout must exist before the first payload is shown. This constructor starts no load
    // itself, since build() is still pure virtual here; PedagogieScreen calls reload() from its
    // own constructor body.
    m_sections = new QVBoxLayout(content());
    m_sections->setContentsMargins(0, 0, 0, 0);
    m_sections->setSpacing(18);
}

void DashboardScreen::showPayload(const QJsonValue& payload) {
    // Rows are layouts whose cards belong to the content widget: the layout
    // items go first, then every widget built for the previous view.
    while (QLayoutItem* item = m_sections->takeAt(0))
        delete item;
    // Direct children only: a deeper search would also return widgets nested in the cards, which
    // die with their parent and would then be deleted twice. m_sections is a layout, not a widget,
    // so it survives.
    qDeleteAll(content()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    build(figures::viewOf(payload));
    // The clearing loop removed the previous stretch with the other items, so it is added anew
    // after each build to keep the sections at the top.
    m_sections->addStretch(1);
}

void DashboardScreen::rebuild() {
    // Without a view there is nothing to redraw; whatever changed is picked up by the build that
    // follows the first payload.
    if (hasData())
        showPayload(result().payload);
}

kit::Card* DashboardScreen::addSection(const QString& title, QBoxLayout* into) {
    // Inside a row the card gets stretch 1, so neighbours share the width equally; in the vertical
    // column it gets 0 and keeps its own height.
    auto* card = new kit::Card(title);
    (into ? into : m_sections)->addWidget(card, into ? 1 : 0);
    return card;
}

QHBoxLayout* DashboardScreen::addRow() {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    // Attached before it has items, so cards added to the row later become children of content()
    // straight away.
    m_sections->addLayout(row);
    return row;
}

kit::StatTile* DashboardScreen::tile(const QString& label, const QString& value, std::optional<kit::Tone> tone) {
    auto* figure = new kit::StatTile(label, value);
    // Label and value are joined into one name, for instance "Non à jour : 3", so the figure is
    // not announced without its meaning.
    figure->setAccessibleName(label + QStringLiteral(" : ") + value);
    if (tone)
        figure->setTone(*tone);
    return figure;
}

QWidget* DashboardScreen::tiles(const QList<kit::StatTile*>& figures, int perRow) {
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    // Fills row by row: with perRow 3, tile 4 (the fifth) lands in row 1, column 1. perRow must
    // not be zero.
    for (int i = 0; i < figures.size(); ++i)
        grid->addWidget(figures[i], i / perRow, i % perRow);
    return box;
}

QLabel* DashboardScreen::plain(const QString& text, const QString& role) {
    QLabel* label = kit::plainLabel(text);
    label->setWordWrap(true);
    if (!role.isEmpty())
        label->setProperty("kitRole", role);
    return label;
}

QLabel* DashboardScreen::figureText(const QString& text, std::optional<kit::Tone> tone) {
    QLabel* label = plain(text, QStringLiteral("figureText"));
    // Undoes the wrapping that plain() turned on, so an amount such as "45 000 F" stays on one
    // line.
    label->setWordWrap(false);
    if (tone)
        label->setProperty("tone", kit::toneName(*tone));
    return label;
}

QWidget* DashboardScreen::listLine(QWidget* left, QWidget* right) {
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(12);
    row->addWidget(left, 1);
    // The figure is optional; with a null right side the text takes the whole line.
    if (right)
        row->addWidget(right, 0, Qt::AlignRight | Qt::AlignVCenter);
    return line;
}

QWidget* DashboardScreen::pupilLine(const QJsonObject& entry, QLabel* figure) {
    return listLine(plain(figures::pupilName(entry) + QStringLiteral(" (") + figures::className(entry) + QLatin1Char(')')),
                    figure);
}

QLabel* DashboardScreen::emptyText(const QString& text) {
    return plain(text, QStringLiteral("tertiary"));
}

kit::BarList* DashboardScreen::marksChart(const QString& title, QList<kit::BarList::Bar> bars) {
    auto* chart = new kit::BarList(title);
    chart->setMaximum(20);
    chart->setRule(10);
    chart->setBars(std::move(bars));
    return chart;
}

QLabel* DashboardScreen::subtitle(const QString& text) {
    return plain(text, QStringLiteral("sectionTitle"));
}

QPushButton* DashboardScreen::link(const QString& text, const QString& accessibleName, const QString& address) {
    QPushButton* button = kit::makeButton(text, kit::ButtonKind::Ghost);
    button->setAccessibleName(accessibleName);
    button->setProperty("address", address);
    // The address is captured by value because the click comes long after this call returns.
    // Having the screen as context object ends the connection when the screen is destroyed.
    connect(button, &QPushButton::clicked, this, [this, address] { shell::navigateFrom(this, address); });
    return button;
}

kit::Card* DashboardScreen::questionCard(const QString& question) {
    auto* card = new kit::Card;
    QLabel* line = plain(question);
    // font() gives read access only, so a copy is changed and set back, which keeps the other font
    // settings.
    QFont font = line->font();
    font.setItalic(true);
    line->setFont(font);
    card->addWidget(line);
    m_sections->addWidget(card);
    return card;
}

QWidget* DashboardScreen::toneLine(kit::Tone tone, QWidget* text) {
    auto* band = new kit::Card;
    band->setVariant(kit::toneName(tone));
    band->setProperty("alertTone", kit::toneName(tone));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new kit::ToneDot(tone), 0, Qt::AlignVCenter);
    row->addWidget(text, 1);
    band->body()->addLayout(row);
    return band;
}

} // namespace brevaro::screens::dashboards
