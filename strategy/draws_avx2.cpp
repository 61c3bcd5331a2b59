// The AVX2 draw path: eight words at a time, the passing results packed to
// the front with a permutation looked up by the lanes' pass mask. Built with
// AVX2 flags, so everything here but the two entry points has internal
// linkage and nothing inline is shared with other files.
#if defined(VELMORA_X86_DRAWS)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "draw_path_kernels.hpp"
#include "twister_constants.hpp"

namespace velmora::draw_kernels {
namespace {

using namespace twister;

constexpr std::size_t kLanes = 8;

// For each pass mask of eight lanes: the passing lanes in order, four bits each, and their count.
struct Compaction {
    std::uint32_t lanes[256];
    std::uint32_t count[256];
};

constexpr Compaction make_compaction() {
    Compaction table{};
    for (std::uint32_t mask = 0; mask < 256; ++mask) {
        std::uint32_t packed = 0, count = 0;
        for (std::uint32_t lane = 0; lane < kLanes; ++lane)
            if (mask & (1U << lane)) packed |= lane << (4 * count++);
        table.lanes[mask] = packed;
        table.count[mask] = count;
    }
    return table;
}

constexpr Compaction kCompaction = make_compaction();

std::uint32_t twist_one(std::uint32_t upper, std::uint32_t lower, std::uint32_t far) {
    const std::uint32_t y = (upper & kUpperMask) | (lower & kLowerMask);
    return far ^ (y >> 1) ^ ((y & 1U) ? kMatrix : 0U);
}

__m256i load(const std::uint32_t *at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at)); }

void store(std::uint32_t *at, __m256i value) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(at), value); }

__m256i twist_eight(__m256i upper, __m256i lower, __m256i far) {
    const __m256i y = _mm256_or_si256(_mm256_and_si256(upper, _mm256_set1_epi32(static_cast<int>(kUpperMask))),
                                      _mm256_and_si256(lower, _mm256_set1_epi32(static_cast<int>(kLowerMask))));
    const __m256i odd = _mm256_srai_epi32(_mm256_slli_epi32(y, 31), 31);
    const __m256i matrix = _mm256_and_si256(odd, _mm256_set1_epi32(static_cast<int>(kMatrix)));
    return _mm256_xor_si256(far, _mm256_xor_si256(_mm256_srli_epi32(y, 1), matrix));
}

__m256i temper_eight(__m256i y) {
    y = _mm256_xor_si256(y, _mm256_srli_epi32(y, 11));
    y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 7), _mm256_set1_epi32(static_cast<int>(kTemperB))));
    y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 15), _mm256_set1_epi32(static_cast<int>(kTemperC))));
    return _mm256_xor_si256(y, _mm256_srli_epi32(y, 18));
}

// The results of words[at, at + 8) whose lanes `allowed` keeps, packed to out; how many.
std::uint32_t fill_eight(const std::uint32_t *words, std::size_t at, std::uint32_t allowed, std::int32_t *out) {
    const __m256i candidates = _mm256_srli_epi32(temper_eight(load(words + at)), kRouletteShift);
    const __m256i passes = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(kRouletteNumbers)), candidates);
    const auto mask = static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(passes))) & allowed;
    const __m256i lanes = _mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(kCompaction.lanes[mask])),
                                            _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm256_permutevar8x32_epi32(candidates, lanes));
    return kCompaction.count[mask];
}

}  // namespace

void regenerate_avx2(std::uint32_t *words) {
    constexpr std::size_t words_count = kWords, shift = kShift, first = kWords - kShift;
    std::size_t k = 0;
    for (; k + kLanes <= first; k += kLanes)
        store(words + k, twist_eight(load(words + k), load(words + k + 1), load(words + k + shift)));
    for (; k < first; ++k) words[k] = twist_one(words[k], words[k + 1], words[k + shift]);
    // From here the far word is one this generation already replaced, 227 words back.
    for (; k + kLanes <= words_count - 1; k += kLanes)
        store(words + k, twist_eight(load(words + k), load(words + k + 1), load(words + k - first)));
    for (; k < words_count - 1; ++k) words[k] = twist_one(words[k], words[k + 1], words[k - first]);
    words[words_count - 1] = twist_one(words[words_count - 1], words[0], words[shift - 1]);
}

std::size_t fill_avx2(const std::uint32_t *words, std::size_t from, std::int32_t *out) {
    constexpr std::size_t words_count = kWords;
    std::size_t count = 0, k = from;
    for (; k + kLanes <= words_count; k += kLanes) count += fill_eight(words, k, 0xffU, out + count);
    // The last few words: the final eight again, without the lanes already taken.
    if (k < words_count)
        count += fill_eight(words, words_count - kLanes, 0xffU << (k - (words_count - kLanes)), out + count);
    return count;
}

}  // namespace velmora::draw_kernels

#endif
