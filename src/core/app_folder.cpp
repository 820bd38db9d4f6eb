/*
 * Settles where auto-saves go and makes sure that folder exists. appFolder() passes the
 * executable's folder and the result of picturesDir() to chooseAppFolder(), then creates the
 * folder it gets back. picturesDir() takes the first absolute path it finds, trying the
 * environment before user-dirs.dirs.
 */
#include "core/app_folder.h"

#include "core/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

QString chooseAppFolder(const QString& exeDir, const QString& pictures)
{
    // Creating a file in a folder takes search permission as well as write permission, so both are
    // tested.
    if (!exeDir.isEmpty() && ::access(QFile::encodeName(exeDir).constData(), W_OK | X_OK) == 0)
        return QDir::cleanPath(exeDir);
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
        // The pattern is anchored at the line's start, so an entry commented out with # does not
        // match.
        static const QRegularExpression line(QStringLiteral("^\\s*XDG_PICTURES_DIR\\s*=\\s*\"([^\"]*)\""));
        for (const QByteArray& raw : f.readAll().split('\n')) {
            const auto m = line.match(QString::fromUtf8(raw));
            if (!m.hasMatch())
                continue;
            QString v = m.captured(1);
            // Done before the absolute-path test: with a home of /home/u, "$HOME/Pictures" becomes
            // /home/u/Pictures and passes.
            v.replace(QStringLiteral("$HOME"), SettingsStore::homeFolder());
            if (QDir::isAbsolutePath(v))
                return v;
        }
    }
    return SettingsStore::homeFolder() + QStringLiteral("/Pictures");
}

QString appFolder()
{
    QString folder = chooseAppFolder(QCoreApplication::applicationDirPath(), picturesDir());
    QDir().mkpath(folder);
    return folder;
}
