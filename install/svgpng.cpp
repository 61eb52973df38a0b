// SPDX-License-Identifier: GPL-3.0-or-later
// borvik-svgpng SOURCE.svg OUTPUT.png WIDTH [HEIGHT]: renders an SVG picture into a PNG of the
// given size. The build uses it to make the icon sizes of the desktop from the one SVG source.

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc != 4 && argc != 5) {
        std::fputs("usage: borvik-svgpng SOURCE.svg OUTPUT.png WIDTH [HEIGHT]\n", stderr);
        return 2;
    }
    const int width = std::atoi(argv[3]);
    const int height = argc == 5 ? std::atoi(argv[4]) : width;
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) {
        std::fputs("borvik-svgpng: bad size\n", stderr);
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "borvik-svgpng: cannot read %s\n", argv[1]);
        return 1;
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "borvik-svgpng: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
