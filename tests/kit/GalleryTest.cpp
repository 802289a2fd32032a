#include "ui/kit/gallery/Gallery.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

using namespace brevaro::kit;

namespace {

QDir outputDir() {
    QString base = qEnvironmentVariable("BREVARO_BUILD_DIR");
    if (base.isEmpty())
        base = QDir::currentPath();
    QDir dir(base);
    dir.mkpath(QStringLiteral("kit-gallery"));
    dir.cd(QStringLiteral("kit-gallery"));
    return dir;
}

// Interactive widgets a screen reader must be able to name. The line edit
// inside a spin box or combo box belongs to its owner and is named by it.
bool isInteractive(QWidget* w) {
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
    const QDir dir = outputDir();
    const QList<gallery::Section> sections = gallery::buildSections();
    ASSERT_GE(sections.size(), 12);
    for (const gallery::Section& section : sections) {
        std::unique_ptr<QWidget> page(section.widget);
        page->resize(1100, 200);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        page->resize(1100, qMax(page->sizeHint().height(), page->minimumSizeHint().height()));
        QTest::qWait(20);
        const QImage image = page->grab().toImage();
        const QString file = dir.filePath(section.name + QStringLiteral(".png"));
        ASSERT_TRUE(image.save(file)) << file.toStdString();
        // Something was drawn: a page of one flat colour would mean a broken sheet.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 50) << section.name.toStdString();
        EXPECT_EQ(QColor(image.pixel(2, 2)), QColor(0xfa, 0xf8, 0xf4)) << section.name.toStdString();
    }
}

TEST(KitGallery, EveryInteractiveWidgetHasAnAccessibleName) {
    int checked = 0;
    for (const gallery::Section& section : gallery::buildSections()) {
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
    EXPECT_GT(checked, 40);
}
