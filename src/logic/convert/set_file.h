#pragma once

#include "convert/preset_controls.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Preset files (".set"): one preset in 29 lines ended by CR LF: the eight
// "to" colours, the eight "from" colours, the other colour and the frame
// colour as signed decimal numbers, the eight pair boxes, the frame box and
// the other-colours box as "True"/"False", and the name; a paper preset
// adds a 30th line, "Paper".
namespace setfile {

// Files larger than this are not presets and are not read.
inline constexpr qint64 kMaxBytes = 64 * 1024;

// The file's bytes for the controls. The name is written in Windows-1252
// when it fits, else in UTF-8.
[[nodiscard]] QByteArray write(const PresetControls& controls);

// The controls a file's bytes describe, laid over `base`: a colour or box
// field that does not convert keeps base's value, every other field is
// taken. Fields end at a comma or a line end; spaces around numbers do not
// matter. nullopt, and nothing to apply, when there are fewer than 29
// fields, none of the colour and box fields converts, or the bytes are more
// than kMaxBytes. The name is read as UTF-8
// when it is valid UTF-8, otherwise as Windows-1252.
[[nodiscard]] std::optional<PresetControls> read(const QByteArray& bytes,
                                                 const PresetControls& base = PresetControls::blank());

// A file read for import: the controls, or why there are none.
struct FileRead {
    std::optional<PresetControls> controls;
    // A sentence for the user naming the file; empty when controls is set.
    QString problem;
};

// Reads a file over `base`. No controls when it cannot be opened or read,
// is not a regular file, is too large or holds no preset.
[[nodiscard]] FileRead readFile(const QString& path, const PresetControls& base = PresetControls::blank());

// A colour line's text without the line end: " 16777215 ", " 0 ",
// "-2147483633 ".
[[nodiscard]] QByteArray colourField(std::int32_t colour);

} // namespace setfile
