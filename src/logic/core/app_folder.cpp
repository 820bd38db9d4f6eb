#include "core/app_folder.h"

#include "core/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Inside the home folder (or the home folder itself).
bool inside(const QString& folder, const QString& home)
{
    const QString h = QDir::cleanPath(home);
    return !home.isEmpty() && QDir::isAbsolutePath(h) && h != QLatin1String("/") &&
           (folder == h || folder.startsWith(h + QLatin1Char('/')));
}

} // namespace

QString chooseAppFolder(const QString& exeDir, const QString& pictures, unsigned uid, const QString& home)
{
    const QString dir = QDir::cleanPath(exeDir);
    struct stat st {};
    const QByteArray native = QFile::encodeName(dir);
    // A copy of the user's own in the home folder keeps its pictures beside
    // it; any other copy (installed, or unpacked under /tmp, where anybody
    // could read them) saves into the pictures folder.
    if (!exeDir.isEmpty() && QDir::isAbsolutePath(dir) && inside(dir, home) && ::stat(native.constData(), &st) == 0 &&
        st.st_uid == uid && ::access(native.constData(), W_OK | X_OK) == 0)
        return dir;
    return QDir::cleanPath(pictures + QStringLiteral("/Vistrel"));
}

QString picturesDir()
{
    QString env = qEnvironmentVariable("XDG_PICTURES_DIR");
    if (!env.isEmpty() && QDir::isAbsolutePath(env))
        return env;
    // user-dirs.dirs: XDG_PICTURES_DIR="$HOME/Pictures"
    QFile f(SettingsStore::configHome() + QStringLiteral("/user-dirs.dirs"));
    if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        static const QRegularExpression line(QStringLiteral("^\\s*XDG_PICTURES_DIR\\s*=\\s*\"([^\"]*)\""));
        for (const QByteArray& raw : f.readAll().split('\n')) {
            const auto m = line.match(QString::fromUtf8(raw));
            if (!m.hasMatch())
                continue;
            QString v = m.captured(1);
            v.replace(QStringLiteral("$HOME"), SettingsStore::homeFolder());
            if (QDir::isAbsolutePath(v))
                return v;
        }
    }
    return SettingsStore::homeFolder() + QStringLiteral("/Pictures");
}

QString appFolderPath()
{
    return chooseAppFolder(QCoreApplication::applicationDirPath(), picturesDir(), ::getuid(),
                           SettingsStore::homeFolder());
}

QString appFolder()
{
    QString folder = appFolderPath();
    QDir().mkpath(folder);
    return folder;
}
