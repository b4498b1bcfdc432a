// Turns one Markdown manual into a PDF for the Help menu: quorvane-md2pdf INPUT.md OUTPUT.pdf.
// Pictures are named relative to the Markdown file and shrunk to the page width.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>
#include <cstdio>

namespace {

void FitPictures(QTextDocument& document, const QDir& folder, qreal width) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextImageFormat picture = fragment.charFormat().toImageFormat();
            if (!picture.isValid()) {
                continue;
            }
            const QImage image(folder.filePath(picture.name()));
            if (image.isNull() || image.width() <= width) {
                continue;
            }
            picture.setWidth(width);
            picture.setHeight(image.height() * width / image.width());
            QTextCursor cursor(&document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(picture);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fputs("usage: quorvane-md2pdf INPUT.md OUTPUT.pdf\n", stderr);
        return 2;
    }
    QFile input(QString::fromLocal8Bit(argv[1]));
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "quorvane-md2pdf: cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument document;
    // Relative picture names are resolved against the document's own location.
    document.setMetaInformation(
        QTextDocument::DocumentUrl,
        QUrl::fromLocalFile(QFileInfo(input).absoluteFilePath()).toString());
    document.setMarkdown(QString::fromUtf8(input.readAll()));

    QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
    writer.setResolution(96);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
    writer.setTitle(document.metaInformation(QTextDocument::DocumentTitle));
    writer.setCreator(QStringLiteral("Quorvane editor"));
    // Laid out at the writer's 96 dpi, so a picture's pixels and the page width compare.
    const QSizeF page = writer.pageLayout().paintRectPixels(96).size();
    document.setPageSize(page);
    FitPictures(document, QFileInfo(input).absoluteDir(),
                page.width() - 2 * document.documentMargin());
    document.print(&writer);
    return 0;
}
