#include "core/options.h"

#include "core/settings.h"
#include "textconv.h"

namespace options {
namespace {

QString section(const Option& o)
{
    return QString::fromLatin1(o.section);
}

QString key(const Option& o)
{
    return QString::fromLatin1(o.key);
}

// Never a stored text: tells a missing value from any text.
const QString kAbsent = QStringLiteral("\x01absent");

} // namespace

QString text(const SettingsStore& store, const Option& option)
{
    return store.ReadSetting(section(option), key(option), QString::fromLatin1(option.whenMissing));
}

bool stored(const SettingsStore& store, const Option& option)
{
    // A separate fallback is needed here, since whenMissing could equal a stored text.
    return store.ReadSetting(section(option), key(option), kAbsent) != kAbsent;
}

namespace {
std::optional<bool> reads(const Option& option, const QString& t)
{
    switch (option.reads) {
    case Option::Reads::OnUnlessFalse:
        return t != QLatin1String("False");
    case Option::Reads::OnlyTrue:
        return t == QLatin1String("True");
    case Option::Reads::OnUnlessOffOrEmpty:
        return t.isEmpty() || textconv::toBool(t).value_or(false);
    case Option::Reads::Boolean:
        break;
    }
    return textconv::toBool(t);
}
} // namespace

std::optional<bool> on(const SettingsStore& store, const Option& option)
{
    return reads(option, text(store, option));
}

std::optional<bool> storedOn(const SettingsStore& store, const Option& option)
{
    return reads(option, store.storedSetting(section(option), key(option), QString::fromLatin1(option.whenMissing)));
}

void write(SettingsStore& store, const Option& option, const QString& text)
{
    store.WriteSetting(section(option), key(option), text);
}

void write(SettingsStore& store, const Option& option, bool on)
{
    write(store, option, boolText(on));
}

} // namespace options
