/*
 * Lays out the pre-drawn logo, a spinning ring and the pre-drawn caption in one centred column.
 * Each picture is decoded from the Qt resources: the 1x version on construction, the 2x version at
 * the first call that needs it. One that is absent or does not decode comes back as a null image,
 * and its widget then keeps a blank of the expected size and paints nothing.
 */
#include "ui/shell/waiting/WaitingScreen.h"

#include "ui/kit/Spinner.h"
#include "ui/shell/waiting/WaitingArt.h"

#include <QFile>
#include <QPainter>
#include <QVBoxLayout>

namespace brevaro::shell {

namespace {
QImage loadArt(const char* name, int scale) {
    QFile file(QStringLiteral(":/brevaro/waiting/") + waiting::artFileName(name, scale));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return waiting::decodeArt(file.readAll());
}
} // namespace

WaitingPicture::WaitingPicture(const char* artName, QSize expectedSize, QWidget* parent)
    : QWidget(parent)
    , m_artName(artName)
    , m_normal(loadArt(artName, 1)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The 1x picture has the logical size.
    m_size = m_normal.isNull() ? expectedSize : m_normal.size();
    setFixedSize(m_size);
}

// Any ratio above 1, such as 1.25, selects the 2x picture, which is kept in m_dense after its
// first load. Without it the 1x picture stands in.
const QImage& WaitingPicture::picture(qreal devicePixelRatio) const {
    if (devicePixelRatio <= 1.0)
        return m_normal;
    if (m_dense.isNull())
        m_dense = loadArt(m_artName, 2);
    return m_dense.isNull() ? m_normal : m_dense;
}

void WaitingPicture::paintEvent(QPaintEvent*) {
    const QImage& drawn = picture(devicePixelRatioF());
    if (drawn.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The target is in logical pixels, so it alone sets the size on screen: at a ratio of 1.5 the
    // 192-pixel logo is scaled to 144 device pixels.
    painter.drawImage(QRect(QPoint(0, 0), m_size), drawn);
}

WaitingScreen::WaitingScreen(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("waitingScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(waiting::kSpacing);

    auto* logo = new WaitingPicture(waiting::kLogoArt, QSize(waiting::kLogoSize, waiting::kLogoSize), this);
    logo->setObjectName(QStringLiteral("waitingLogo"));
    logo->setAccessibleName(QStringLiteral("Brevaro Logo"));

    auto* ring = new kit::SpinningRing(waiting::kRingSize, this);

    // A picture of the text; screen readers get the text itself.
    auto* text = new WaitingPicture(waiting::kCaptionArt, QSize(280, 20), this);
    text->setObjectName(QStringLiteral("waitingText"));
    text->setAccessibleName(waiting::kCaption);

    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addWidget(ring, 0, Qt::AlignHCenter);
    layout->addWidget(text, 0, Qt::AlignHCenter);
}

} // namespace brevaro::shell
