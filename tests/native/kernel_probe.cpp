// Test and benchmark window on the native sessions: the draws, each book's
// sessions one by one, and the estimate's count, each from a generator state
// given as getstate gives it and returning the state it ends in.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

#include "kernel/block_draws.hpp"
#include "kernel/cents_book.hpp"
#include "kernel/chip_cents_book.hpp"
#include "python_amount.hpp"
#include "kernel/session_kernel.hpp"
#include "kernel/unit_book.hpp"
#include "twister_state.hpp"

namespace py = pybind11;
using namespace velmora;

namespace {

SessionAmounts session_amounts(const py::tuple &amounts) {
    if (amounts.size() != 4) throw py::value_error("four amounts expected");
    std::optional<Amount> native[4];
    for (std::size_t k = 0; k < 4; ++k) {
        native[k] = native_amount(amounts[k].ptr());
        if (!native[k]) throw py::value_error("an amount the native path does not play");
    }
    return {*native[0], *native[1], *native[2], *native[3]};
}

struct CountingDraws {
    BlockDraws &draws;
    std::int64_t taken = 0;
    int roulette_number() noexcept {
        ++taken;
        return draws.roulette_number();
    }
};

// One verdict byte (1: the goal) per session, the spins, and the state after.
template <class Book>
py::tuple play_with(const Book &book, MersenneTwister &twister, std::int64_t sessions) {
    std::string verdicts;
    BlockDraws draws(twister.view());
    CountingDraws counting{draws};
    for (std::int64_t session = 0; session < sessions; ++session)
        verdicts.push_back(play_session(book, counting) ? '\1' : '\0');
    draws.settle();
    return py::make_tuple(py::bytes(verdicts), counting.taken, words_of(twister));
}

}  // namespace

PYBIND11_MODULE(_kernel_probe, module) {
    module.def("draw_path", [] { return draw_path().name; });
    module.def("roulette_numbers", [](py::handle words, std::int64_t count) {
        MersenneTwister twister = twister_from_words(words);
        py::list numbers;
        BlockDraws draws(twister.view());
        for (std::int64_t k = 0; k < count; ++k) numbers.append(draws.roulette_number());
        draws.settle();
        return py::make_tuple(numbers, words_of(twister));
    });
    module.def("holds_in_cents", [](const py::tuple &amounts) {
        return CentsBook::of(AmountBook(session_amounts(amounts))).has_value();
    });
    // Whether a single simulator call plays these amounts in whole cents.
    module.def("holds_in_chip_cents", [](const py::tuple &amounts) {
        return ChipCentsBook::of(AmountBook(session_amounts(amounts))).has_value();
    });
    // Whether a single simulator call plays these amounts in whole units.
    module.def("holds_in_units",
               [](const py::tuple &amounts) { return UnitBook::of(session_amounts(amounts)).has_value(); });
    // book: "cents" (the estimate's table), "chips" (a single call's cents), "units" (its
    // whole units) or "amounts".
    module.def("play", [](const py::tuple &amounts, py::handle words, std::int64_t sessions, const std::string &book) {
        const AmountBook amount_book(session_amounts(amounts));
        MersenneTwister twister = twister_from_words(words);
        if (book == "amounts") return play_with(amount_book, twister, sessions);
        if (book == "units")
            if (const auto units = UnitBook::of(session_amounts(amounts))) return play_with(*units, twister, sessions);
        if (book == "chips")
            if (const auto chips = ChipCentsBook::of(amount_book)) return play_with(*chips, twister, sessions);
        if (book == "cents")
            if (const auto cents = CentsBook::of(amount_book)) return play_with(*cents, twister, sessions);
        throw py::value_error("no such book for these amounts");
    });
    // The estimate's own count: sessions that reached the goal, and the state after.
    module.def("count", [](const py::tuple &amounts, py::handle words, std::int64_t sessions) {
        MersenneTwister twister = twister_from_words(words);
        const std::int64_t reached = count_reaching_goal(session_amounts(amounts), twister.view(), sessions);
        return py::make_tuple(reached, words_of(twister));
    });
}
