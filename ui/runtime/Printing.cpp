#include "ui/runtime/Printing.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QPicture>
#include <QPrintDialog>
#include <QPrinter>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace brevaro::runtime {

namespace {

constexpr const char* printableProperty = "brevaroPrintable";
constexpr const char* notPrintedProperty = "brevaroNotPrinted";

// Hides the not-printed widgets under root for as long as it lives and shows
// them again afterwards, also when rendering fails half-way.
class HiddenWhilePrinting {
public:
    explicit HiddenWhilePrinting(QWidget* root) {
        const auto children = root->findChildren<QWidget*>();
        for (QWidget* child : children) {
            if (child->isVisibleTo(root) && isNotPrinted(child))
                m_hidden.append(child);
        }
        for (const auto& widget : std::as_const(m_hidden))
            widget->hide();
        settle();
    }
    ~HiddenWhilePrinting() {
        for (const auto& widget : std::as_const(m_hidden)) {
            if (widget)
                widget->show();
        }
        settle();
    }
    HiddenWhilePrinting(const HiddenWhilePrinting&) = delete;
    HiddenWhilePrinting& operator=(const HiddenWhilePrinting&) = delete;

private:
    // Layouts recompute on posted events: deliver them now so the remaining
    // widgets close the gaps before the page is drawn.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); }

    QList<QPointer<QWidget>> m_hidden;
};

} // namespace

void markPrintable(QWidget* panel, bool printable) {
    if (panel)
        panel->setProperty(printableProperty, printable);
}

void markNotPrinted(QWidget* widget, bool notPrinted) {
    if (widget)
        widget->setProperty(notPrintedProperty, notPrinted);
}

bool isPrintable(const QWidget* widget) {
    return widget && widget->property(printableProperty).toBool();
}

bool isNotPrinted(const QWidget* widget) {
    return widget && widget->property(notPrintedProperty).toBool();
}

QWidget* printTarget(QWidget* view) {
    if (!view)
        return nullptr;
    if (isPrintable(view))
        return view;
    const auto children = view->findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (isPrintable(child) && child->isVisibleTo(view))
            return child;
    }
    return view;
}

bool renderForPrint(QWidget* view, QPrinter& printer) {
    QWidget* target = printTarget(view);
    if (!target)
        return false;

    HiddenWhilePrinting hidden(target);
    target->ensurePolished();
    const QSize size = target->size().isEmpty() ? target->sizeHint() : target->size();
    if (size.isEmpty())
        return false;

    // QWidget::render onto a printer paints into a bitmap first, which turns
    // every text into pixels. Recorded into a picture and played back, the
    // widgets stay vector drawing and text stays text. The printer works at
    // the screen's resolution so that fonts keep the metrics the widgets were
    // laid out with (at another resolution the texts grow out of their boxes).
    QPicture picture;
    {
        QPainter recorder(&picture);
        target->render(&recorder, QPoint(0, 0), QRegion(),
                       QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    if (printer.resolution() != target->logicalDpiX())
        printer.setResolution(target->logicalDpiX());

    QPainter painter;
    if (!painter.begin(&printer))
        return false;

    const double pageWidth = printer.width();
    const double pageHeight = printer.height();
    // Wider views shrink to the page width; narrow ones keep their size
    // rather than being blown up.
    const double scale = std::min(1.0, pageWidth / size.width());
    const int sliceHeight = std::max(1, int(std::floor(pageHeight / scale)));

    for (int top = 0; top < size.height(); top += sliceHeight) {
        if (top > 0 && !printer.newPage()) {
            painter.end();
            return false;
        }
        painter.save();
        painter.scale(scale, scale);
        painter.setClipRect(QRect(0, 0, size.width(), sliceHeight));
        painter.translate(0, -top);
        painter.drawPicture(0, 0, picture);
        painter.restore();
    }
    return painter.end();
}

bool SystemPrinter::print(QWidget* view) {
    if (!view)
        return false;
    QPrinter printer(QPrinter::ScreenResolution);
    QPrintDialog dialog(&printer, m_parent ? m_parent.data() : view->window());
    dialog.setWindowTitle(QStringLiteral("Imprimer"));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return renderForPrint(view, printer);
}

} // namespace brevaro::runtime
