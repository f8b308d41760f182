/*
 * rt_uirnames.cpp - numbering of a resource file's constants. LoadPanel
 * numbers the controls it creates with this, and uirgen writes the same
 * numbers into the generated header. Qt Core only, so uirgen needs no GUI.
 */
#include "runtime/rt_internal.h"

#include <QSet>
#include <QXmlStreamReader>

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

ResourceNames resourceNames(const QByteArray &uiXml)
{
    ResourceNames result;
    QXmlStreamReader xml(uiXml);
    QSet<QString> seen;
    bool sawRoot = false;
    bool sawTop = false;
    int depth = 0;

    auto fail = [&](const QString &what) {
        result.error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(what);
        result.names.clear();
        return result;
    };

    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        const QStringView element = xml.name();
        if (!sawRoot) {
            if (element != QLatin1String("ui"))
                return fail(QStringLiteral("not a Qt Designer file (no <ui> element)"));
            sawRoot = true;
            continue;
        }
        const bool isWidget = element == QLatin1String("widget");
        const bool isAction = element == QLatin1String("action");
        if (!isWidget && !isAction)
            continue;
        const QString name = xml.attributes().value(QLatin1String("name")).toString();
        QString className = isAction ? QStringLiteral("QAction")
                                     : xml.attributes().value(QLatin1String("class")).toString();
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
    if (xml.hasError())
        return fail(xml.errorString());
    if (!sawTop)
        return fail(QStringLiteral("no top-level widget"));
    return result;
}

} // namespace rt
