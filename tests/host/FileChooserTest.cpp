/*
 * Checks SystemFileChooser by handing it a lambda in place of a real dialog: the lambda returns a
 * path, and the chooser turns it into a name, a type and the content. An empty path counts as a
 * cancelled dialog and gives no value. A path that cannot be read throws HostError instead.
 */
#include "host/SystemFileChooser.h"
#include "tests/support/Pictures.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using brevaro::host::FileFilter;
using brevaro::host::HostError;
using brevaro::host::SystemFileChooser;
namespace support = brevaro::support;

namespace {

// Uses EXPECT because ASSERT returns without a value and does not compile in a function with a
// result. The file is closed on return, before the chooser reads it.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

TEST(FileChooserTest, ReturnsTheChosenFileWithItsNameTypeAndContent) {
    QTemporaryDir dir;
    const QByteArray png = support::pngPicture();
    const QByteArray pdf("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");
    const struct {
        const char* name;
        QByteArray content;
        const char* type;
    } cases[] = {
        {"photo.png", png, "image/png"},
        {"acte de naissance.pdf", pdf, "application/pdf"},
        // The content decides: a picture saved under the wrong extension keeps its real type.
        {"bulletin.jpg", png, "image/png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(dir, c.name, c.content);
        SystemFileChooser chooser([&](FileFilter) { return path; });
        const auto chosen = chooser.chooseFile(FileFilter::ImagesOrPdf);
        // Stops the test here, since the lines below dereference the optional.
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->name, QString::fromUtf8(c.name));
        EXPECT_EQ(chosen->type, QString::fromUtf8(c.type));
        EXPECT_EQ(chosen->content, c.content);
    }
}

TEST(FileChooserTest, CancelGivesNothingAndAnUnreadableFileIsAnError) {
    QList<FileFilter> asked;
    SystemFileChooser cancelled([&](FileFilter filter) {
        asked << filter;
        return QString();
    });
    EXPECT_FALSE(cancelled.chooseFile(FileFilter::Images).has_value());
    // Equal to a list of one: the dialog was asked once, with the caller's filter passed on
    // unchanged.
    EXPECT_EQ(asked, QList<FileFilter>{FileFilter::Images});

    QTemporaryDir dir;
    SystemFileChooser missing([&](FileFilter) { return dir.filePath("parti.png"); });
    EXPECT_THROW(missing.chooseFile(FileFilter::Images), HostError);
}

} // namespace
