// The AVX-512 draw path: sixteen words at a time, the passing results packed
// to the front by the processor's compress. Built with AVX-512 flags, so
// everything here but the two entry points has internal linkage and nothing
// inline is shared with other files.
#if defined(VELMORA_X86_DRAWS)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "draw_path_kernels.hpp"
#include "twister_constants.hpp"

namespace velmora::draw_kernels {
namespace {

using namespace twister;

constexpr std::size_t kLanes = 16;

std::uint32_t twist_one(std::uint32_t upper, std::uint32_t lower, std::uint32_t far) {
    const std::uint32_t y = (upper & kUpperMask) | (lower & kLowerMask);
    return far ^ (y >> 1) ^ ((y & 1U) ? kMatrix : 0U);
}

__m512i load(const std::uint32_t *at) { return _mm512_loadu_si512(at); }

void store(std::uint32_t *at, __m512i value) { _mm512_storeu_si512(at, value); }

__m512i twist_sixteen(__m512i upper, __m512i lower, __m512i far) {
    const __m512i y = _mm512_or_si512(_mm512_and_si512(upper, _mm512_set1_epi32(static_cast<int>(kUpperMask))),
                                      _mm512_and_si512(lower, _mm512_set1_epi32(static_cast<int>(kLowerMask))));
    const __mmask16 odd = _mm512_test_epi32_mask(y, _mm512_set1_epi32(1));
    const __m512i shifted = _mm512_xor_si512(far, _mm512_srli_epi32(y, 1));
    return _mm512_mask_xor_epi32(shifted, odd, shifted, _mm512_set1_epi32(static_cast<int>(kMatrix)));
}

__m512i temper_sixteen(__m512i y) {
    y = _mm512_xor_si512(y, _mm512_srli_epi32(y, 11));
    y = _mm512_xor_si512(y, _mm512_and_si512(_mm512_slli_epi32(y, 7), _mm512_set1_epi32(static_cast<int>(kTemperB))));
    y = _mm512_xor_si512(y, _mm512_and_si512(_mm512_slli_epi32(y, 15), _mm512_set1_epi32(static_cast<int>(kTemperC))));
    return _mm512_xor_si512(y, _mm512_srli_epi32(y, 18));
}

// The results of words[at, at + 16) whose lanes `allowed` keeps, packed to out; how many.
std::uint32_t fill_sixteen(const std::uint32_t *words, std::size_t at, __mmask16 allowed, std::int32_t *out) {
    const __m512i candidates = _mm512_srli_epi32(temper_sixteen(load(words + at)), kRouletteShift);
    const __mmask16 passes =
        _mm512_mask_cmplt_epu32_mask(allowed, candidates, _mm512_set1_epi32(static_cast<int>(kRouletteNumbers)));
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi32(passes, candidates));
    return static_cast<std::uint32_t>(_mm_popcnt_u32(passes));
}

}  // namespace

void regenerate_avx512(std::uint32_t *words) {
    constexpr std::size_t words_count = kWords, shift = kShift, first = kWords - kShift;
    std::size_t k = 0;
    for (; k + kLanes <= first; k += kLanes)
        store(words + k, twist_sixteen(load(words + k), load(words + k + 1), load(words + k + shift)));
    for (; k < first; ++k) words[k] = twist_one(words[k], words[k + 1], words[k + shift]);
    // From here the far word is one this generation already replaced, 227 words back.
    for (; k + kLanes <= words_count - 1; k += kLanes)
        store(words + k, twist_sixteen(load(words + k), load(words + k + 1), load(words + k - first)));
    for (; k < words_count - 1; ++k) words[k] = twist_one(words[k], words[k + 1], words[k - first]);
    words[words_count - 1] = twist_one(words[words_count - 1], words[0], words[shift - 1]);
}

std::size_t fill_avx512(const std::uint32_t *words, std::size_t from, std::int32_t *out) {
    constexpr std::size_t words_count = kWords;
    std::size_t count = 0, k = from;
    for (; k + kLanes <= words_count; k += kLanes) count += fill_sixteen(words, k, 0xffff, out + count);
    // The last few words: the final sixteen again, without the lanes already taken.
    if (k < words_count)
        count += fill_sixteen(words, words_count - kLanes,
                              static_cast<__mmask16>(0xffffU << (k - (words_count - kLanes))), out + count);
    return count;
}

}  // namespace velmora::draw_kernels

#endif
