#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace output {

// Raw deflate blocks that hold literals only, each Huffman-coded with a
// code made for its own bytes (dynamic blocks without repeats). For photos
// and noise a search for repeats finds only short ones that cost more than
// they save; coding the bytes alone makes the smallest output there, and
// this coder makes it several times faster than a general deflater asked
// for the same. Blocks follow one another bit by bit, as in any deflate
// stream; sync() ends on a byte boundary, so that another deflater can go on
// with the stream.
class LiteralBlocks {
public:
    // Makes the code for `data` as one block (the stream's last when
    // `final`); returns the most bytes that write() adds for it.
    std::size_t plan(const std::uint8_t* data, std::uint32_t size, bool final);
    // Writes the planned block at `out` and returns the whole bytes written;
    // under eight bits of it wait for the next block, sync() or finish().
    std::size_t write(std::uint8_t* out);
    // An empty stored block, which leaves the stream on a byte boundary and
    // open. At most kEndBytes.
    std::size_t sync(std::uint8_t* out);
    // After the final block: the bits still waiting, padded to a byte. At
    // most kEndBytes.
    std::size_t finish(std::uint8_t* out);

    static constexpr std::size_t kEndBytes = 8;

private:
    void put(std::uint32_t code, int length);
    std::size_t flushWhole(std::uint8_t* out);

    std::uint64_t bits_ = 0; // waiting to be written, the first in the lowest bit
    int count_ = 0;
    const std::uint8_t* data_ = nullptr;
    std::uint32_t size_ = 0;
    bool final_ = false;
    std::array<std::uint16_t, 257> code_{}; // bit-reversed, as deflate sends them
    std::array<std::uint8_t, 257> length_{};
    std::array<std::uint16_t, 19> lengthCode_{};
    std::array<std::uint8_t, 19> lengthLength_{};
    int lengthsSent_ = 4; // code length codes in the header
};

namespace detail {
// Huffman code lengths for `freq` (zero: no code), none longer than
// `limit`; at least two codes, as every decoder accepts. For tests.
void huffmanLengths(const std::uint32_t* freq, int n, int limit, std::uint8_t* lengths);
} // namespace detail

} // namespace output
