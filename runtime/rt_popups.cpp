/*
 * rt_popups.cpp - the modal popups: message, confirmation and file
 * selection. With a responder installed (tests) no window opens and the
 * responder answers for the operator; the file dialog's own rules (start
 * directory, default extension, new names allowed or not) apply to the
 * responder's answer as they would to the operator's choice.
 */
#include "runtime/rt_internal.h"
#include "runtime/rt_test.h"
#include "runtime/rt_ui.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

RT_PopupResponder g_responder = nullptr;
void *g_responderData = nullptr;
RT_PopupWatcher g_watcher = nullptr;

/* Reports a popup to the watcher from its opening to its end, however it
 * ends. */
class WatchedPopup {
public:
    explicit WatchedPopup(bool question) : m_question(question ? 1 : 0)
    {
        if (g_watcher)
            g_watcher(m_question, 1);
    }
    ~WatchedPopup()
    {
        if (g_watcher)
            g_watcher(m_question, 0);
    }
    WatchedPopup(const WatchedPopup &) = delete;
    WatchedPopup &operator=(const WatchedPopup &) = delete;

private:
    const int m_question;
};

QWidget *dialogParent()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (rt::Resource *r : rt::loadedResources()) {
        if (r->top && r->top->isVisible() && r->top->isWindow())
            return r->top;
    }
    return nullptr;
}

/* Where a file dialog starts when the directory it was given does not
 * exist here (the default "c:" of a fresh install, a Windows path saved on
 * another machine): the user's documents folder (XDG), where an operator
 * keeps files, else the working directory. */
QString fallbackStartDirectory()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::currentPath();
}

/* "*.csv" -> "csv"; empty when the pattern names no single extension. */
QString extensionOf(const QString &pattern)
{
    const QString s = pattern.trimmed();
    if (!s.startsWith(QLatin1String("*.")))
        return QString();
    const QString ext = s.mid(2);
    if (ext.isEmpty() || ext.contains(QLatin1Char('*')) || ext.contains(QLatin1Char('?')) ||
        ext.contains(QLatin1Char(';')))
        return QString();
    return ext;
}

QStringList nameFilters(const QString &defaultPattern, const QString &typeList)
{
    QStringList filters;
    for (const QString &part : {defaultPattern, typeList}) {
        for (const QString &pattern : part.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString p = pattern.trimmed();
            if (!p.isEmpty() && !filters.contains(p))
                filters << p;
        }
    }
    if (filters.isEmpty())
        filters << QStringLiteral("*");
    return filters;
}

/* Fills the caller's buffer with the chosen path and says what it is:
 * an existing file, a new name, or nothing (a name the dialog could not
 * accept, or one that does not fit the buffer). */
int settleChoice(QString chosen, const QString &ext, int restrictExtension, int allowNewFile,
                 char *path, int pathSize)
{
    if (path && pathSize > 0)
        path[0] = '\0';
    if (chosen.isEmpty())
        return VAL_NO_FILE_SELECTED;
    if (restrictExtension && !ext.isEmpty() &&
        QFileInfo(chosen).suffix().compare(ext, Qt::CaseInsensitive) != 0)
        chosen += QLatin1Char('.') + ext;
    const QFileInfo info(chosen);
    if (info.isDir())
        return VAL_NO_FILE_SELECTED;
    const bool exists = info.exists();
    if (!exists && !allowNewFile)
        return VAL_NO_FILE_SELECTED;
    const QByteArray bytes = rt::pathToBytes(QDir::toNativeSeparators(chosen));
    if (!path || pathSize < 1 || bytes.size() >= pathSize) {
        std::fprintf(stderr, "FileSelectPopup: the chosen path does not fit %d bytes\n", pathSize);
        return VAL_NO_FILE_SELECTED;
    }
    std::memcpy(path, bytes.constData(), size_t(bytes.size()));
    path[bytes.size()] = '\0';
    return exists ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
}

} // namespace

void RT_SetPopupResponder(RT_PopupResponder responder, void *data)
{
    g_responder = responder;
    g_responderData = data;
}

void RT_SetPopupWatcher(RT_PopupWatcher watcher)
{
    g_watcher = watcher;
}

int MessagePopup(const char *title, const char *message)
{
    if (g_responder) {
        WatchedPopup watched(false);
        RT_PopupRequest request{RT_POPUP_MESSAGE, title, message, nullptr, nullptr, 0, 0};
        RT_PopupAnswer answer{};
        g_responder(&request, &answer, g_responderData);
        return 0;
    }
    if (!rt::initialised())
        return RT_ERR_NOT_INITIALISED;
    WatchedPopup watched(false);
    QMessageBox box(QMessageBox::Information, rt::fromLatin1(title), rt::fromLatin1(message),
                    QMessageBox::Ok, dialogParent());
    box.setTextFormat(Qt::PlainText);
    rt::watchDialogFocus(&box);
    box.exec();
    return 0;
}

int ConfirmPopup(const char *title, const char *message)
{
    return ConfirmPopupWithDefault(title, message, 1);
}

int ConfirmPopupWithDefault(const char *title, const char *message, int defaultAnswer)
{
    const bool yesByDefault = defaultAnswer == 1;
    if (g_responder) {
        WatchedPopup watched(true);
        RT_PopupRequest request{RT_POPUP_CONFIRM, title, message, nullptr, nullptr, 0,
                                yesByDefault ? 1 : 0};
        RT_PopupAnswer answer{};
        g_responder(&request, &answer, g_responderData);
        return answer.result == 1 ? 1 : 0;
    }
    if (!rt::initialised())
        return RT_ERR_NOT_INITIALISED;
    WatchedPopup watched(true);
    QMessageBox box(QMessageBox::Question, rt::fromLatin1(title), rt::fromLatin1(message),
                    QMessageBox::Yes | QMessageBox::No, dialogParent());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(yesByDefault ? QMessageBox::Yes : QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    rt::watchDialogFocus(&box);
    return box.exec() == QMessageBox::Yes ? 1 : 0;
}

int FileSelectPopup(const char *defaultDirectory, const char *defaultFileSpec,
                    const char *fileTypeList, const char *title, int restrictDirectory,
                    int restrictExtension, int allowCancel, int allowMakeDirectory,
                    int allowNewFile, char *path, int pathSize)
{
    (void)allowCancel; // the operator can always cancel a Qt file dialog
    if (path && pathSize > 0)
        path[0] = '\0';

    QString startDir = rt::pathFromBytes(defaultDirectory);
    if (startDir.isEmpty() || !QFileInfo(startDir).isDir())
        startDir = fallbackStartDirectory();
    const QString defaultPattern = rt::fromLatin1(defaultFileSpec);
    const QString ext = extensionOf(defaultPattern);

    if (g_responder) {
        const QByteArray startBytes = rt::pathToBytes(QDir::toNativeSeparators(startDir));
        RT_PopupRequest request{RT_POPUP_FILE_SELECT,       title, nullptr,
                                startBytes.constData(),     defaultFileSpec, allowNewFile, 0};
        RT_PopupAnswer answer{};
        g_responder(&request, &answer, g_responderData);
        if (answer.result == VAL_NO_FILE_SELECTED)
            return VAL_NO_FILE_SELECTED;
        answer.path[sizeof answer.path - 1] = '\0';
        // A bare name is one typed into the dialog: it lies in the start
        // directory, as the dialog would make it.
        QString chosen = rt::pathFromBytes(answer.path);
        if (!chosen.isEmpty() && QFileInfo(chosen).isRelative())
            chosen = QDir(startDir).filePath(chosen);
        return settleChoice(chosen, ext, restrictExtension, allowNewFile, path, pathSize);
    }
    if (!rt::initialised())
        return RT_ERR_NOT_INITIALISED;

    QFileDialog dialog(dialogParent(), rt::fromLatin1(title), startDir);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The program asks about overwriting itself.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!allowMakeDirectory)
        dialog.setOption(QFileDialog::ReadOnly);
    dialog.setNameFilters(nameFilters(defaultPattern, rt::fromLatin1(fileTypeList)));
    if (allowNewFile) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (restrictExtension && !ext.isEmpty())
        dialog.setDefaultSuffix(ext);
    if (restrictDirectory) {
        // Keep the operator in the start directory.
        QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog,
                         [&dialog, startDir](const QString &dir) {
                             if (QDir(dir) != QDir(startDir))
                                 dialog.setDirectory(startDir);
                         });
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return VAL_NO_FILE_SELECTED;
    return settleChoice(dialog.selectedFiles().constFirst(), ext, restrictExtension, allowNewFile,
                        path, pathSize);
}
