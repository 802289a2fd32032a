/*
 * Prints a widget to an A4 PDF file through renderForPrint() and reads text back from PDF files
 * with the external pdftotext program. print() records the path only on success, and lastText()
 * hands that path to pdfText().
 */
#include "ui/runtime/testing/PdfPrinter.h"

#include "ui/runtime/Printing.h"

#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

namespace brevaro::runtime::testing {

bool PdfPrinter::print(QWidget* view) {
    if (!view)
        return false;
    QString path = m_fixedPath;
    if (path.isEmpty()) {
        if (!m_dir.isValid())
            return false;
        // The counter rises only after a successful printout, so a failed one leaves its number to
        // the next.
        path = m_dir.filePath(QStringLiteral("print-%1.pdf").arg(m_count + 1));
    }
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    if (!renderForPrint(view, printer))
        return false;
    ++m_count;
    m_lastPath = path;
    return true;
}

std::optional<QString> PdfPrinter::lastText() const {
    if (m_lastPath.isEmpty())
        return std::nullopt;
    return pdfText(m_lastPath);
}

bool pdfToTextAvailable() {
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

std::optional<QString> pdfText(const QString& path, int firstPage, int lastPage) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return std::nullopt;
    // The output encoding must match the fromUtf8() that decodes it below.
    QStringList args{QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    // Zero leaves a bound out: pages 2 and 2 read only the second page, while the defaults read
    // the whole file.
    if (firstPage > 0)
        args << QStringLiteral("-f") << QString::number(firstPage);
    if (lastPage > 0)
        args << QStringLiteral("-l") << QString::number(lastPage);
    // The final dash sends the text to standard output.
    args << path << QStringLiteral("-");
    QProcess process;
    process.start(tool, args);
    // A program that fails to start also ends up here, as does one still running after 30 seconds.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace brevaro::runtime::testing
