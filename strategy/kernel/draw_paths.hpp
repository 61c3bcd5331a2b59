// The ways of turning the twister's words into randint(0, 36) results a
// generation at a time: a portable one, and vectorised ones where the
// processor has them. One is chosen for the process at its first use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "twister_constants.hpp"

namespace velmora {

// Room for the results of one generation, and for a full vector store past the last.
inline constexpr std::size_t kDrawBlock = twister::kWords + 16;
// The widest vector's words: a fill ends no sooner, so its last vector stays within the words.
inline constexpr std::size_t kMinDrawEnd = 16;
// Each result carries its word's index above its number, so that the position
// after the last result taken is read, not counted again.
inline constexpr int kDrawWordShift = 8;
inline constexpr std::int32_t kDrawNumberMask = (1 << kDrawWordShift) - 1;

struct DrawPath {
    const char *name;
    // The next generation of the 624 words, in place.
    void (*regenerate)(std::uint32_t *words);
    // Writes the results that words[from, to) give, in order, to out[0, kDrawBlock), each as
    // number | word index << kDrawWordShift; returns how many.
    // `to` is at least kMinDrawEnd and at most 624.
    std::size_t (*fill)(const std::uint32_t *words, std::size_t from, std::size_t to, std::int32_t *out);
};

// The best path the processor has, unless VELMORA_DRAWS caps it ("portable" or "avx2").
const DrawPath &draw_path();

}  // namespace velmora
