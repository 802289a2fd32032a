#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace brevaro::kit {

class IconView;

// What a list or screen shows when there is nothing: an icon, a title, a line
// of text and, optionally, one action.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QString& iconName, const QString& title, const QString& text = {},
               QWidget* parent = nullptr);

    void setIconName(const QString& name);
    void setIconPathData(const QString& svgPathData);
    void setTitle(const QString& title);
    QString title() const;
    void setText(const QString& text);
    QString text() const;
    void setAction(QPushButton* button); // replaces (and deletes) the previous action
    QPushButton* action() const { return m_action; }

private:
    IconView* m_icon;
    QLabel* m_title;
    QLabel* m_text;
    QVBoxLayout* m_layout;
    QPushButton* m_action = nullptr;
};

} // namespace brevaro::kit
