// SPDX-License-Identifier: GPL-3.0-or-later

#include "pictures.h"

#include "twips.h"

#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QWidget>

// The pictures are compiled into the desk library, which is static: register them by hand.
static void initDeskResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    (void)registered;
}

namespace platform {

namespace {

// Sizes of the window icon; the smallest is drawn on its own pixel grid.
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The cursor's hot spot is the arrow's tip.
constexpr int kCursorSize = 32;
constexpr QPoint kCursorHotSpot(3, 2);

QImage renderSvg(const QString& name, const QSize& size)
{
    initDeskResources();
    QSvgRenderer renderer(QStringLiteral(":/borvik/") + name);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

qreal screenRatio()
{
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

// A picture of the given size in device-independent pixels, sharp on a high-density screen.
QPixmap renderPixmap(const QString& name, const QSize& size)
{
    const qreal ratio = screenRatio();
    QPixmap pixmap = QPixmap::fromImage(renderSvg(name, (QSizeF(size) * ratio).toSize()));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// Paints the background picture on the window before its own painting; children that do not
// fill their background show it through.
class BackgroundPainter : public QObject {
public:
    explicit BackgroundPainter(QWidget* window) : QObject(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            auto* window = static_cast<QWidget*>(watched);
            const QSize wanted = (QSizeF(window->size()) * screenRatio()).toSize();
            if (m_picture.size() != wanted) {
                m_picture = QPixmap::fromImage(renderSvg(QStringLiteral("background.svg"), wanted));
                m_picture.setDevicePixelRatio(screenRatio());
            }
            QPainter painter(window);
            painter.drawPixmap(window->rect(), m_picture);
        }
        return false;
    }

private:
    QPixmap m_picture;
};

} // namespace

QIcon windowIcon()
{
    // Drawn once (the largest size alone is a quarter of a megabyte): the application and every
    // window share it. Never destroyed, for pixmaps must not outlive the application object.
    static const QIcon* const icon = [] {
        auto* drawn = new QIcon;
        for (int size : kIconSizes) {
            const QString source = size == 16 ? QStringLiteral("borvik-16.svg") : QStringLiteral("borvik.svg");
            drawn->addPixmap(QPixmap::fromImage(renderSvg(source, QSize(size, size))));
        }
        return drawn;
    }();
    return *icon;
}

QPixmap backgroundPicture()
{
    return renderPixmap(QStringLiteral("background.svg"), twipsSize(10395, 7410));
}

QPixmap aboutPicture()
{
    return renderPixmap(QStringLiteral("about.svg"), QSize(128, 128));
}

QCursor deskCursor()
{
    const QPixmap arrow = QPixmap::fromImage(renderSvg(QStringLiteral("cursor.svg"), QSize(kCursorSize, kCursorSize)));
    return QCursor(arrow, kCursorHotSpot.x(), kCursorHotSpot.y());
}

QPixmap handBitmap(bool pointsRight)
{
    const QString source = pointsRight ? QStringLiteral("hand-right.svg") : QStringLiteral("hand-left.svg");
    return QPixmap::fromImage(renderSvg(source, QSize(32, 16)));
}

QIcon handIcon(bool pointsRight)
{
    const QString source = pointsRight ? QStringLiteral("hand-right.svg") : QStringLiteral("hand-left.svg");
    QIcon icon;
    // The bitmap itself, and the same drawing at twice the size for high-density screens.
    for (int scale : {1, 2}) {
        const QImage bitmap = renderSvg(source, QSize(32 * scale, 16 * scale));
        const int half = 16 * scale;
        icon.addPixmap(QPixmap::fromImage(bitmap.copy(0, 0, half, half)), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(bitmap.copy(half, 0, half, half)), QIcon::Disabled);
    }
    return icon;
}

void showBackgroundPicture(QWidget* window)
{
    window->installEventFilter(new BackgroundPainter(window));
    window->update();
}

void giveButtonsDeskCursor(QWidget* root)
{
    const QCursor cursor = deskCursor();
    for (QPushButton* button : root->findChildren<QPushButton*>())
        button->setCursor(cursor);
}

} // namespace platform
