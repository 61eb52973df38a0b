// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/handoff.h"
#include "platform/pictures.h"
#include "support/testdesk.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

bool isGrey(QRgb pixel)
{
    return qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel);
}

bool isColoured(QRgb pixel)
{
    const QColor colour = QColor::fromRgba(pixel);
    return colour.alpha() == 255 && colour.hsvSaturation() > 80;
}

int countPixels(const QImage& image, bool (*test)(QRgb))
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += test(image.pixel(x, y)) ? 1 : 0;
    return count;
}

QImage opaqueMask(const QImage& image)
{
    return image.createAlphaMask().convertToFormat(QImage::Format_Mono);
}

// Mean column of the opaque pixels in the given rows.
double meanColumn(const QImage& image, int firstRow, int lastRow)
{
    double sum = 0;
    int count = 0;
    for (int y = firstRow; y <= lastRow; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) {
                sum += x;
                ++count;
            }
    return count ? sum / count : -1;
}

} // namespace

class PictureCheck : public QObject {
    Q_OBJECT

private slots:
    void handBitmap_data()
    {
        QTest::addColumn<bool>("pointsRight");
        QTest::newRow("left") << false;
        QTest::newRow("right") << true;
    }
    void handBitmap()
    {
        QFETCH(bool, pointsRight);
        const QImage bitmap = platform::handBitmap(pointsRight).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(bitmap.size(), QSize(32, 16));
        const QImage colour = bitmap.copy(0, 0, 16, 16);
        const QImage grey = bitmap.copy(16, 0, 16, 16);

        // The same hand twice: in colour on the left, every pixel grey on the right.
        QCOMPARE(opaqueMask(colour), opaqueMask(grey));
        QVERIFY(countPixels(colour, isColoured) > 20);
        QCOMPARE(countPixels(grey, isGrey), 16 * 16);
        QVERIFY(countPixels(grey, [](QRgb pixel) { return qAlpha(pixel) == 255; }) > 60);
        // A transparent edge keeps the two hands apart.
        for (int y = 0; y < 16; ++y) {
            QCOMPARE(qAlpha(colour.pixel(0, y)), 0);
            QCOMPARE(qAlpha(colour.pixel(15, y)), 0);
        }

        // The finger (upper rows) reaches out further than the curled fingers below it.
        const double finger = meanColumn(colour, 3, 6);
        const double fist = meanColumn(colour, 9, 13);
        QVERIFY2(pointsRight ? finger > fist : finger < fist,
                 qPrintable(QStringLiteral("%1 %2").arg(finger).arg(fist)));
        // The two directions mirror each other.
        const QImage other = platform::handBitmap(!pointsRight).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(colour.mirrored(true, false), other.copy(0, 0, 16, 16));
    }

    void handButtonGreysOutWhenDisabled_data()
    {
        QTest::addColumn<bool>("pointsRight");
        QTest::newRow("left") << false;
        QTest::newRow("right") << true;
    }
    void handButtonGreysOutWhenDisabled()
    {
        QFETCH(bool, pointsRight);
        // The browse buttons are 495 × 255 twips.
        QPushButton button;
        button.setFixedSize(33, 17);
        button.setIcon(platform::handIcon(pointsRight));
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));

        const QImage enabled = button.grab().toImage();
        QVERIFY(countPixels(enabled, isColoured) > 20);
        button.setEnabled(false);
        const QImage disabled = button.grab().toImage();
        QCOMPARE(countPixels(disabled, isColoured), 0);
        // The grey hand, not an empty face: it has the grey hand's outline.
        const QImage greyHand = platform::handBitmap(pointsRight).toImage().copy(16, 0, 16, 16);
        const QRgb outline = greyHand.pixel(1, 4);
        QCOMPARE(qAlpha(outline), 255);
        int outlinePixels = 0;
        for (int y = 0; y < disabled.height(); ++y)
            for (int x = 0; x < disabled.width(); ++x)
                outlinePixels += (disabled.pixel(x, y) | 0xFF000000) == (outline | 0xFF000000) ? 1 : 0;
        QVERIFY(outlinePixels > 10);
    }

    void windowIconInEverySize()
    {
        const QIcon icon = platform::windowIcon();
        const QList<QSize> sizes = icon.availableSizes();
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
            const QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
            QCOMPARE(image.size(), QSize(size, size));
            // Drawn across the whole square, not a speck.
            QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
            QCOMPARE(qAlpha(image.pixel(size / 8 + 1, size / 2)), 255);
        }
    }

    void picturesHaveTheirSizes()
    {
        // The about picture fills Image1 (1920 × 1920 twips); the background the main window's
        // client area (10395 × 7410 twips).
        const QPixmap about = platform::aboutPicture();
        QCOMPARE(about.deviceIndependentSize().toSize(), QSize(128, 128));
        QCOMPARE(qAlpha(about.toImage().pixel(64, 64)), 255);
        const QPixmap background = platform::backgroundPicture();
        QCOMPARE(background.deviceIndependentSize().toSize(), QSize(693, 494));
        // It covers the whole window.
        const QImage image = background.toImage();
        QCOMPARE(countPixels(image, [](QRgb pixel) { return qAlpha(pixel) < 255; }), 0);
    }

    void cursorPointsWithItsTip()
    {
        const QCursor cursor = platform::deskCursor();
        QCOMPARE(cursor.shape(), Qt::BitmapCursor);
        const QImage image = cursor.pixmap().toImage();
        QCOMPARE(image.size(), QSize(32, 32));
        // The hot spot lies on the arrow, at its top-left tip: nothing is drawn above or left of it.
        const QPoint hot = cursor.hotSpot();
        QVERIFY(qAlpha(image.pixel(hot)) > 128);
        for (int y = 0; y < hot.y() - 1; ++y)
            for (int x = 0; x < 32; ++x)
                QVERIFY2(qAlpha(image.pixel(x, y)) < 255, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    }

    void dialogButtonsGetTheCursorWhenShown()
    {
        // Every dialog is a DeskDialog; its command buttons get the cursor, nothing else does.
        platform::DeskDialog dialog(nullptr);
        auto* frame = new QGroupBox(&dialog);
        auto* nested = new QPushButton(QStringLiteral("确定"), frame);
        auto* direct = new QPushButton(QStringLiteral("取消"), &dialog);
        auto* option = new QRadioButton(&dialog);
        auto* box = new QLineEdit(&dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        const QImage wanted = platform::deskCursor().pixmap().toImage();
        for (QPushButton* button : {nested, direct}) {
            QCOMPARE(button->cursor().shape(), Qt::BitmapCursor);
            QCOMPARE(button->cursor().hotSpot(), platform::deskCursor().hotSpot());
            QCOMPARE(button->cursor().pixmap().toImage(), wanted);
        }
        QVERIFY(!option->testAttribute(Qt::WA_SetCursor));
        QCOMPARE(box->cursor().shape(), Qt::IBeamCursor);
        QVERIFY(!dialog.testAttribute(Qt::WA_SetCursor));
    }
};

BORVIK_TEST(PictureCheck)
#include "picturecheck.moc"
