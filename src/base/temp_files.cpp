/*
 * Lists one folder by wildcard, without descending into subfolders, then deletes the entries whose
 * owner, age and name ending all pass.
 */
#include "temp_files.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

void removeStaleTemporaries(const QString& folder, const QString& prefix, std::chrono::seconds age)
{
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-age.count());
    const QStringList pattern{prefix + QStringLiteral("??????")};
    for (const QFileInfo& f : QDir(folder).entryInfoList(pattern, QDir::Files | QDir::Hidden | QDir::System)) {
        bool ours = !f.isSymLink() && f.ownerId() == ::getuid() && f.lastModified().toUTC() <= old;
        // The wildcard's ? matches any character, so the ending is checked here: a1B2c3 passes,
        // a1-2c3 is kept.
        for (const QChar c : f.fileName().mid(prefix.size()))
            ours = ours && c.unicode() < 0x80 && c.isLetterOrNumber();
        // A failed removal is ignored and the loop goes on.
        if (ours)
            QFile::remove(f.filePath());
    }
}
