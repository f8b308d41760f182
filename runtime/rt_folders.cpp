/*
 * rt_folders.cpp - shows a folder in the desktop's file manager, as the
 * desktop opens one: through the XDG desktop portal or xdg-open on Linux,
 * Explorer on Windows (QDesktopServices picks). Tests put an opener of
 * their own in its place, so no file manager ever starts under a test.
 */
#include "runtime/runtime.h"
#include "runtime/rt_ui.h"
#include "runtime/rt_test.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace {
RT_FolderOpener g_opener = nullptr;
void *g_openerData = nullptr;
} // namespace

void RT_TestSetFolderOpener(RT_FolderOpener opener, void *data)
{
    g_opener = opener;
    g_openerData = data;
}

int RT_OpenFolder(const char *path)
{
    if (!path || !*path)
        return RT_ERR_BAD_ARGUMENT;
    if (!QDir(rt::pathFromBytes(path)).exists())
        return RT_ERR_GENERAL;
    if (g_opener)
        return g_opener(path, g_openerData);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(rt::pathFromBytes(path))) ? 0 : RT_ERR_GENERAL;
}
