#pragma once

#include <QImage>
#include <QWidget>

namespace brevaro::shell {

// The start-up waiting screen: the logo, a turning ring and "Votre connexion
// va se faire bientôt..." on the window's background, the paper colour of
// `kit::brandPalette()`. It needs nothing but Qt Widgets, so the executable
// can show it before it loads the application, which then takes it over as
// the first page of its start-up gate.
class WaitingScreen final : public QWidget {
    Q_OBJECT
public:
    explicit WaitingScreen(QWidget* parent = nullptr);
};

// One picture drawn at build time, at 1x and 2x; the sharper one is used on
// high-density screens, and read only there.
class WaitingPicture final : public QWidget {
    Q_OBJECT
public:
    // `expectedSize` is kept as a blank should the picture be missing from the build.
    WaitingPicture(const char* artName, QSize expectedSize, QWidget* parent = nullptr);

    QSize sizeHint() const override { return m_size; }
    // The picture drawn at this device pixel ratio; null when the build lacks it.
    const QImage& picture(qreal devicePixelRatio) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const char* m_artName;
    QImage m_normal;
    mutable QImage m_dense;
    QSize m_size;
};

} // namespace brevaro::shell
