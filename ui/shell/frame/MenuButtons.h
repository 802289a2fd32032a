#pragma once

#include <QAbstractButton>

namespace brevaro::shell {

// One line of the menu: icon, label cut with an ellipsis, and, for a web-only
// item that cannot be used, the "hors ligne" badge. An unusable entry stays
// hoverable so that its tooltip shows, but ignores presses.
class MenuEntry : public QAbstractButton {
    Q_OBJECT
public:
    MenuEntry(const QString& label, const QString& iconPath, QWidget* parent = nullptr);
    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setUsable(bool usable);
    bool isUsable() const { return m_usable; }
    QSize sizeHint() const override;
    // The "hors ligne" badge's font: a little smaller than the label's, in
    // the unit the label's font is sized in.
    static QFont badgeFont(const QFont& label);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    QString m_iconPath;
    bool m_active = false;
    bool m_usable = true;
    bool m_hover = false;
};

// A section's title: a short gold bar, the title in small capitals and a
// chevron that turns a quarter to the left when the section is folded.
class SectionTitle : public QAbstractButton {
    Q_OBJECT
public:
    SectionTitle(const QString& title, bool folded, QWidget* parent = nullptr);
    bool isFolded() const { return m_folded; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_folded;
};

} // namespace brevaro::shell
