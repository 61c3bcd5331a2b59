// The functions of each draw path, as the dispatch calls them. Each
// instruction set's file is built with its own flags and shares no inline
// code with the rest: an inline copy built for a wider instruction set could
// be the one the linker keeps.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::draw_kernels {

void regenerate_portable(std::uint32_t *words);
std::size_t fill_portable(const std::uint32_t *words, std::size_t from, std::size_t to, std::int32_t *out);

#if defined(VELMORA_X86_DRAWS)
void regenerate_avx2(std::uint32_t *words);
std::size_t fill_avx2(const std::uint32_t *words, std::size_t from, std::size_t to, std::int32_t *out);
void regenerate_avx512(std::uint32_t *words);
std::size_t fill_avx512(const std::uint32_t *words, std::size_t from, std::size_t to, std::int32_t *out);
#endif

}  // namespace velmora::draw_kernels
