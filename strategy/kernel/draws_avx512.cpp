// The AVX-512 draw path: sixteen words at a time, the passing results packed
// to the front by the processor's compress. Built with AVX-512 flags, so
// everything here but the two entry points has internal linkage and nothing
// inline is shared with other files.
#if defined(VELMORA_X86_DRAWS)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "draw_lanes.hpp"
#include "draw_path_kernels.hpp"

namespace velmora::draw_kernels {
namespace {

using namespace twister;

__m512i every_lane(std::uint32_t value) { return _mm512_set1_epi32(static_cast<int>(value)); }

__m512i temper(__m512i y) {
    y = _mm512_xor_si512(y, _mm512_srli_epi32(y, 11));
    y = _mm512_xor_si512(y, _mm512_and_si512(_mm512_slli_epi32(y, 7), every_lane(kTemperB)));
    y = _mm512_xor_si512(y, _mm512_and_si512(_mm512_slli_epi32(y, 15), every_lane(kTemperC)));
    return _mm512_xor_si512(y, _mm512_srli_epi32(y, 18));
}

struct Lanes {
    static constexpr std::size_t kWidth = 16;

    static void twist(std::uint32_t *words, std::size_t at, std::size_t far) {
        const __m512i y = _mm512_or_si512(_mm512_and_si512(_mm512_loadu_si512(words + at), every_lane(kUpperMask)),
                                          _mm512_and_si512(_mm512_loadu_si512(words + at + 1), every_lane(kLowerMask)));
        const __mmask16 odd = _mm512_test_epi32_mask(y, every_lane(1));
        const __m512i shifted = _mm512_xor_si512(_mm512_loadu_si512(words + far), _mm512_srli_epi32(y, 1));
        _mm512_storeu_si512(words + at, _mm512_mask_xor_epi32(shifted, odd, shifted, every_lane(kMatrix)));
    }

    static std::size_t fill(const std::uint32_t *words, std::size_t at, std::size_t first_lane, std::int32_t *out) {
        const __m512i candidates = _mm512_srli_epi32(temper(_mm512_loadu_si512(words + at)), kRouletteShift);
        const auto lanes = static_cast<__mmask16>(0xffffU << first_lane);
        const __mmask16 passes = _mm512_mask_cmplt_epu32_mask(lanes, candidates, every_lane(kRouletteNumbers));
        const __m512i word_indices =
            _mm512_add_epi32(every_lane(static_cast<std::uint32_t>(at)),
                             _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
        const __m512i results = _mm512_or_si512(candidates, _mm512_slli_epi32(word_indices, kDrawWordShift));
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi32(passes, results));
        return static_cast<std::size_t>(_mm_popcnt_u32(passes));
    }
};

}  // namespace

void regenerate_avx512(std::uint32_t *words) { regenerate_in_lanes<Lanes>(words); }

std::size_t fill_avx512(const std::uint32_t *words, std::size_t from, std::size_t to, std::int32_t *out) {
    return fill_in_lanes<Lanes>(words, from, to, out);
}

}  // namespace velmora::draw_kernels

#endif
