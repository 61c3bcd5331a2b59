"""A single-zero roulette table that answers every call the strategy makes of
its host: betting windows, the wheel, chips and clicks, with its own ledger."""

from __future__ import annotations

from dataclasses import dataclass, field

from .clock import RealClock, TableTime, VirtualClock
from .composition import chip_counts, doubling_plan
from .layout import square_numbers
from .ledger import Ledger, to_cents
from .wheel import RandomWheel, RecordedWheel

DEFAULT_CHIPS = [0.1, 0.5, 1, 2, 5, 10, 25, 100]
POLL_SECONDS = 0.5  # how often a waiting host looks at the table again
CASINO, TABLE, CURRENCY = "Simulated Casino", "Velmora Table 1", "EUR"
"""Where the simulated host says the session plays, as the strategy is told it."""


@dataclass
class TableConfig:
    seed: int | None = None
    chips: list[float] = field(default_factory=lambda: list(DEFAULT_CHIPS))
    # (table minimum, table maximum, minimum per square, maximum per square)
    limits: tuple[float, float, float, float] = (0.1, 5000, 0.1, 500)
    history_length: int = 20
    time: TableTime = field(default_factory=TableTime)
    # True: can_I_bet and bet_time_closed wait for their state, as a host that
    # watches the screen does. False: they answer at once.
    waiting: bool = True
    # "plan": optimize_bet_placement gives (bets, doubles); "old way": the count way.
    placement: str = "plan"
    # How many is_light checks answer true before the table is ready.
    light_checks: int = 0

    @property
    def stake_limit_per_square(self) -> float:
        """The largest stake the table takes on one square."""
        return self.limits[3]


class SimulatedTable:
    def __init__(
        self,
        config: TableConfig | None = None,
        clock: VirtualClock | RealClock | None = None,
        wheel: RandomWheel | RecordedWheel | None = None,
    ) -> None:
        self.config = config or TableConfig()
        self.clock = clock or VirtualClock()
        self.wheel = wheel or RandomWheel(self.config.seed)
        self.history: list[int] = self.wheel.history(self.config.history_length)
        self.ledger = Ledger()
        self.layout: dict[int, int] = {}  # square -> cents on it
        self.selected_chip: float | None = None
        self.calls: list[tuple] = []  # effects the host was asked for (mute, speech, doubles)
        self._epoch = self.clock.time()
        pace = self.config.time
        # The window's edges in seconds into it: its last call, its close, the next window's opening.
        self._pace = (pace.open_seconds - pace.last_call_seconds, pace.open_seconds, pace.spin_seconds)
        self._spins_resolved = 0
        self._light_checks_left = self.config.light_checks
        self._seen_open_window: int | None = None
        self.refusals = 0  # can_I_bet answers of false
        # Called with each resolved spin's record, for live reporting.
        self.spin_listeners: list = []

    # -- the wheel and the windows ---------------------------------------
    def _window_index(self) -> tuple[int, float]:
        """The current window (spin) number and the seconds into it."""
        spin_seconds = self._pace[2]
        elapsed = self.clock.time() - self._epoch
        index = int(elapsed // spin_seconds)
        return index, elapsed - index * spin_seconds

    def _now(self) -> tuple[int, float]:
        """The current window and the seconds into it, every spin whose closed phase has ended resolved."""
        index, into = self._window_index()
        while self._spins_resolved < index:
            self._resolve_spin()
        return index, into

    def _resolve_spin(self) -> None:
        number = self.wheel.draw()
        self.history.insert(0, number)
        paid = {square: 9 * cents for square, cents in self.layout.items() if number in square_numbers(square)}
        self.ledger.record(number, self.layout, paid)
        self.layout = {}
        for listener in self.spin_listeners:
            listener(self.ledger.spins[-1])
        self._spins_resolved += 1

    def _accepting(self) -> bool:
        into = self._now()[1]
        return into < self._pace[1] and into <= self._pace[0]

    def _next_change(self) -> float:
        """The clock time at which the window next reaches its last call, closes or opens."""
        index, into = self._window_index()
        edge = next((edge for edge in self._pace if into <= edge), self._pace[2])
        return self._epoch + index * self._pace[2] + edge

    def _wait_until(self, ready) -> None:
        """As a host that looks at the screen every POLL_SECONDS; what it sees changes only at a window's edges."""
        while not ready():
            self.clock.sleep_towards(self._next_change(), POLL_SECONDS)

    # -- reading the table -----------------------------------------------
    def is_light(self, casino, table) -> bool:
        if self._light_checks_left > 0:
            self._light_checks_left -= 1
            return True
        return False

    def mute(self, casino, table) -> None:
        self.calls.append(("mute",))

    def speak_message(self) -> None:
        self.calls.append(("speak_message", self.clock.time()))

    def max_bets(self, casino, table) -> tuple[float, float, float, float]:
        return self.config.limits

    def can_I_bet(self, casino, table) -> bool:
        if self.config.waiting:
            self._wait_until(self._accepting)
        accepting = self._accepting()
        if accepting:
            self._seen_open_window = self._window_index()[0]
        else:
            self.refusals += 1
        return accepting

    def bet_time_closed(self, casino, table) -> bool:
        """True once the window last seen open has closed."""

        def closed() -> bool:
            index, into = self._now()
            return self._seen_open_window is None or into >= self._pace[1] or index > self._seen_open_window

        if self.config.waiting:
            self._wait_until(closed)
        return closed()

    def result_check(self, casino, table, position: int) -> int:
        self._now()
        if not 1 <= position <= len(self.history):
            raise IndexError(f"history position {position} is not shown")
        return self.history[position - 1]

    # -- placing chips ---------------------------------------------------
    def optimize_bet_placement(self, casino, table, currency, squares, amount, version):
        if self.config.placement == "old way":
            return "Old way"
        return doubling_plan(amount / squares, self.config.chips)

    def find_best_combination(self, casino, table, currency, per_square, version) -> dict[float, int]:
        return chip_counts(per_square, self.config.chips)

    def click_at_base_unit(self, casino, table, currency, chip, balance, initial_balance, version) -> None:
        if chip not in self.config.chips:
            raise ValueError(f"the table has no chip of {chip!r}")
        self.selected_chip = chip

    def click_on_square(self, casino, table, number: int) -> None:
        square_numbers(number)
        if self.selected_chip is None:
            raise RuntimeError("no chip selected")
        if not self._accepting():
            self.ledger.rejected_clicks += 1
            return
        cents = self.layout.get(number, 0) + to_cents(self.selected_chip)
        if cents > to_cents(self.config.stake_limit_per_square):
            raise ValueError(f"stake on square {number} above the table limit")
        self.layout[number] = cents

    def click_at_double(self, casino, table, initial_balance, version) -> None:
        self.calls.append(("double",))
        if not self._accepting():
            self.ledger.rejected_clicks += 1
            return
        self.layout = {square: 2 * cents for square, cents in self.layout.items()}

    def get_base_units(self, casino, table, currency) -> list[float]:
        return list(self.config.chips)
