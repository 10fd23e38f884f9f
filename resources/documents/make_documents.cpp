// Typesets one of the bundle's documents from its HTML source into a PDF.
//
//   make_documents <source.html> <output.pdf> <picture folder>
//
// The style sheet "style.css" next to the source applies to every document;
// pictures named in the source are looked up in the picture folder (the
// bundle's own pictures, so the help shows the icons the menu shows).

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>

#include <cstdio>

namespace {

QString readText(const QString& path, bool* ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: make_documents <source.html> <output.pdf> <picture folder>\n");
        return 2;
    }
    const QString source = args.at(1);
    const QString output = args.at(2);

    bool ok = false;
    const QString html = readText(source, &ok);
    if (!ok) {
        std::fprintf(stderr, "make_documents: cannot read %s\n", qPrintable(source));
        return 1;
    }
    const QString css = readText(QFileInfo(source).dir().filePath(QStringLiteral("style.css")), &ok);
    if (!ok) {
        std::fprintf(stderr, "make_documents: cannot read the style sheet next to %s\n", qPrintable(source));
        return 1;
    }

    QTextDocument document;
    // Relative picture names resolve against the document's own address.
    document.setMetaInformation(QTextDocument::DocumentUrl,
                                QUrl::fromLocalFile(QDir(args.at(3)).absolutePath() + QLatin1Char('/')).toString());
    document.setDefaultStyleSheet(css);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10.5);
    document.setDefaultFont(font);
    document.setHtml(html);

    const QString title = QRegularExpression(QStringLiteral("<title>(.*?)</title>")).match(html).captured(1);

    QPdfWriter writer(output);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Fennrow Screen Capture"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    writer.setResolution(300);
    // With no page size of its own the document is laid out on the writer's
    // page with margins of its own, and page numbers in the bottom margin.
    document.print(&writer);

    if (QFileInfo(output).size() == 0) {
        std::fprintf(stderr, "make_documents: nothing written to %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
