#pragma once

#include "ui/kit/Style.h"

#include <QFrame>

class QLabel;
class QVBoxLayout;
class QHBoxLayout;

namespace brevaro::kit {

class IconView;

// A raised paper surface with an optional title; screens put their content
// into body().
class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(const QString& title = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // "pale" for a quieter card, "gold" for a highlighted one, empty for plain.
    void setVariant(const QString& variant);
    QVBoxLayout* body() const { return m_body; }
    // Widgets shown at the right of the title line.
    QHBoxLayout* headerActions() const { return m_actions; }
    void addWidget(QWidget* widget, int stretch = 0);

private:
    QLabel* m_title;
    QWidget* m_header;
    QHBoxLayout* m_actions;
    QVBoxLayout* m_body;
};

// A label over a big figure (IBM Plex Mono), with an optional caption and icon.
class StatTile : public QFrame {
    Q_OBJECT
public:
    explicit StatTile(const QString& label, const QString& value = {}, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const;
    void setValue(const QString& value);
    QString value() const;
    void setCaption(const QString& caption);
    QString caption() const;
    void setIconName(const QString& name);
    // Colours the figure; Neutral keeps the ink colour.
    void setTone(Tone tone);
    Tone tone() const { return m_tone; }
    void setToneInk(); // back to the plain ink colour

private:
    QLabel* m_label;
    QLabel* m_value;
    QLabel* m_caption;
    IconView* m_icon;
    Tone m_tone = Tone::Neutral;
};

// A stat tile that counts: the figure is a whole number in French grouping.
class Counter : public StatTile {
    Q_OBJECT
public:
    explicit Counter(const QString& label, qint64 count = 0, QWidget* parent = nullptr);
    void setCount(qint64 count);
    qint64 count() const { return m_count; }

private:
    qint64 m_count = 0;
};

} // namespace brevaro::kit
