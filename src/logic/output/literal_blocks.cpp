#include "output/literal_blocks.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace output {
namespace {

// The order in which a dynamic block's header gives the code lengths of
// the code-length alphabet.
constexpr int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Canonical codes for the lengths, bit-reversed: deflate sends a code's
// first bit first, and the stream fills each byte from its lowest bit.
void canonicalCodes(const std::uint8_t* lengths, int n, std::uint16_t* codes)
{
    int count[16] = {};
    for (int s = 0; s < n; ++s)
        ++count[lengths[s]];
    count[0] = 0;
    int next[16] = {};
    for (int bits = 1, code = 0; bits < 16; ++bits) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    for (int s = 0; s < n; ++s) {
        const int length = lengths[s];
        if (length == 0)
            continue;
        unsigned code = static_cast<unsigned>(next[length]++), reversed = 0;
        for (int i = 0; i < length; ++i, code >>= 1)
            reversed = (reversed << 1) | (code & 1);
        codes[s] = static_cast<std::uint16_t>(reversed);
    }
}

} // namespace

namespace detail {

void huffmanLengths(const std::uint32_t* freq, int n, int limit, std::uint8_t* lengths)
{
    std::fill(lengths, lengths + n, 0);
    std::vector<std::uint64_t> weight(freq, freq + n);
    std::vector<int> symbols;
    for (int s = 0; s < n; ++s)
        if (weight[static_cast<std::size_t>(s)] > 0)
            symbols.push_back(s);
    if (symbols.size() < 2) {
        // One symbol (or none) still gets a one-bit code, beside a second
        // one that is never sent: a complete code, which every decoder takes.
        const int s = symbols.empty() ? 0 : symbols.front();
        lengths[s] = 1;
        lengths[s == 0 ? 1 : 0] = 1;
        return;
    }
    const std::size_t m = symbols.size();
    std::vector<std::uint64_t> w(2 * m - 1);
    std::vector<std::size_t> parent(2 * m - 1);
    std::vector<int> depth(2 * m - 1);
    for (;;) {
        std::stable_sort(symbols.begin(), symbols.end(), [&](int a, int b) {
            return weight[static_cast<std::size_t>(a)] < weight[static_cast<std::size_t>(b)];
        });
        for (std::size_t i = 0; i < m; ++i)
            w[i] = weight[static_cast<std::size_t>(symbols[i])];
        // Two queues: the leaves in order of weight, and the joined nodes,
        // which come out in order of weight too. A parent's index is above
        // its children's.
        std::size_t leaf = 0, inner = m, next = m;
        const auto smallest = [&] {
            if (leaf < m && (inner == next || w[leaf] <= w[inner]))
                return leaf++;
            return inner++;
        };
        for (; next < 2 * m - 1; ++next) {
            const std::size_t a = smallest(), b = smallest();
            w[next] = w[a] + w[b];
            parent[a] = parent[b] = next;
        }
        depth[2 * m - 2] = 0;
        int deepest = 0;
        for (std::size_t i = 2 * m - 2; i-- > 0;) {
            depth[i] = depth[parent[i]] + 1;
            deepest = std::max(deepest, depth[i]);
        }
        if (deepest <= limit) {
            for (std::size_t i = 0; i < m; ++i)
                lengths[symbols[i]] = static_cast<std::uint8_t>(depth[i]);
            return;
        }
        // Too deep: flatten the weights and build again. Each round halves
        // them, so at worst all become 1 (a code of nearly equal lengths).
        for (const int s : symbols)
            weight[static_cast<std::size_t>(s)] = (weight[static_cast<std::size_t>(s)] >> 1) | 1;
    }
}

} // namespace detail

std::size_t LiteralBlocks::plan(const std::uint8_t* data, std::uint32_t size, bool final)
{
    data_ = data;
    size_ = size;
    final_ = final;
    // Four counts per byte value, so that neighbouring equal bytes do not
    // wait on one another.
    std::uint32_t counts[4][256] = {};
    std::uint32_t i = 0;
    for (; size - i >= 4; i += 4) {
        ++counts[0][data[i]];
        ++counts[1][data[i + 1]];
        ++counts[2][data[i + 2]];
        ++counts[3][data[i + 3]];
    }
    for (; i < size; ++i)
        ++counts[0][data[i]];
    std::uint32_t freq[257];
    for (int b = 0; b < 256; ++b)
        freq[b] = counts[0][b] + counts[1][b] + counts[2][b] + counts[3][b];
    freq[256] = 1; // the end of the block
    detail::huffmanLengths(freq, 257, 15, length_.data());
    canonicalCodes(length_.data(), 257, code_.data());

    // The 257 literal lengths and two one-bit distance codes (none is used,
    // but decoders want a distance code), each sent with the code-length code.
    std::uint32_t lengthFreq[19] = {};
    for (const std::uint8_t l : length_)
        ++lengthFreq[l];
    lengthFreq[1] += 2;
    detail::huffmanLengths(lengthFreq, 19, 7, lengthLength_.data());
    canonicalCodes(lengthLength_.data(), 19, lengthCode_.data());
    lengthsSent_ = 19;
    while (lengthsSent_ > 4 && lengthLength_[static_cast<std::size_t>(kOrder[lengthsSent_ - 1])] == 0)
        --lengthsSent_;

    std::uint64_t bits = 3 + 5 + 5 + 4 + 3 * static_cast<std::uint64_t>(lengthsSent_);
    for (int l = 0; l < 19; ++l)
        bits += static_cast<std::uint64_t>(lengthFreq[l]) * lengthLength_[static_cast<std::size_t>(l)];
    for (int s = 0; s < 257; ++s)
        bits += static_cast<std::uint64_t>(freq[s]) * length_[static_cast<std::size_t>(s)];
    return static_cast<std::size_t>((static_cast<std::uint64_t>(count_) + bits + 7) / 8) + 8;
}

void LiteralBlocks::put(std::uint32_t code, int length)
{
    bits_ |= static_cast<std::uint64_t>(code) << count_;
    count_ += length;
}

std::size_t LiteralBlocks::flushWhole(std::uint8_t* out)
{
    std::size_t n = 0;
    for (; count_ >= 8; count_ -= 8, bits_ >>= 8)
        out[n++] = static_cast<std::uint8_t>(bits_);
    return n;
}

std::size_t LiteralBlocks::write(std::uint8_t* out)
{
    std::uint8_t* p = out;
    put((final_ ? 1u : 0u) | (2u << 1), 3); // dynamic Huffman codes
    put(0, 5);                              // 257 literal/length codes
    put(1, 5);                              // two distance codes
    put(static_cast<std::uint32_t>(lengthsSent_ - 4), 4);
    for (int i = 0; i < lengthsSent_; ++i) {
        put(lengthLength_[static_cast<std::size_t>(kOrder[i])], 3);
        p += flushWhole(p);
    }
    const auto sendLength = [&](std::uint8_t l) {
        put(lengthCode_[l], lengthLength_[l]);
        p += flushWhole(p);
    };
    for (const std::uint8_t l : length_)
        sendLength(l);
    sendLength(1);
    sendLength(1);

    // The bytes: two codes of at most 15 bits each fit beside under 32
    // waiting bits, and 32 bits go out at once.
    std::uint64_t bits = bits_;
    int count = count_;
    const std::uint8_t* d = data_;
    const std::uint8_t* const end = d + size_;
    for (; end - d >= 2; d += 2) {
        bits |= static_cast<std::uint64_t>(code_[d[0]]) << count;
        count += length_[d[0]];
        bits |= static_cast<std::uint64_t>(code_[d[1]]) << count;
        count += length_[d[1]];
        if (count >= 32) {
            // The stream's bytes from the lowest (one store where the
            // machine is little-endian).
            p[0] = static_cast<std::uint8_t>(bits);
            p[1] = static_cast<std::uint8_t>(bits >> 8);
            p[2] = static_cast<std::uint8_t>(bits >> 16);
            p[3] = static_cast<std::uint8_t>(bits >> 24);
            p += 4;
            bits >>= 32;
            count -= 32;
        }
    }
    bits_ = bits;
    count_ = count;
    if (d != end)
        put(code_[*d], length_[*d]);
    p += flushWhole(p);
    put(code_[256], length_[256]);
    p += flushWhole(p);
    data_ = nullptr;
    size_ = 0;
    return static_cast<std::size_t>(p - out);
}

std::size_t LiteralBlocks::sync(std::uint8_t* out)
{
    put(0, 3);                  // a stored block, not the last
    count_ = (count_ + 7) & ~7; // padded to a byte
    std::size_t n = flushWhole(out);
    const std::uint8_t empty[4] = {0x00, 0x00, 0xff, 0xff}; // no bytes, and the check of that
    std::memcpy(out + n, empty, 4);
    return n + 4;
}

std::size_t LiteralBlocks::finish(std::uint8_t* out)
{
    count_ = (count_ + 7) & ~7;
    return flushWhole(out);
}

} // namespace output
