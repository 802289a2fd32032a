#pragma once

#include "ui/runtime/Printer.h"

#include <QString>
#include <QTemporaryDir>
#include <optional>

namespace brevaro::runtime::testing {

// A printer without dialog that writes each printout to a PDF file, through
// the same rendering as the real printer. Without a path it writes
// print-1.pdf, print-2.pdf … into a temporary folder of its own.
class PdfPrinter final : public Printer {
public:
    PdfPrinter() = default;
    explicit PdfPrinter(QString path)
        : m_fixedPath(std::move(path)) {}

    bool print(QWidget* view) override;

    int printCount() const { return m_count; }
    // The file of the last successful printout, empty before any.
    const QString& lastPath() const { return m_lastPath; }
    // The text of the last printout, by pdftotext (nullopt when there is none
    // or pdftotext is missing).
    std::optional<QString> lastText() const;

private:
    QString m_fixedPath;
    QTemporaryDir m_dir;
    QString m_lastPath;
    int m_count = 0;
};

// Whether pdftotext (poppler-utils) can be run.
bool pdfToTextAvailable();
// The text of a PDF file by pdftotext, nullopt when it cannot be read.
std::optional<QString> pdfText(const QString& path, int firstPage = 0, int lastPage = 0);

} // namespace brevaro::runtime::testing
