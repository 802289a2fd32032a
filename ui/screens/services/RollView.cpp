/*
 * Holds a roll of students with their marks and draws it as a grid of cards. RollModel keeps the
 * full list and, beside it, the indexes of the students that pass the filter; view rows refer to
 * those indexes. RollCardDelegate paints a card from the model's roles. RollView sizes the grid
 * and turns clicks and keys into tapped(), which changes no state itself: the card is repainted
 * once setMarked() is called on the model.
 */
#include "ui/screens/services/RollView.h"

#include "ui/kit/Colors.h"
#include "ui/kit/Style.h"
#include "ui/runtime/French.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace brevaro::screens::services {

namespace {
// Height of a grid cell; the painted card is one gap shorter, 66 pixels.
constexpr int kCardHeight = 76;
constexpr int kGap = 10;
constexpr int kColumns = 3;
} // namespace

RollModel::RollModel(Marks marks, QObject* parent)
    : QAbstractListModel(parent)
    , m_marks(std::move(marks)) {}

// Replaces the data and rebuilds m_shown inside one model reset, since row numbers held by the
// view no longer mean the same students. The current filter still applies to the new list: " kon "
// is trimmed and keeps "KONAN", and a blank filter keeps everyone.
void RollModel::setRoll(QList<Pupil> pupils, RollState state) {
    beginResetModel();
    m_pupils = std::move(pupils);
    m_state = std::move(state);
    m_shown.clear();
    const QString needle = m_filter.trimmed();
    for (int i = 0; i < m_pupils.size(); ++i) {
        const Pupil& p = m_pupils.at(i);
        if (needle.isEmpty() || p.lastName.contains(needle, Qt::CaseInsensitive) ||
            p.firstName.contains(needle, Qt::CaseInsensitive))
            m_shown.append(i);
    }
    endResetModel();
}

void RollModel::setFilter(const QString& text) {
    if (text == m_filter)
        return;
    m_filter = text;
    // The parameters are taken by value, so both members are moved out before setRoll() assigns
    // them back; nothing is copied or lost.
    setRoll(std::move(m_pupils), std::move(m_state));
}

void RollModel::setMarked(const QString& studentId, bool marked) {
    // Stored even when the filter hides the student, so that markedCount() stays right; only a
    // visible card needs the repaint signal.
    m_state.insert(studentId, marked);
    if (const int row = rowOf(studentId); row >= 0)
        emit dataChanged(index(row), index(row));
}

qint64 RollModel::markedCount() const {
    return std::count(m_state.cbegin(), m_state.cend(), true);
}

QString RollModel::studentAt(int row) const {
    // Goes through m_shown, as a row is a position among the visible students. A row out of range
    // gives an empty id, which RollScreen::tap() ignores.
    return row >= 0 && row < m_shown.size() ? m_pupils.at(m_shown.at(row)).id : QString();
}

int RollModel::rowOf(const QString& studentId) const {
    for (int row = 0; row < m_shown.size(); ++row)
        if (m_pupils.at(m_shown.at(row)).id == studentId)
            return row;
    // Also the answer for a student who is in the roll but filtered out.
    return -1;
}

int RollModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant RollModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const Pupil& p = m_pupils.at(m_shown.at(index.row()));
    // A student absent from the state map reads as false, that is, unmarked.
    const bool marked = m_state.value(p.id);
    switch (role) {
    case Qt::DisplayRole:
        return p.fullName().toUpper();
    case Qt::AccessibleTextRole:
        return p.fullName() + QStringLiteral(" — ") + (marked ? m_marks.onSpoken : m_marks.offSpoken);
    case MarkedRole:
        return marked;
    case StudentIdRole:
        return p.id;
    case NumberRole:
        return runtime::studentNumber(p.id, 6);
    default:
        return {};
    }
}

void RollCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // Null if the view is given another kind of model, such as a proxy; the mark drawn below is
    // then the neutral one.
    const auto* model = qobject_cast<const RollModel*>(index.model());
    const bool marked = index.data(RollModel::MarkedRole).toBool();
    // Half a gap on each side puts neighbouring cards 10 pixels apart: a 120 by 76 cell holds a
    // 110 by 66 card.
    const QRectF card = QRectF(option.rect).adjusted(kGap / 2.0, kGap / 2.0, -kGap / 2.0, -kGap / 2.0);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(card, 10, 10);
    painter->fillPath(path, QColor(marked ? kit::color::greenSoft : kit::color::card));
    const bool focused = option.state & QStyle::State_HasFocus;
    // Colour and width tell two things apart: marked or focused cards have a green outline, and
    // only focus makes it 2 pixels wide.
    painter->setPen(QPen(QColor(marked || focused ? kit::color::green : kit::color::line), focused ? 2 : 1));
    painter->drawPath(path);

    const QRectF inner = card.adjusted(14, 10, -14, -10);
    const QString mark = marked && model ? model->marks().on : QStringLiteral("⚪");
    painter->setFont(kit::bodyFont(22));
    painter->setPen(QColor(kit::color::ink));
    const QRectF markRect(inner.right() - 32, inner.top(), 32, inner.height());
    painter->drawText(markRect, Qt::AlignCenter, mark);

    // Leaves the right-hand 40 pixels free: 32 for the mark and 8 between it and the text.
    const QRectF textRect = inner.adjusted(0, 0, -40, 0);
    painter->setFont(kit::bodyFont(14, QFont::Bold));
    painter->setPen(QColor(marked ? kit::color::greenDark : kit::color::ink));
    // The bold font has to be set before this, because fontMetrics() measures with the painter's
    // current font.
    const QString name = painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(),
                                                           Qt::ElideRight, int(textRect.width()));
    painter->drawText(textRect.adjusted(0, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, name);
    painter->setFont(kit::monoFont(12));
    painter->setPen(QColor(kit::color::tertiary));
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignBottom,
                      index.data(RollModel::NumberRole).toString());
    painter->restore();
}

// A card fills its cell of the view's grid.
QSize RollCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // The parent is the view that created the delegate, so the hint follows each change fitGrid()
    // makes.
    if (const auto* view = qobject_cast<const QListView*>(parent()))
        return view->gridSize();
    return {240, kCardHeight};
}

RollView::RollView(RollModel* model, QWidget* parent)
    : QListView(parent)
    , m_model(model) {
    setModel(model);
    setItemDelegate(new RollCardDelegate(this));
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setSpacing(0);
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(this, &QListView::clicked, this,
            [this](const QModelIndex& index) { emit tapped(m_model->studentAt(index.row())); });
    fitGrid();
}

QRect RollView::cardRect(const QString& studentId) const {
    const int row = m_model->rowOf(studentId);
    // An empty rectangle means that the student has no visible card.
    return row < 0 ? QRect() : visualRect(m_model->index(row));
}

void RollView::keyPressEvent(QKeyEvent* event) {
    const bool tap =
        event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Handled keys stop here; without a current card they go on to QListView like other keys.
    if (tap && currentIndex().isValid()) {
        emit tapped(m_model->studentAt(currentIndex().row()));
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void RollView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    fitGrid();
}

void RollView::fitGrid() {
    // Division rounds down so that three cells fit: a 905-pixel viewport gives cells of 301, 903
    // in all. Under 360 pixels the cells stay 120 wide.
    const int width = qMax(kColumns * 120, viewport()->width());
    setGridSize(QSize(width / kColumns, kCardHeight));
}

} // namespace brevaro::screens::services
