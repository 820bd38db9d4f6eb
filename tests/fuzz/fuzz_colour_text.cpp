// Colour and check texts come from the settings store and preset files:
// any text must convert or be refused without a fault, and a colour that
// converts must come back the same from its stored and decimal forms.
#include "convert/engine.h"
#include "convert/presets.h"
#include "textconv.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)textconv::toBool(text);
    (void)textconv::toInteger(text);
    const auto colour = convert::parseColour(text);
    if (!colour)
        return 0;
    if (convert::parseColour(presets::Ch(*colour)) != colour)
        std::abort();
    if (convert::parseColour(QString::number(*colour)) != colour)
        std::abort();
    return 0;
}
