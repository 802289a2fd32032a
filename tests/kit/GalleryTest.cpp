/*
 * Builds the gallery's sections and checks them in two ways. One test renders each section to an
 * image and samples its colours and background, and the other shows each page and asks Qt's
 * accessibility layer for the names of its interactive widgets. Failure messages carry the section
 * name, since a single loop covers them all.
 */
#include "tests/support/GalleryRender.h"
#include "ui/kit/gallery/Gallery.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace brevaro::kit;

namespace {

// Interactive widgets a screen reader must be able to name. The line edit
// inside a spin box or combo box belongs to its owner and is named by it.
bool isInteractive(QWidget* w) {
    // Widgets that Tab cannot reach are left out, whatever their type.
    if (!(w->focusPolicy() & Qt::TabFocus))
        return false;
    if (qobject_cast<QLineEdit*>(w) &&
        (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget())))
        return false;
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
           qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractItemView*>(w);
}

} // namespace

TEST(KitGallery, RendersEveryPageToPng) {
    const QList<gallery::Section> sections = gallery::buildSections();
    ASSERT_GE(sections.size(), 12);
    for (const gallery::Section& section : sections) {
        const QImage image = brevaro::support::renderGalleryPage(section);
        ASSERT_FALSE(image.isNull()) << section.name.toStdString();
        EXPECT_GT(brevaro::support::sampledColours(image), 50) << section.name.toStdString();
        // A pixel near the corner lies outside the content, so it shows whether the page
        // background was painted.
        EXPECT_EQ(QColor(image.pixel(2, 2)), QColor(0xfa, 0xf8, 0xf4)) << section.name.toStdString();
    }
}

TEST(KitGallery, EveryInteractiveWidgetHasAnAccessibleName) {
    int checked = 0;
    for (const gallery::Section& section : gallery::buildSections()) {
        // The page is owned here and deleted at the end of each pass, together with the children
        // found below.
        std::unique_ptr<QWidget> page(section.widget);
        page->show();
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(page.get()) || !isInteractive(w))
                continue;
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(iface, nullptr);
            EXPECT_FALSE(iface->text(QAccessible::Name).trimmed().isEmpty())
                << section.name.toStdString() << ": " << w->metaObject()->className() << " "
                << w->objectName().toStdString();
            ++checked;
        }
    }
    // Guards against a pass in which the filters skipped nearly everything and no name was really
    // tested.
    EXPECT_GT(checked, 40);
}
