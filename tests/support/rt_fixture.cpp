/*
 * rt_fixture.cpp - the shared test fixture (see rt_fixture.h).
 */
#include "tests/support/rt_fixture.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

std::string text(const char *s)
{
    return s ? std::string(s) : std::string();
}

void startRuntimeOnce()
{
    static bool started = false;
    if (started)
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The run time keeps argc and argv for the life of the process.
    static char name[] = "sondrix_tests";
    static char *argv[] = {name, nullptr};
    ASSERT_EQ(1, InitCVIRTDll(1, argv));
    started = true;
}

/* Where the tests' folders go: a file system in memory where the machine
 * has one (and TMPDIR names no other place). A test's files live only as
 * long as the test, and there the program's syncs of its settings file
 * cost nothing, where on a disk each one waits for the writes of every
 * other process of a loaded machine; the program's calls are the same. */
QString testFolderRoot()
{
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    if (qEnvironmentVariableIsEmpty("TMPDIR") && memory.isDir() && memory.isWritable())
        return memory.filePath();
    return QDir::tempPath();
}

} // namespace

int PopupRecorder::count(int kind) const
{
    int n = 0;
    for (const RecordedPopup &p : m_popups)
        n += p.kind == kind;
    return n;
}

RecordedPopup PopupRecorder::last(int kind) const
{
    for (auto it = m_popups.rbegin(); it != m_popups.rend(); ++it) {
        if (it->kind == kind)
            return *it;
    }
    return RecordedPopup();
}

void PopupRecorder::clear()
{
    m_popups.clear();
    m_confirms.clear();
    m_whileAsked.clear();
    m_files.clear();
}

void PopupRecorder::install()
{
    RT_SetPopupResponder(&PopupRecorder::respond, this);
}

void PopupRecorder::respond(const RT_PopupRequest *request, RT_PopupAnswer *answer, void *data)
{
    auto *self = static_cast<PopupRecorder *>(data);
    RecordedPopup p;
    p.kind = request->kind;
    p.title = text(request->title);
    p.message = text(request->message);
    p.defaultDirectory = text(request->defaultDirectory);
    p.defaultFileSpec = text(request->defaultFileSpec);
    p.allowNewFile = request->allowNewFile;
    p.defaultAnswer = request->defaultAnswer;
    self->m_popups.push_back(p);

    if (request->kind == RT_POPUP_CONFIRM && !self->m_confirms.empty()) {
        answer->result = self->m_confirms.front();
        self->m_confirms.pop_front();
        if (!self->m_whileAsked.empty()) {
            std::function<void()> fn = std::move(self->m_whileAsked.front());
            self->m_whileAsked.pop_front();
            if (fn)
                fn();
        }
    } else if (request->kind == RT_POPUP_FILE_SELECT && !self->m_files.empty()) {
        const FileAnswer a = self->m_files.front();
        self->m_files.pop_front();
        answer->result = a.result;
        std::snprintf(answer->path, sizeof answer->path, "%s", a.path.c_str());
    }
}

RtTest::RtTest() = default;
RtTest::~RtTest() = default;

std::string RtTest::resourceDir()
{
    return SONDRIX_RESOURCE_DIR;
}

void RtTest::SetUp()
{
    startRuntimeOnce();
    RT_TestReset();

    m_previousDir = QDir::currentPath().toStdString();
    m_temp = std::make_unique<QTemporaryDir>(testFolderRoot() + "/SONDRIX-XXXXXX");
    ASSERT_TRUE(m_temp->isValid());
    m_dir = m_temp->path().toStdString();

    const QString config = QString::fromStdString(configDir());
    const QString runtime = QString::fromStdString(runtimeDir());
    ASSERT_TRUE(QDir().mkpath(config));
    ASSERT_TRUE(QDir().mkpath(runtime));
    // Qt refuses a runtime directory others may read.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    // The user's documents folder is the test's Documents, absent unless
    // a test makes it.
    QFile userDirs(config + "/user-dirs.dirs");
    ASSERT_TRUE(userDirs.open(QIODevice::WriteOnly));
    userDirs.write("XDG_DOCUMENTS_DIR=\"" + m_temp->path().toLocal8Bit() + "/Documents\"\n");
    userDirs.close();
    ASSERT_TRUE(QDir::setCurrent(m_temp->path()));

    popups.install();
}

void RtTest::TearDown()
{
    RT_TestReset();
    QDir::setCurrent(QString::fromStdString(m_previousDir));
    m_temp.reset();
}

bool RtTest::copyFile(const std::string &source, const std::string &name)
{
    // Read and written whole: QFile::copy goes through a temporary file
    // that it syncs to the disk, a wait of every test's start that a file
    // living only as long as the test has no use for.
    const QString target = QString::fromStdString(path(name));
    QFile::remove(target);
    QFile in(QString::fromStdString(source));
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray content = in.readAll();
    return out.write(content) == content.size() &&
           out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

bool RtTest::copyResource(const std::string &name)
{
    return copyFile(resourceDir() + "/" + name, name);
}

bool RtTest::copyResourceWithTimerInterval(const std::string &name, int intervalMs,
                                           const std::string &timerName)
{
    return copyWithTimerInterval(resourceDir() + "/" + name, name, intervalMs, timerName);
}

bool RtTest::copyWithTimerInterval(const std::string &source, const std::string &name,
                                   int intervalMs, const std::string &timerName)
{
    QFile in(QString::fromStdString(source));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray xml = in.readAll();

    // <widget class="QWidget" name="PANEL_TIMER"> ... <property name="interval"
    // ...><number>100</number>: replace the number, within that widget.
    const QByteArray nameAttr = "name=\"" + QByteArray::fromStdString(timerName) + "\"";
    const qsizetype widget = xml.indexOf(nameAttr);
    if (widget < 0)
        return false;
    const qsizetype end = xml.indexOf("</widget>", widget);
    const qsizetype property = xml.indexOf("name=\"interval\"", widget);
    if (property < 0 || (end >= 0 && property > end))
        return false;
    const qsizetype open = xml.indexOf("<number>", property);
    const qsizetype close = xml.indexOf("</number>", property);
    if (open < 0 || close < open || (end >= 0 && close > end))
        return false;
    const qsizetype first = open + qsizetype(std::strlen("<number>"));
    xml.replace(first, close - first, QByteArray::number(intervalMs));

    QFile out(QString::fromStdString(path(name)));
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(xml) == xml.size();
}

bool RtTest::writeFile(const std::string &name, const std::string &content)
{
    QFile out(QString::fromStdString(path(name)));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return out.write(content.data(), qint64(content.size())) == qint64(content.size());
}

bool RtTest::screenShowsFreshPaint(QWidget *window)
{
    const QImage screen = window->screen()->grabWindow(window->winId()).toImage();
    const QImage fresh = window->grab().toImage();
    return screen.convertToFormat(QImage::Format_RGB32) ==
           fresh.convertToFormat(QImage::Format_RGB32);
}

bool RtTest::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return condition();
        RT_WaitForNextEvent(int(left));
    }
    return true;
}
