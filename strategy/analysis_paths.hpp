// When the analysis may run natively, and how it then draws from the shared
// generator. The native path is taken only where nothing observable differs:
// the standard `random`, the interpreter's own `round` and `range`, and
// amounts that are exact ints of a safe size or exact floats.
#pragma once

#include <optional>

#include "amount.hpp"
#include "mersenne.hpp"
#include "namespace.hpp"
#include "python_amount.hpp"
#include "kernel/simulation.hpp"

namespace velmora {

// Called at the end of the execute step: remembers the standard generator's
// methods and the module's own simulator, to recognise them later.
void remember_fast_path_baseline();

// The four amounts of a simulated session as the caller passed them.
struct AmountArguments {
    py::handle base_unit, initial_balance, goal, max_loss;
};

template <class Arguments>
AmountArguments amount_arguments(const Arguments &arguments) noexcept {
    return {arguments.template get<"base_unit">(), arguments.template get<"initial_balance">(),
            arguments.template get<"goal">(), arguments.template get<"max_loss">()};
}

// The four amounts as native values, or nothing when one needs the generic path.
// Inline, so that a caller passing the call's own arguments reads each where the
// binder stored it: a copy of the four made first would wait on those stores.
inline std::optional<SessionAmounts> native_amounts(const AmountArguments &arguments) noexcept {
    if (!state().baseline.round_is_builtin) return std::nullopt;
    auto base_unit = native_amount(arguments.base_unit.ptr()), initial = native_amount(arguments.initial_balance.ptr()),
         goal = native_amount(arguments.goal.ptr()), max_loss = native_amount(arguments.max_loss.ptr());
    if (!base_unit || !initial || !goal || !max_loss) return std::nullopt;
    return SessionAmounts{*base_unit, *initial, *goal, *max_loss};
}

// The check below made afresh; what its answer rests on is kept.
py::object standard_generator_checked_afresh();

// The shared generator instance when `random.randint` in this namespace is the
// standard one, unchanged; otherwise null. Raises what a look-up raised.
// Borrowed from the state where the last answer still holds, as a single call
// mostly finds it; a generator checked afresh is owned by `kept`.
inline py::handle standard_generator(py::object &kept) {
    const CheckedGenerator &checked = state().checked;
    if (checked.still_holds()) return checked.generator;
    kept = standard_generator_checked_afresh();
    return kept;
}

// The estimate may play its sessions natively: `simulator` is the module's own
// function and `range` the interpreter's.
bool estimate_runs_natively(py::handle simulator);

// Draws through the generator's own getrandbits: cheap for a single session.
class GetrandbitsDraws {
public:
    explicit GetrandbitsDraws(py::handle generator);
    int roulette_number();

private:
    py::handle generator_;
    py::handle getrandbits_;
    py::object bits_per_draw_;
};

}  // namespace velmora
