#pragma once

#include "ui/kit/Charts.h"
#include "ui/kit/Style.h"
#include "ui/screens/common/ServerViewScreen.h"

#include <QJsonArray>
#include <QJsonObject>
#include <optional>

class QBoxLayout;
class QHBoxLayout;
class QLabel;

namespace brevaro::kit {
class Card;
class StatTile;
} // namespace brevaro::kit

namespace brevaro::screens::dashboards {

// Reading a dashboard's members. A number, or a text that is a number, reads
// as that number; any other type counts as missing, so a view of the wrong
// shape shows zeros and the empty-list texts instead of failing.
namespace figures {
std::optional<double> numberOf(const QJsonValue& value);
double numberAt(const QJsonObject& object, const QString& key); // 0 when missing
QJsonObject objectAt(const QJsonObject& object, const QString& key);
QJsonArray listAt(const QJsonObject& object, const QString& key);
QString textAt(const QJsonObject& object, const QString& key); // empty unless a text
// The view itself: a payload that is not an object reads as an empty one.
QJsonObject viewOf(const QJsonValue& payload);

// Whole francs with " F": "1 234 568 F".
QString amountText(double amount);
QString amountAt(const QJsonObject& object, const QString& key);
// A count as it stands, not grouped: "1250".
QString countText(double count);
QString countAt(const QJsonObject& object, const QString& key);
// "12.5/20" with the number as sent; "—" when null or missing.
QString markAt(const QJsonObject& object, const QString& key);
// "45%", 0 when missing.
QString percentAt(const QJsonObject& object, const QString& key);
// "prenom nom" of an `eleve` member.
QString pupilName(const QJsonObject& entry);
// The `nom` of the `classe` member, "—" when missing.
QString className(const QJsonObject& entry);
} // namespace figures

// The frame every dashboard is built on (the direction's and the
// accountant's): a server view on one cached view with its "Actualiser".
// Sections are cards of stat tiles; links are buttons.
class DashboardScreen : public common::ServerViewScreen {
    Q_OBJECT
public:
    struct Frame {
        QString title;
        QString subtitle;
        const sync::CachedView* view = nullptr;
        QString loadingText; // "Chargement du tableau de bord…"
        QString refreshName; // "Actualiser" as assistive technologies name it
    };
    inline static const QString kRefreshText = QStringLiteral("Actualiser");

    DashboardScreen(shell::AppContext& context, Frame frame, QWidget* parent = nullptr);

    // The sections as last built, for the gallery and tests.
    QWidget* sections() const { return content(); }

protected:
    // Builds the sections of the view into sectionsLayout(); called with the
    // layout emptied.
    virtual void build(const QJsonObject& view) = 0;
    QVBoxLayout* sectionsLayout() const { return m_sections; }
    // Builds the sections again from the view on screen (something beside
    // the view, such as the tasks tile, changed).
    void rebuild();

    // ---- pieces -------------------------------------------------------------
    // A titled white card added to `into` (the sections by default).
    kit::Card* addSection(const QString& title, QBoxLayout* into = nullptr);
    // A row whose items share the width: two cards side by side.
    QHBoxLayout* addRow();
    // A figure: no tone is ink, Tone::Neutral is the quiet grey.
    static kit::StatTile* tile(const QString& label, const QString& value,
                               std::optional<kit::Tone> tone = std::nullopt);
    // The tiles side by side, wrapping into rows of `perRow`.
    static QWidget* tiles(const QList<kit::StatTile*>& figures, int perRow = 4);
    // A line of server or local text, never read as markup.
    static QLabel* plain(const QString& text, const QString& role = {});
    // A figure inside a line ("45 000 F" in red at the right of a debtor).
    static QLabel* figureText(const QString& text, std::optional<kit::Tone> tone = std::nullopt);
    // A list line: the text at the left, the figure at the right.
    static QWidget* listLine(QWidget* left, QWidget* right);
    // "Prénom Nom (Classe)" at the left, the figure at the right.
    static QWidget* pupilLine(const QJsonObject& entry, QLabel* figure);
    // What a list says when it is empty.
    static QLabel* emptyText(const QString& text);
    // Marks on 0–20 with the pass mark drawn at 10.
    static kit::BarList* marksChart(const QString& title, QList<kit::BarList::Bar> bars);
    // A small sub-title inside a card ("Communication").
    static QLabel* subtitle(const QString& text);
    // A text link ("Voir tout →") that opens `address` in the frame.
    QPushButton* link(const QString& text, const QString& accessibleName, const QString& address);
    // The italic question that opens a dashboard.
    kit::Card* questionCard(const QString& question);
    // A line on a tinted band: a dot of the tone and the text ("red", "gold", "green").
    static QWidget* toneLine(kit::Tone tone, QWidget* text);

private:
    void showPayload(const QJsonValue& payload) final;

    QVBoxLayout* m_sections = nullptr;
};

} // namespace brevaro::screens::dashboards
