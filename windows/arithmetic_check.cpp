// The native arithmetic that must be bit-identical to the interpreter, run on
// fixed inputs: two-digit rounding, the Mersenne Twister's words and
// randint(0, 36), whole simulated sessions of the six-group rule, exact odds
// and a refusal. Built for Linux and for Windows; the two outputs must match.
#include <bit>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "mersenne.hpp"
#include "one_session.hpp"
#include "rounding.hpp"
#include "rule_players.hpp"

namespace {

using velmora::Amount;

// A double's exact bits, so no formatting can blur a difference.
std::string bits(double x) {
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    auto word = std::bit_cast<std::uint64_t>(x);
    for (int i = 15; i >= 0; --i, word >>= 4) text[static_cast<std::size_t>(i)] = digits[word & 0xf];
    return text;
}

// The reference generator's seeding by one word (init_genrand).
velmora::MersenneTwister seeded(std::uint32_t seed) {
    velmora::MersenneTwister generator;
    generator.state[0] = seed;
    for (std::size_t i = 1; i < generator.state.size(); ++i) {
        const std::uint32_t previous = generator.state[i - 1];
        generator.state[i] = 1812433253U * (previous ^ (previous >> 30)) + static_cast<std::uint32_t>(i);
    }
    return generator;
}

void rounding() {
    std::vector<double> values = {
        0.0,  -0.0,  0.005, 0.015, 0.125, 0.375, 1.005, 2.675, -2.675, 1e-300, 4.9e-324, 123456.785, 9007199254740993.0,
        1e22, 0.285, 1.115};
    auto generator = seeded(2024);
    for (int i = 0; i < 2000; ++i) {
        const std::uint64_t word = (std::uint64_t{generator.next()} << 32) | generator.next();
        const double x = std::bit_cast<double>(word);
        if (std::isfinite(x)) values.push_back(x);
        values.push_back(static_cast<double>(generator.next() % 10'000'000) / 1000.0);
    }
    for (double x : values) std::cout << "round2 " << bits(x) << ' ' << bits(velmora::round2(x)) << '\n';
}

void draws() {
    auto generator = seeded(5489);
    for (int i = 0; i < 1000; ++i) std::cout << "word " << generator.next() << '\n';
    for (int i = 0; i < 1000; ++i) std::cout << "pocket " << generator.roulette_number() << '\n';
}

void sessions() {
    const velmora::SessionAmounts cases[] = {
        {Amount::integer(1), Amount::integer(100), Amount::integer(30), Amount::integer(100)},
        {Amount::real(0.1), Amount::integer(100), Amount::integer(10), Amount::integer(50)},
        {Amount::real(0.35), Amount::real(250.5), Amount::real(40.25), Amount::real(120.75)},
        {Amount::integer(2), Amount::integer(1000), Amount::integer(100), Amount::integer(500)},
        // A base unit in no whole cents: the interpreter's arithmetic.
        {Amount::real(2.675), Amount::integer(100), Amount::integer(30), Amount::integer(100)},
    };
    for (const auto &amounts : cases) {
        auto generator = seeded(7);
        int reached = 0;
        for (int session = 0; session < 1000; ++session) reached += velmora::session_reaches_goal(amounts, generator);
        std::cout << "sessions " << reached << " next word " << generator.next() << '\n';
    }
}

template <std::size_t Outcomes>
void print(const char *name, const odds::Answer<Outcomes> &answer) {
    std::cout << name;
    for (double p : answer.outcome) std::cout << ' ' << bits(p);
    std::cout << ' ' << bits(answer.spins) << ' ' << bits(answer.final_balance) << ' ' << answer.states << '\n';
}

void exact_odds() {
    const odds::Amounts amounts{Amount::integer(1), Amount::integer(100), Amount::integer(30), Amount::integer(100)};
    print("group rule", odds::solve<odds::GroupRule::kOutcomes>(odds::GroupRule(amounts), odds::Limits{}));
    print("live rule",
          odds::solve<odds::LiveRule::kOutcomes>(odds::LiveRule(amounts, 5, Amount::real(500.0)), odds::Limits{}));
    odds::Limits small;
    small.max_states = 50;
    try {
        odds::solve<odds::LiveRule::kOutcomes>(odds::LiveRule({Amount::integer(1), Amount::integer(10'000),
                                                               Amount::integer(1'000), Amount::integer(10'000)},
                                                              10, Amount::real(500.0)),
                                               small);
        std::cout << "refusal missing\n";
    } catch (const odds::LimitError &refusal) {
        std::cout << "refused: " << refusal.what() << '\n';
    }
}

}  // namespace

int main() {
    rounding();
    draws();
    sessions();
    exact_odds();
}
