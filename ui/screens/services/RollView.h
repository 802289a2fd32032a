#pragma once

#include "ui/screens/services/ServicesStore.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

namespace brevaro::screens::services {

// The students of a tap-to-mark roll (canteen, bus) with their state. It
// shows the students whose names contain the filter and repaints one card
// when one state changes.
class RollModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { MarkedRole = Qt::UserRole + 1, StudentIdRole, NumberRole };
    struct Marks {
        QString on;       // "✅", "🚌"
        QString onSpoken; // what a screen reader says of a marked card
        QString offSpoken;
    };
    explicit RollModel(Marks marks, QObject* parent = nullptr);

    void setRoll(QList<Pupil> pupils, RollState state);
    // Keeps the students whose last or first name contains the text, any case.
    void setFilter(const QString& text);
    const RollState& state() const { return m_state; }
    bool isMarked(const QString& studentId) const { return m_state.value(studentId); }
    // Gives a student a state and repaints their card.
    void setMarked(const QString& studentId, bool marked);
    // Students with a true state, shown or not, in this class or not.
    qint64 markedCount() const;
    QString studentAt(int row) const;
    int rowOf(const QString& studentId) const;
    const Marks& marks() const { return m_marks; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    Marks m_marks;
    QList<Pupil> m_pupils;
    QList<int> m_shown; // indexes into m_pupils
    RollState m_state;
    QString m_filter;
};

// Draws one student as a card: the name in capitals, the student number and
// the state mark, highlighted when marked.
class RollCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The cards three to a row, drawn by the delegate: two thousand students are
// two thousand model rows, not widget trees. A click, Space or Enter taps
// the current card.
class RollView : public QListView {
    Q_OBJECT
public:
    explicit RollView(RollModel* model, QWidget* parent = nullptr);
    RollModel* rollModel() const { return m_model; }
    // Where a student's card is drawn, in viewport coordinates.
    QRect cardRect(const QString& studentId) const;

signals:
    void tapped(const QString& studentId);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitGrid();
    RollModel* m_model;
};

} // namespace brevaro::screens::services
