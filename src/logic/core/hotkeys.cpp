#include "core/hotkeys.h"

#include <QStringDecoder>

namespace hotkeys {

QString keyWordForCode(int vk)
{
    const char c = static_cast<char>(vk & 0xFF);
    QStringDecoder cp1252("windows-1252");
    QString s = cp1252.isValid() ? cp1252(QByteArrayView(&c, 1)) : QString(QLatin1Char(c));
    return s.toUpper();
}

Decision poll(KeyboardState& keys)
{
    const auto shiftDown = [&] { return keys.asyncKeyState(VK_SHIFT); };
    const auto ctrlDown = [&] { return keys.asyncKeyState(VK_CONTROL); };

    // 1. Scan, lowest code first; both modifiers are asked for every key
    // found down.
    for (int code = kScanFirst; code <= kScanLast; ++code) {
        if (!keys.asyncKeyState(code))
            continue;
        const bool shift = shiftDown();
        const bool ctrl = ctrlDown();
        // Only the letter keys are letters: the function keys, the keypad
        // and the Windows keys in the range have codes that read as
        // characters too (F1 as "p", keypad 8 as "h"), but never act.
        if (shift && ctrl && code >= 'A' && code <= 'Z')
            return {Kind::Letter, keyWordForCode(code)};
    }
    // 3. Print Screen, only when the scan found nothing.
    if (!keys.asyncKeyState(VK_SNAPSHOT))
        return {};
    // Shift as it stood when Print Screen went down counts as down too: a
    // quick Shift+Print Screen whose Shift is up again before the second
    // question is still a crop.
    const bool shiftAtPrint = keys.keyState(VK_SHIFT);
    const bool crop = shiftDown() || shiftAtPrint;
    // 4. Shift is asked a second time, whichever the word; a crop needs it.
    const bool shiftAgain = shiftDown() || shiftAtPrint;
    if (crop)
        return shiftAgain ? Decision{Kind::Crop, QStringLiteral("CROP SCREEN")} : Decision{};
    return {Kind::PrintScreen, QStringLiteral("PRINT SCREEN")};
}

} // namespace hotkeys
