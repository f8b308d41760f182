/*
 * rt_uirnames.cpp - numbering of a resource file's constants. LoadPanel
 * numbers the controls it creates with this, and uirgen writes the same
 * numbers into the generated header. Qt Core only, so uirgen needs no GUI.
 *
 * The file is read by a scan of its bytes for its tags, not by an XML
 * reader: the loader that builds the panel reads the file as XML anyway,
 * and a second reading that decoded every token cost a twentieth of the
 * start-up. The scan knows what may stand between tags in such a file
 * (comments, character data, processing instructions, a declaration) and
 * refuses a file whose tags do not nest.
 */
#include "runtime/rt_internal.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace rt {

/* An upper-case letter, then upper-case letters, digits and underscores.
 * Checked by hand: a regular expression would bring its compiler into
 * every start-up for this alone. */
static bool isConstantName(const QString &name)
{
    if (name.isEmpty() || name.front() < u'A' || name.front() > u'Z')
        return false;
    for (const QChar c : name)
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'))
            return false;
    return true;
}

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/* An attribute's value as written, its character references read. */
QString attributeText(QByteArrayView raw)
{
    QString text = QString::fromUtf8(raw);
    if (!text.contains(u'&'))
        return text;
    static const struct {
        const char *entity;
        char c;
    } kEntities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''},
                     {"&amp;", '&'}};
    for (const auto &e : kEntities)
        text.replace(QLatin1String(e.entity), QString(QLatin1Char(e.c)));
    return text;
}

/* One start or end tag of the file. */
struct Tag {
    QByteArrayView name;
    bool end = false;
    bool empty = false; /* <name ... /> */
    QString nameAttribute, classAttribute;
};

class TagScanner {
public:
    explicit TagScanner(const QByteArray &xml) : m_xml(xml) {}

    /* The next tag; false at the end of the file or on an error. */
    bool next(Tag *tag)
    {
        for (;;) {
            const qsizetype open = m_xml.indexOf('<', m_at);
            if (open < 0)
                return false;
            m_at = open;
            const QByteArrayView rest = QByteArrayView(m_xml).sliced(open);
            if (rest.startsWith("<!--")) {
                if (!skipPast("-->", "a comment is not closed"))
                    return false;
            } else if (rest.startsWith("<![CDATA[")) {
                if (!skipPast("]]>", "character data are not closed"))
                    return false;
            } else if (rest.startsWith("<?")) {
                if (!skipPast("?>", "a processing instruction is not closed"))
                    return false;
            } else if (rest.startsWith("<!")) {
                if (!skipPast(">", "a declaration is not closed"))
                    return false;
            } else {
                return readTag(tag);
            }
        }
    }

    const QString &error() const { return m_error; }
    bool failed() const { return !m_error.isEmpty(); }
    void fail(const QString &what)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("line %1: %2").arg(line()).arg(what);
    }

private:
    int line() const
    {
        return 1 + int(QByteArrayView(m_xml).first(std::min(m_at, m_xml.size())).count('\n'));
    }

    bool skipPast(const char *end, const char *what)
    {
        const qsizetype found = m_xml.indexOf(end, m_at);
        if (found < 0) {
            fail(QString::fromLatin1(what));
            return false;
        }
        m_at = found + qsizetype(qstrlen(end));
        return true;
    }

    static bool endsName(char c) { return isSpace(c) || c == '/' || c == '>' || c == '<' || c == '='; }

    QByteArrayView readName()
    {
        const qsizetype start = m_at;
        while (m_at < m_xml.size() && !endsName(m_xml[m_at]))
            ++m_at;
        return QByteArrayView(m_xml).sliced(start, m_at - start);
    }

    void skipSpace()
    {
        while (m_at < m_xml.size() && isSpace(m_xml[m_at]))
            ++m_at;
    }

    bool readTag(Tag *tag)
    {
        *tag = Tag();
        ++m_at; // '<'
        tag->end = m_at < m_xml.size() && m_xml[m_at] == '/';
        if (tag->end)
            ++m_at;
        tag->name = readName();
        if (tag->name.isEmpty()) {
            fail(QStringLiteral("a tag without a name"));
            return false;
        }
        for (;;) {
            skipSpace();
            if (m_at >= m_xml.size()) {
                fail(QStringLiteral("the tag <%1> is not closed").arg(QString::fromUtf8(tag->name)));
                return false;
            }
            const char c = m_xml[m_at];
            if (c == '>') {
                ++m_at;
                return true;
            }
            if (c == '/' && !tag->end && m_at + 1 < m_xml.size() && m_xml[m_at + 1] == '>') {
                tag->empty = true;
                m_at += 2;
                return true;
            }
            if (tag->end || !readAttribute(tag))
                break;
        }
        fail(QStringLiteral("the tag <%1> is malformed").arg(QString::fromUtf8(tag->name)));
        return false;
    }

    bool readAttribute(Tag *tag)
    {
        const QByteArrayView name = readName();
        skipSpace();
        if (name.isEmpty() || m_at >= m_xml.size() || m_xml[m_at] != '=')
            return false;
        ++m_at;
        skipSpace();
        if (m_at >= m_xml.size() || (m_xml[m_at] != '"' && m_xml[m_at] != '\''))
            return false;
        const char quote = m_xml[m_at++];
        const qsizetype close = m_xml.indexOf(quote, m_at);
        if (close < 0)
            return false;
        const QByteArrayView value = QByteArrayView(m_xml).sliced(m_at, close - m_at);
        m_at = close + 1;
        if (name == "name")
            tag->nameAttribute = attributeText(value);
        else if (name == "class")
            tag->classAttribute = attributeText(value);
        return true;
    }

    const QByteArray &m_xml;
    qsizetype m_at = 0;
    QString m_error;
};

} // namespace

ResourceNames resourceNames(const QByteArray &uiXml)
{
    ResourceNames result;
    TagScanner scan(uiXml);
    QSet<QString> seen;
    std::vector<QByteArrayView> open; /* the elements the scan is inside */
    bool sawRoot = false;
    bool sawTop = false;

    auto fail = [&](const QString &what) {
        scan.fail(what);
        result.error = scan.error();
        result.names.clear();
        return result;
    };

    Tag tag;
    while (scan.next(&tag)) {
        if (tag.end) {
            if (open.empty() || open.back() != tag.name)
                return fail(QStringLiteral("</%1> closes no open element")
                                .arg(QString::fromUtf8(tag.name)));
            open.pop_back();
            continue;
        }
        if (!sawRoot) {
            if (tag.name != "ui")
                return fail(QStringLiteral("not a Qt Designer file (no <ui> element)"));
            sawRoot = true;
        } else if (open.empty()) {
            return fail(QStringLiteral("content after the <ui> element"));
        }
        const int depth = int(open.size()) + 1;
        if (!tag.empty)
            open.push_back(tag.name);
        const bool isWidget = tag.name == "widget";
        const bool isAction = tag.name == "action";
        if (depth == 1 || (!isWidget && !isAction))
            continue;
        const QString &name = tag.nameAttribute;
        const QString className = isAction ? QStringLiteral("QAction") : tag.classAttribute;
        if (!sawTop) {
            // The file's top-level widget is the panel; it comes first.
            if (!isWidget || depth != 2)
                return fail(QStringLiteral("the first element must be the top-level widget"));
            if (!isConstantName(name))
                return fail(QStringLiteral("the top-level widget \"%1\" needs an upper-case "
                                           "name (the panel's constant)")
                                .arg(name));
            sawTop = true;
        } else if (depth == 2) {
            return fail(QStringLiteral("a second top-level widget \"%1\"").arg(name));
        }
        if (!isConstantName(name))
            continue;
        if (seen.contains(name))
            return fail(QStringLiteral("the name %1 is used twice").arg(name));
        seen.insert(name);
        result.names.append({name, className, int(result.names.size()) + 1});
    }
    if (scan.failed())
        return fail(QString());
    if (!sawRoot)
        return fail(QStringLiteral("not a Qt Designer file (no <ui> element)"));
    if (!open.empty())
        return fail(QStringLiteral("the file ends inside <%1>").arg(QString::fromUtf8(open.back())));
    if (!sawTop)
        return fail(QStringLiteral("no top-level widget"));
    return result;
}

} // namespace rt
