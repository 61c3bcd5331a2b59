// The AVX2 draw path: eight words at a time, the passing results packed to
// the front with a permutation looked up by the lanes' pass mask. Built with
// AVX2 flags, so everything here but the two entry points has internal
// linkage and nothing inline is shared with other files.
#if defined(VELMORA_X86_DRAWS)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "draw_lanes.hpp"
#include "draw_path_kernels.hpp"

namespace velmora::draw_kernels {
namespace {

using namespace twister;

// For each pass mask of eight lanes: the passing lanes in order, four bits each, and their count.
struct Compaction {
    std::uint32_t lanes[256];
    std::uint32_t count[256];
};

constexpr Compaction make_compaction() {
    Compaction table{};
    for (std::uint32_t mask = 0; mask < 256; ++mask) {
        std::uint32_t packed = 0, count = 0;
        for (std::uint32_t lane = 0; lane < 8; ++lane)
            if (mask & (1U << lane)) packed |= lane << (4 * count++);
        table.lanes[mask] = packed;
        table.count[mask] = count;
    }
    return table;
}

constexpr Compaction kCompaction = make_compaction();

__m256i load(const std::uint32_t *at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at)); }

__m256i every_lane(std::uint32_t value) { return _mm256_set1_epi32(static_cast<int>(value)); }

__m256i temper(__m256i y) {
    y = _mm256_xor_si256(y, _mm256_srli_epi32(y, 11));
    y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 7), every_lane(kTemperB)));
    y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 15), every_lane(kTemperC)));
    return _mm256_xor_si256(y, _mm256_srli_epi32(y, 18));
}

struct Lanes {
    static constexpr std::size_t kWidth = 8;

    static void twist(std::uint32_t *words, std::size_t at, std::size_t far) {
        const __m256i y = _mm256_or_si256(_mm256_and_si256(load(words + at), every_lane(kUpperMask)),
                                          _mm256_and_si256(load(words + at + 1), every_lane(kLowerMask)));
        const __m256i odd = _mm256_srai_epi32(_mm256_slli_epi32(y, 31), 31);
        const __m256i next = _mm256_xor_si256(
            load(words + far), _mm256_xor_si256(_mm256_srli_epi32(y, 1), _mm256_and_si256(odd, every_lane(kMatrix))));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(words + at), next);
    }

    static std::size_t fill(const std::uint32_t *words, std::size_t at, std::size_t first_lane, std::int32_t *out) {
        const __m256i candidates = _mm256_srli_epi32(temper(load(words + at)), kRouletteShift);
        const __m256i passes = _mm256_cmpgt_epi32(every_lane(kRouletteNumbers), candidates);
        const auto mask =
            static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(passes))) & (0xffU << first_lane) & 0xffU;
        const __m256i lanes =
            _mm256_srlv_epi32(every_lane(kCompaction.lanes[mask]), _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28));
        const __m256i word_indices =
            _mm256_add_epi32(every_lane(static_cast<std::uint32_t>(at)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256i results = _mm256_or_si256(candidates, _mm256_slli_epi32(word_indices, kDrawWordShift));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm256_permutevar8x32_epi32(results, lanes));
        return kCompaction.count[mask];
    }
};

}  // namespace

void regenerate_avx2(std::uint32_t *words) { regenerate_in_lanes<Lanes>(words); }

std::size_t fill_avx2(const std::uint32_t *words, std::size_t from, std::size_t to, std::int32_t *out) {
    return fill_in_lanes<Lanes>(words, from, to, out);
}

}  // namespace velmora::draw_kernels

#endif
