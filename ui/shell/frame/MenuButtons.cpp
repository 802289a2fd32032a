/*
 * Paints the menu's two kinds of line by hand on top of QAbstractButton, which supplies the text,
 * focus and click signal. The setters store a flag and ask for a repaint; paintEvent() then works
 * out the whole picture from the flags, the font and the current size. An unusable entry is still
 * an enabled widget, so its mouse and key handlers must hold back the click themselves. A section
 * title takes its folded state at construction and has no setter for it.
 */
#include "ui/shell/frame/MenuButtons.h"

#include "ui/kit/Colors.h"
#include "ui/shell/frame/FrameIcons.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace brevaro::shell {

namespace {

const QColor ink(kit::color::ink);
const QColor inkSecondary(kit::color::secondary);
const QColor inkTertiary(kit::color::tertiary);
const QColor gold(kit::color::gold);
const QColor goldSoft(kit::color::goldSoft);
const QColor sunken(kit::color::sunken);

constexpr int kIconPx = 18;

} // namespace

// The lower limits keep the badge readable: a 13-pixel label gives 10 pixels, a 10-pixel one gives
// 8 rather than 7. In points, 9 gives 6.5.
QFont MenuEntry::badgeFont(const QFont& label) {
    QFont badge = label;
    // The style sheet sizes the menu's font in pixels, where pointSizeF is -1.
    if (label.pixelSize() > 0)
        badge.setPixelSize(qMax(8, label.pixelSize() - 3));
    else
        badge.setPointSizeF(qMax(6.0, label.pointSizeF() - 2.5));
    badge.setWeight(QFont::DemiBold);
    return badge;
}

MenuEntry::MenuEntry(const QString& label, const QString& iconPath, QWidget* parent)
    : QAbstractButton(parent)
    , m_iconPath(iconPath) {
    setText(label);
    setAccessibleName(label);
    setObjectName(QStringLiteral("menuEntry"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(60);
}

void MenuEntry::setActive(bool active) {
    if (m_active == active)
        return;
    m_active = active;
    update();
}

void MenuEntry::setUsable(bool usable) {
    m_usable = usable;
    setCursor(usable ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
    setToolTip(usable ? QString() : QStringLiteral("Indisponible hors ligne"));
    // Repeats the tooltip's words for screen readers, which may not announce a tooltip.
    setAccessibleDescription(usable ? QString() : QStringLiteral("Indisponible hors ligne"));
    update();
}

QSize MenuEntry::sizeHint() const {
    return {200, 34};
}

void MenuEntry::enterEvent(QEnterEvent* e) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(e);
}

void MenuEntry::leaveEvent(QEvent* e) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void MenuEntry::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_usable) {
        // The press has already put the button down. This lets it up again, and skipping the base
        // class means that no click is emitted.
        setDown(false);
        e->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(e);
}

void MenuEntry::keyPressEvent(QKeyEvent* e) {
    // Space is stopped here too: the base class clicks when Space is released, but only if its
    // press had put the button down.
    if (!m_usable && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // click() presses, releases and emits clicked at once, so Return and Enter act on the key
        // press, while Space is left to the base class.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void MenuEntry::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At the hinted size of 200 by 34 this is 192 by 32, starting at (4, 1).
    const QRectF r = QRectF(rect()).adjusted(4, 1, -4, -1);
    if (m_active || (m_hover && m_usable)) {
        QPainterPath bg;
        bg.addRoundedRect(r, 8, 8);
        p.fillPath(bg, m_active ? goldSoft : sunken);
    }
    // The bar stops 7 short of both ends, clear of the rounded corners: 18 high in a 32-high
    // background.
    if (m_active)
        p.fillRect(QRectF(r.left(), r.top() + 7, 3, r.height() - 14), gold);
    if (hasFocus()) {
        p.setPen(QPen(gold, 1));
        // The half-pixel inset centres the one-pixel pen on the pixels, which keeps the straight
        // edges sharp.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

    // Being unusable outranks being active, so such an entry stays pale even on its own route.
    const QColor colour = !m_usable ? inkTertiary : (m_active ? ink : inkSecondary);
    int x = int(r.left()) + 12;
    // Without an icon an empty space of its width keeps the labels aligned.
    if (!m_iconPath.isEmpty())
        p.drawPixmap(x, (height() - kIconPx) / 2,
                     icons::pixmap(m_iconPath, colour, kIconPx, devicePixelRatioF()));
    // With the left edge at 4 the icon starts at 16 and the label at 44.
    x += kIconPx + 10;

    // The right limit of the label, moved left when there is a badge. At a width of 200 it is 188;
    // a badge 60 wide then starts at 128 and the label must end at 122.
    int right = int(r.right()) - 8;
    if (!m_usable) {
        const QFont badgeFont = MenuEntry::badgeFont(font());
        const QString badge = QStringLiteral("hors ligne");
        const int bw = QFontMetrics(badgeFont).horizontalAdvance(badge) + 10;
        const QRectF br(right - bw, (height() - 16) / 2.0, bw, 16);
        QPainterPath pill;
        pill.addRoundedRect(br, 8, 8);
        p.fillPath(pill, sunken);
        p.setFont(badgeFont);
        p.setPen(inkTertiary);
        p.drawText(br, Qt::AlignCenter, badge);
        right = int(br.left()) - 6;
    }
    QFont f = font();
    f.setWeight(m_active ? QFont::DemiBold : QFont::Medium);
    p.setFont(f);
    p.setPen(colour);
    // Never negative, even when the entry is too narrow for its icon and badge.
    const QRect tr(x, 0, qMax(0, right - x), height());
    p.drawText(tr, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(text(), Qt::ElideRight, tr.width()));
}

SectionTitle::SectionTitle(const QString& title, bool folded, QWidget* parent)
    : QAbstractButton(parent)
    , m_folded(folded) {
    setText(title);
    setAccessibleName(title);
    setObjectName(QStringLiteral("menuSectionTitle"));
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleDescription(folded ? QStringLiteral("replié") : QStringLiteral("déplié"));
}

QSize SectionTitle::sizeHint() const {
    return {200, 30};
}

void SectionTitle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(10, height() / 2.0 - 1, 10, 2), gold);
    QFont f = font();
    f.setCapitalization(QFont::SmallCaps);
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    p.setFont(f);
    p.setPen(hasFocus() ? ink : inkTertiary);
    // Leaves 28 at the left for the gold bar and 30 at the right for the chevron: 142 for the
    // title at a width of 200.
    const QRect tr(28, 0, width() - 28 - 30, height());
    p.drawText(tr, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(text(), Qt::ElideRight, tr.width()));
    const QPixmap chevron = icons::pixmap(icons::chevron, inkTertiary, 14, devicePixelRatioF());
    p.save();
    // The origin sits on the chevron's centre, so the quarter turn leaves it in place.
    p.translate(width() - 20, height() / 2.0);
    if (m_folded)
        p.rotate(90); // the downward chevron turned a quarter: it points to the left
    p.drawPixmap(QPointF(-7, -7), chevron);
    p.restore();
}

} // namespace brevaro::shell
