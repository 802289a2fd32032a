#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace brevaro::kit::gallery {

// One page of the gallery: a file-friendly name and the widget showing it.
struct Section {
    QString name;
    QString title;
    QWidget* widget;
};

// Builds every page of the kit in each of its states. The caller owns the
// widgets (parentless).
QList<Section> buildSections();

// A gallery page on the paper surface, and the small gold caption over each
// of its examples.
QWidget* page(QVBoxLayout*& layout);
QLabel* caption(const QString& text);

// All pages one under another in a scrolling window.
QWidget* buildGalleryWindow();

} // namespace brevaro::kit::gallery
