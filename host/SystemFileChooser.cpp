/*
 * Turns one pick by the user into a file held in memory. The picker, set at construction, yields a
 * path; the file there is read whole and its MIME type worked out. The filter goes only to the
 * picker, while the reported type comes from the file itself.
 */
#include "host/SystemFileChooser.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>

namespace brevaro::host {

namespace {

QString nameFilter(FileFilter filter) {
    static const QString images = QStringLiteral("*.png *.jpg *.jpeg *.gif *.webp *.bmp *.heic");
    switch (filter) {
    case FileFilter::Images:
        return QStringLiteral("Images (%1)").arg(images);
    case FileFilter::ImagesOrPdf:
        return QStringLiteral("Images ou PDF (%1 *.pdf)").arg(images);
    }
    return {};
}

QString systemDialog(FileFilter filter) {
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), QStringLiteral("Choisir un fichier"),
                                        QString(), nameFilter(filter));
}

} // namespace

SystemFileChooser::SystemFileChooser(Picker picker)
    : m_pick(std::move(picker)) {
    // An empty std::function throws when called, so the default fills in here and chooseFile can
    // call m_pick unchecked.
    if (!m_pick)
        m_pick = systemDialog;
}

std::optional<ChosenFile> SystemFileChooser::chooseFile(FileFilter filter) {
    const QString path = m_pick(filter);
    // Tested before opening, so a cancel gives no value instead of a read error.
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw HostError(QStringLiteral("Failed to read %1: %2").arg(path, file.errorString()));
    ChosenFile chosen;
    chosen.name = QFileInfo(path).fileName();
    chosen.content = file.readAll();
    // The content decides over the name, so a renamed file keeps its real
    // type; the name serves only when the content says nothing.
    const QMimeDatabase types;
    QMimeType type = types.mimeTypeForData(chosen.content);
    // The default type is application/octet-stream. MatchExtension looks at the name alone, so the
    // bare name without its folder is enough.
    if (type.isDefault())
        type = types.mimeTypeForFile(chosen.name, QMimeDatabase::MatchExtension);
    chosen.type = type.name();
    return chosen;
}

} // namespace brevaro::host
