#pragma once

#include <QChar>
#include <QList>
#include <QStyledItemDelegate>
#include <functional>

namespace brevaro::kit {

// A cell with a tone (RecordsModelBase::ToneRole) drawn as a pill in that
// tone; a cell without one is drawn as plain text.
class PillDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where the pill of a cell is drawn.
    static QRect pillRect(const QRect& cell, const QString& text);
};

// A cell of several lines whose first line leads in bold: a reason over the
// person it was for. The text stays the cell's own, for every other reader.
class LeadLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A cell that holds actions of its row. A RecordsView takes their clicks and
// keys and gives each of them to assistive technologies as a child of the
// row, with its actionName().
class RowActionDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    virtual int actionCount(const QModelIndex& index) const = 0;
    virtual QString actionLabel(const QModelIndex& index, int action) const = 0;
    // The action's name for assistive technologies: "<label> — <row title>".
    virtual QString actionName(const QModelIndex& index, int action) const;
    // Actions that choose one value among several are checkable, one checked.
    virtual bool isChoice() const = 0;
    virtual bool isActionChecked(const QModelIndex& index, int action) const = 0;
    // Where an action is drawn inside its cell.
    virtual QRect actionRect(const QRect& cell, const QModelIndex& index, int action) const = 0;
    // The letter that triggers an action on the focused row ("A"), if any.
    virtual QString actionKey(int action) const = 0;
    // A disabled action is drawn muted, ignores triggers and says so to
    // assistive technologies.
    virtual bool isActionEnabled(const QModelIndex&, int) const { return true; }
};

// One value out of a short fixed list, drawn as a row of buttons, the chosen
// one (RecordsModelBase::ValueRole) in the primary look. P, A, R, E: each
// option may take a letter key.
class StatusChoiceDelegate : public RowActionDelegate {
    Q_OBJECT
public:
    struct Option {
        QString value;
        QString label;
        QChar key = {};
    };
    explicit StatusChoiceDelegate(QList<Option> options, QObject* parent = nullptr);

    int actionCount(const QModelIndex&) const override { return int(m_options.size()); }
    QString actionLabel(const QModelIndex&, int action) const override;
    bool isChoice() const override { return true; }
    bool isActionChecked(const QModelIndex& index, int action) const override;
    QRect actionRect(const QRect& cell, const QModelIndex& index, int action) const override;
    QString actionKey(int action) const override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int buttonWidth(int action) const;

    QList<Option> m_options;
    mutable QList<int> m_widths; // measured once: the labels never change
};

// One button per row, on the rows that offer it. A cell with a tone
// (RecordsModelBase::ToneRole) shows its text in a pill of that tone instead
// ("Pointer Arrivée", then "07:42"); a cell without a value (ValueRole empty)
// shows nothing ("Marquer Rendu" only on a loan still out).
class RowButtonDelegate : public RowActionDelegate {
    Q_OBJECT
public:
    using RowTest = std::function<bool(const QModelIndex&)>;
    using RowText = std::function<QString(const QModelIndex&)>;
    // Without a label, the button reads the cell's text ("Activer" or
    // "Désactiver", as the row stands).
    explicit RowButtonDelegate(QString label = {}, QObject* parent = nullptr);
    // When the button may be pressed (always by default).
    void setEnabledWhen(RowTest enabled) { m_enabled = std::move(enabled); }
    // What assistive technologies call a row's button, in place of
    // "<label> — <row title>".
    void setActionName(RowText name) { m_name = std::move(name); }

    int actionCount(const QModelIndex& index) const override;
    QString actionLabel(const QModelIndex& index, int action) const override;
    QString actionName(const QModelIndex& index, int action) const override;
    bool isChoice() const override { return false; }
    bool isActionChecked(const QModelIndex&, int) const override { return false; }
    bool isActionEnabled(const QModelIndex& index, int action) const override;
    QRect actionRect(const QRect& cell, const QModelIndex& index, int action) const override;
    QString actionKey(int) const override { return {}; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QString m_label;
    RowTest m_enabled;
    RowText m_name;
};

// Each record drawn as a card, as the receipt entries of the cash desk and
// the duplicates: a title and a figure on the first line, an optional pill
// after the figure, then lines of text under the title.
class CardListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct Line {
        int column;
        bool muted = false; // tertiary ink, smaller
    };
    struct Parts {
        int title = 0;   // IBM Plex Mono, bold
        int figure = -1; // on the right, IBM Plex Mono
        int pill = -1;   // a cell with a tone, after the figure
        QList<Line> lines;
    };
    explicit CardListDelegate(Parts parts, QObject* parent = nullptr);

    const Parts& parts() const { return m_parts; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    Parts m_parts;
};

} // namespace brevaro::kit
