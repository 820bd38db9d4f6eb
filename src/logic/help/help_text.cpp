/*
 * Builds the help texts from fixed strings and looks for a help file on disk. The functions share
 * no state and do not call one another, so choosing between the file and the built-in text, and
 * adding the Wayland note, is left to the caller.
 */
#include "help/help_text.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace help {

QString HelpText(const QString& folder)
{
    // The folder goes in as given: "/tmp/a" ends the first line with "[/tmp/a]", and an empty one
    // leaves "[]". Each QString() entry becomes a blank line.
    const QStringList lines = {
        QStringLiteral("Auto-Save image directory: [") + folder + QLatin1Char(']'),
        QString(),
        QStringLiteral("Options:"),
        QString(),
        QStringLiteral("(PrintScreen) captures desktop"),
        QStringLiteral("(Alt + PrintScreen) captures active window"),
        QStringLiteral("(Shift + PrintScreen) crops desktop"),
        QStringLiteral("(CTRL + Shift + H) hides/unhides the utility"),
        QStringLiteral("(CTRL + Shift + C) converts a copied Image"),
        QStringLiteral("(CTRL + Shift + X) saves an image to a file specified"),
        QStringLiteral("(CTRL + Shift + I) brings up print dialog"),
        QStringLiteral("(CTRL + Shift + P) prints image to default printer"),
        QStringLiteral("(CTRL + Shift + Q) quits apps"),
        QStringLiteral("Color Conversion converts image colors to another color,"),
        QStringLiteral("useful pasting images in documentation for printing."),
        QStringLiteral("Right Click on an Image in the Preview pane to save or convert"),
        QString(),
        QStringLiteral("(Changing colored background i.e. DOS Box, E-term, Client Access to white saves ink)"),
        QStringLiteral("Autosave automatically saves files to Vistrel(n).jpeg in the "),
        QStringLiteral(" directory where this application is executed from."),
        QStringLiteral("  ** n = being the next consecutive number available"),
        QStringLiteral("Autoprint automatically prints the image to the default printer."),
    };
    // 22 entries give 21 separators, so text put after this needs its own line break first.
    return lines.join(QStringLiteral("\r\n"));
}

QString waylandNote()
{
    return QStringLiteral("On Wayland no program sees the keys pressed in another: the desktop watches these keys "
                          "for Vistrel once they are bound there. Help > Keys on This Desktop shows how, and which "
                          "keys are in force.");
}

// An empty `folder` means the current directory to QDir; a missing one lists nothing, so the
// result is empty.
QString helpFile(const QString& folder)
{
    // The name is matched whatever its letter case: the file may come from
    // a file system that ignores case.
    const QDir dir(folder);
    // The filter passes over folders and unreadable files of that name. Where several names differ
    // only in case, the first one listed wins.
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::Readable))
        if (f.fileName().compare(QLatin1String("Vistrel.Chm"), Qt::CaseInsensitive) == 0)
            return f.absoluteFilePath();
    return {};
}

} // namespace help
