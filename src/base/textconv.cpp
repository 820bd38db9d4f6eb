/*
 * Parses trimmed text and returns nullopt when it doesn't fit, so the caller can tell bad text
 * from a real zero or false.
 */
#include "textconv.h"

namespace textconv {

std::optional<std::int64_t> toInteger(const QString& text)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<bool> toBool(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double d = t.toDouble(&ok);
    // "0.0" gives false and "-1" true; empty text gives nullopt.
    if (ok)
        return d != 0.0;
    return std::nullopt;
}

} // namespace textconv
