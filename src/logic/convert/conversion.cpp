#include "convert/conversion.h"

#include "convert/engine.h"
#include "convert/preset_controls.h"
#include "convert/preset_slot.h"
#include "convert/presets.h"
#include "core/settings.h"
#include "textconv.h"
#include "ui_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <future>
#include <vector>

namespace convert {

namespace {

// The paper pass takes some milliseconds on a screen of windows and a
// tenth of a second or more on a large photo-like picture. On the UI thread
// it runs on a thread of its own while that thread serves repaints, the
// clipboard and signals, as in a capture's own waits (no key or command
// acts meanwhile); the exact-pair pass is too quick to be worth a thread.
void convertServing(QImage& out, const ColourMap& map)
{
    const auto run = [&out, &map] { convertPixels(out.bits(), out.width(), out.height(), out.bytesPerLine(), map); };
    QCoreApplication* app = QCoreApplication::instance();
    if (!map.paper || !app || QThread::currentThread() != app->thread()) {
        run();
        return;
    }
    const UiWait waiting;
    QEventLoop loop;
    auto done = std::async(std::launch::async, [&] {
        run();
        // Queued: the loop may not have started yet, and it quits as it does.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    done.get();
}

} // namespace

ColourMap colourMapFrom(const PresetControls& c)
{
    ColourMap m;
    for (std::size_t k = 0; k < 8 && c.check[k]; ++k) {
        m.from[k] = SplitCol(c.from[k]);
        m.to[k] = SplitCol(c.to[k]);
        m.count = static_cast<int>(k) + 1;
    }
    m.otherOn = c.otherCheck;
    m.other = SplitCol(c.other);
    m.frameOn = c.frameCheck;
    m.frame = SplitCol(c.frame);
    m.paper = c.paper;
    return m;
}

bool checkOn(const QString& text)
{
    return textconv::toBool(text).value_or(true);
}

std::optional<QImage> convertWithPreset(const SettingsStore& store, int slot, const QImage& picture,
                                        ActiveColourMap& map, const std::function<void(bool)>& setPriority)
{
    const PresetSlot preset = PresetSlot::read(store, slot);

    // The map: the other-colours switch, the enabled pairs and their texts.
    map.ColCnt = 0;
    map.BlCol = checkOn(preset.otherCheck);
    std::vector<int> enabled;
    for (int k = 1; k <= 8; ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        if (!checkOn(preset.check[i]))
            continue;
        enabled.push_back(k);
        map.ColFrom[i] = preset.from[i];
        map.ColTo[i] = preset.to[i];
    }
    map.ColCnt = static_cast<std::int16_t>(enabled.size());
    const QString otherText = preset.other;
    const bool frameOn = checkOn(preset.frameCheck);
    if (frameOn)
        map.FrameCol = preset.frame;

    if (setPriority)
        setPriority(true);
    struct Lower {
        const std::function<void(bool)>& f;
        ~Lower()
        {
            if (f)
                f(false);
        }
    } lower{setPriority};

    // Every colour the pass needs must read, the other colour always.
    ColourMap cm;
    cm.paper = preset.paper();
    cm.otherOn = map.BlCol;
    cm.frameOn = frameOn;
    if (frameOn) {
        const auto frame = parseColour(map.FrameCol);
        if (!frame)
            return std::nullopt;
        cm.frame = SplitCol(*frame);
    }
    // Exactly the enabled pairs apply, in their order, even when a preset
    // edited by hand has gaps between them.
    for (const int k : enabled) {
        const auto from = parseColour(map.ColFrom[static_cast<std::size_t>(k - 1)]);
        const auto to = parseColour(map.ColTo[static_cast<std::size_t>(k - 1)]);
        if (!from || !to)
            return std::nullopt;
        cm.from[static_cast<std::size_t>(cm.count)] = SplitCol(*from);
        cm.to[static_cast<std::size_t>(cm.count)] = SplitCol(*to);
        ++cm.count;
    }
    // Paper takes the place of the other colour, which it does not need.
    if (!cm.paper) {
        const auto other = parseColour(otherText);
        if (!other)
            return std::nullopt;
        cm.other = SplitCol(*other);
    }

    if (picture.isNull())
        return std::nullopt;
    QImage out = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                     ? picture.copy()
                     : picture.convertToFormat(QImage::Format_RGB32);
    convertServing(out, cm);
    return out;
}

} // namespace convert
