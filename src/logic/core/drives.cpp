/*
 * Builds the list of places a file dialog offers and finds the entry a path belongs to.
 * driveList() filters the mounted volumes through isPseudo() and puts the home folder first;
 * driveOf() then searches such a list by whole path components. Both compare cleaned paths, so
 * doubled or trailing slashes make no difference.
 */
#include "core/drives.h"

#include <QDir>

namespace drives {

namespace {

bool isPseudo(const Volume& v)
{
    static const QStringList kTypes = {
        QStringLiteral("tmpfs"),    QStringLiteral("devtmpfs"),    QStringLiteral("ramfs"),
        QStringLiteral("proc"),     QStringLiteral("sysfs"),       QStringLiteral("devpts"),
        QStringLiteral("cgroup"),   QStringLiteral("cgroup2"),     QStringLiteral("overlay"),
        QStringLiteral("squashfs"), QStringLiteral("autofs"),      QStringLiteral("mqueue"),
        QStringLiteral("debugfs"),  QStringLiteral("tracefs"),     QStringLiteral("securityfs"),
        QStringLiteral("pstore"),   QStringLiteral("efivarfs"),    QStringLiteral("bpf"),
        QStringLiteral("fusectl"),  QStringLiteral("configfs"),    QStringLiteral("hugetlbfs"),
        QStringLiteral("nsfs"),     QStringLiteral("binfmt_misc"),
    };
    if (kTypes.contains(v.type))
        return true;
    static const QStringList kSystem = {QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev"),
                                        QStringLiteral("/run"), QStringLiteral("/snap")};
    // Removable media are often mounted below /run, which is otherwise left out; this exempts them
    // from the folder test, though not from the type test above.
    const bool media = v.root.startsWith(QLatin1String("/run/media/"));
    for (const QString& s : kSystem)
        if (!media && (v.root == s || v.root.startsWith(s + QLatin1Char('/'))))
            return true;
    return false;
}

bool contains(const QString& folder, const QString& path)
{
    // The root already ends in a slash; adding another would look for "//" and match no cleaned
    // path.
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // The added slash keeps /home/user from claiming /home/user2.
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

std::vector<Drive> driveList(const std::vector<Volume>& volumes, const QString& home)
{
    std::vector<Drive> out;
    const QString homePath = QDir::cleanPath(home);
    if (!homePath.isEmpty())
        out.push_back({homePath, homePath});
    bool root = false;
    for (const Volume& v : volumes) {
        const QString path = QDir::cleanPath(v.root);
        const bool isRoot = path == QLatin1String("/");
        // The root skips the ready and type tests, so a system running from an overlay still lists
        // it with its label.
        if (path.isEmpty() || (!isRoot && (!v.ready || isPseudo(v))))
            continue;
        if (isRoot) {
            if (root)
                continue;
            root = true;
        }
        const QString text = v.label.isEmpty() ? path : path + QStringLiteral("  [") + v.label + QLatin1Char(']');
        out.push_back({text, path});
    }
    if (!root)
        out.push_back({QStringLiteral("/"), QStringLiteral("/")});
    return out;
}

int driveOf(const std::vector<Drive>& list, const QString& path)
{
    const QString p = QDir::cleanPath(path);
    int best = -1;
    // The strict comparison keeps the earlier entry on a tie, so the home entry wins over a volume
    // mounted at the same folder.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (contains(list[i].path, p) &&
            (best < 0 || list[i].path.size() > list[static_cast<std::size_t>(best)].path.size()))
            best = static_cast<int>(i);
    return best;
}

} // namespace drives
