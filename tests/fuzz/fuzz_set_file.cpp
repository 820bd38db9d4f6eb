// Preset files come from anywhere: any bytes must read without a fault,
// and whatever reads as a preset must write and read back the same.
#include "convert/set_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Read over value-initialised controls: the fuzzer links only the reader.
    const auto controls = setfile::read(bytes, PresetControls{});
    if (!controls)
        return 0;
    const QByteArray written = setfile::write(*controls);
    const auto back = setfile::read(written, PresetControls{});
    if (!back || !(*back == *controls))
        std::abort();
    return 0;
}
