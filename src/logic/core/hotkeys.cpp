#include "core/hotkeys.h"

#include "core/settings.h"

#include <QKeySequence>
#include <QRegularExpression>

#include <algorithm>
#include <bit>

namespace hotkeys {
namespace {

const QString kSection = QStringLiteral("Keys");

// The virtual-key code of a key a chord can name; 0 for any other.
int virtualKey(Qt::Key key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 0x41 + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return 0x30 + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Print:
        return VK_SNAPSHOT;
    case Qt::Key_Pause:
        return 0x13;
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Tab:
        return 0x09;
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Delete:
        return 0x2E;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_PageUp:
        return 0x21;
    case Qt::Key_PageDown:
        return 0x22;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    default:
        return 0;
    }
}

// The binding of `vk` whose modifiers are all in `down`, with the most
// modifiers (and between equals the highest mask); null when none.
const Binding* best(const Bindings& bindings, int vk, unsigned down)
{
    const Binding* found = nullptr;
    for (const Binding& b : bindings) {
        if (b.chord.vk != vk || (b.chord.modifiers & ~down) != 0)
            continue;
        const auto rank = [](unsigned m) { return std::pair(std::popcount(m), m); };
        if (!found || rank(b.chord.modifiers) > rank(found->chord.modifiers))
            found = &b;
    }
    return found;
}

} // namespace

std::optional<Chord> parseChord(const QString& text)
{
    QString t = text.trimmed();
    t.replace(QRegularExpression(QStringLiteral("\\bsuper\\+"), QRegularExpression::CaseInsensitiveOption),
              QStringLiteral("Meta+"));
    const QKeySequence seq = QKeySequence::fromString(t, QKeySequence::PortableText);
    if (seq.count() != 1)
        return std::nullopt;
    const QKeyCombination combo = seq[0];
    const Qt::KeyboardModifiers mods = combo.keyboardModifiers();
    if (mods & ~(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return std::nullopt; // the keypad or a group switch: not a chord here
    const int vk = virtualKey(combo.key());
    if (vk == 0)
        return std::nullopt;
    Chord c{vk, 0};
    if (mods & Qt::ShiftModifier)
        c.modifiers |= Shift;
    if (mods & Qt::ControlModifier)
        c.modifiers |= Ctrl;
    if (mods & Qt::AltModifier)
        c.modifiers |= Alt;
    if (mods & Qt::MetaModifier)
        c.modifiers |= Super;
    return c;
}

Bindings defaultBindings()
{
    Bindings out;
    for (const CommandInfo& c : commandTable())
        if (c.defaultKey)
            if (const auto chord = parseChord(QString::fromLatin1(c.defaultKey)))
                out.push_back({*chord, c.command});
    return out;
}

std::bitset<256> polledKeys(const Bindings& bindings)
{
    std::bitset<256> keys;
    for (int code = kScanFirst; code <= kScanLast; ++code)
        keys.set(static_cast<std::size_t>(code));
    for (const int vk : {VK_SNAPSHOT, VK_SHIFT, VK_CONTROL})
        keys.set(static_cast<std::size_t>(vk));
    for (const Binding& b : bindings)
        keys.set(static_cast<std::size_t>(b.chord.vk));
    return keys;
}

KeysRead readBindings(SettingsStore& store, bool writeMissing)
{
    KeysRead out;
    // Missing entries are written together, as the other first-start
    // defaults are.
    const SettingsBatch batch(store);
    for (const CommandInfo& c : commandTable()) {
        if (!c.defaultKey)
            continue;
        const QString name = QString::fromLatin1(c.name);
        const QString fallback = QString::fromLatin1(c.defaultKey);
        // A text no entry can hold tells a missing entry from an empty one.
        const QString missing = QStringLiteral("\n");
        QString text = store.ReadSetting(kSection, name, missing);
        if (text == missing) {
            if (writeMissing)
                store.WriteSetting(kSection, name, fallback);
            text = fallback;
        }
        if (text.trimmed().isEmpty())
            continue; // this command has no key
        auto chord = parseChord(text);
        if (!chord) {
            out.unreadable << name + QLatin1Char('=') + text;
            chord = parseChord(fallback);
        }
        const auto earlier =
            std::find_if(out.bindings.begin(), out.bindings.end(), [&](const Binding& b) { return b.chord == *chord; });
        if (earlier != out.bindings.end()) {
            // One key runs one command: the first in the table keeps it.
            out.shared << QStringLiteral("%1=%2, the key of %3")
                              .arg(name, text.trimmed(), QString::fromLatin1(commandInfo(earlier->command).name));
            continue;
        }
        out.bindings.push_back({*chord, c.command});
    }
    return out;
}

std::optional<Command> poll(KeyboardState& keys, const Bindings& bindings)
{
    const auto asked = [&keys](int vk) { return keys.asyncKeyState(vk); };
    const auto modifiers = [&](bool atPrint) {
        const auto down = [&](int vk) { return asked(vk) || (atPrint && keys.keyState(vk)); };
        unsigned m = 0;
        if (down(VK_SHIFT))
            m |= Shift;
        if (down(VK_CONTROL))
            m |= Ctrl;
        if (down(VK_MENU))
            m |= Alt;
        // Both Super keys are asked; a left one down spares the right.
        if (down(VK_LWIN) || down(VK_RWIN))
            m |= Super;
        return m;
    };

    // 1. The scan, lowest code first.
    std::vector<int> codes;
    for (int code = kScanFirst; code <= kScanLast; ++code)
        codes.push_back(code);
    for (const Binding& b : bindings)
        if (b.chord.vk != VK_SNAPSHOT)
            codes.push_back(b.chord.vk);
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    for (const int code : codes) {
        if (!asked(code))
            continue;
        if (const Binding* b = best(bindings, code, modifiers(false)))
            return b->command;
    }

    // 2. Print Screen, only when the scan found nothing.
    if (!asked(VK_SNAPSHOT))
        return std::nullopt;
    // Modifiers as they stood when Print Screen went down count as down
    // too: a quick Shift+Print Screen whose Shift is up again before the
    // question is still a crop.
    const unsigned down = modifiers(true);
    const Binding* b = best(bindings, VK_SNAPSHOT, down);
    // Shift is asked a second time, whichever the chord; one that needs it
    // acts only when it is still down.
    const bool shiftAgain = asked(VK_SHIFT) || keys.keyState(VK_SHIFT);
    if (!b || ((b->chord.modifiers & Shift) && !shiftAgain))
        return std::nullopt;
    return b->command;
}

} // namespace hotkeys
