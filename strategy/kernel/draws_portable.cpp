// The portable draw path: standard C++, no branch on the rejection.
#include "draw_path_kernels.hpp"
#include "draw_paths.hpp"
#include "mersenne.hpp"

namespace velmora::draw_kernels {

void regenerate_portable(std::uint32_t *words) { twister::regenerate(words); }

std::size_t fill_portable(const std::uint32_t *words, std::size_t from, std::size_t to, std::int32_t *out) {
    std::size_t count = 0;
    for (std::size_t k = from; k < to; ++k) {
        const std::uint32_t candidate = twister::roulette_candidate(words[k]);
        out[count] = static_cast<std::int32_t>(candidate | k << kDrawWordShift);
        count += candidate < twister::kRouletteNumbers ? 1 : 0;
    }
    return count;
}

}  // namespace velmora::draw_kernels
