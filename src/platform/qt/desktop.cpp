#include "desktop.h"

#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>

namespace platform {
namespace {

class QtMessageBoxes final : public MessageBoxes {
public:
    void inform(QWidget* owner, const QString& text, const QString& title) override
    {
        QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, owner);
        box.exec();
    }
    bool askYesNo(QWidget* owner, const QString& text, const QString& title) override
    {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, owner);
        return box.exec() == QMessageBox::Yes;
    }
};

class XdgShell final : public Shell {
public:
    bool openFolder(const QString& path) override
    {
        // An argument list, not a command line: the path cannot become code.
        return QProcess::startDetached(QStringLiteral("xdg-open"), {path});
    }
    bool showHelpTopic(const QString& file, const QString& topic) override
    {
        // A CHM viewer that opens a named page, else the desktop's opener
        // (which shows the file from its start). Argument lists throughout.
        const QString kchm = QStandardPaths::findExecutable(QStringLiteral("kchmviewer"));
        if (!kchm.isEmpty())
            return QProcess::startDetached(kchm, {QStringLiteral("-showPage"), topic, file});
        const QString xchm = QStandardPaths::findExecutable(QStringLiteral("xchm"));
        if (!xchm.isEmpty())
            return QProcess::startDetached(xchm, {QStringLiteral("file:") + file + QStringLiteral("#xchm:/") + topic});
        return QProcess::startDetached(QStringLiteral("xdg-open"), {file});
    }
};

} // namespace

std::unique_ptr<MessageBoxes> createQtMessageBoxes()
{
    return std::make_unique<QtMessageBoxes>();
}

std::unique_ptr<Shell> createXdgShell()
{
    return std::make_unique<XdgShell>();
}

} // namespace platform
