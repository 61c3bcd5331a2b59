"""Host stand-in: the table, screen and services, answered by the simulated host."""

from __future__ import annotations

from velmora_tools.standin.simulated_host import current


def is_light(casino, table) -> bool:
    host = current()
    host.table_checked()
    return host.table.is_light(casino, table)


def mute(casino, table) -> None:
    current().table.mute(casino, table)


def speak_message() -> None:
    current().table.speak_message()


def max_bets(casino, table):
    return current().table.max_bets(casino, table)


def can_I_bet(casino, table) -> bool:
    return current().table.can_I_bet(casino, table)


def bet_time_closed(casino, table) -> bool:
    return current().table.bet_time_closed(casino, table)


def result_check(casino, table, k: int) -> int:
    return current().table.result_check(casino, table, k)


def optimize_bet_placement(casino, table, currency, squares, amount, version):
    return current().table.optimize_bet_placement(casino, table, currency, squares, amount, version)


def find_best_combination(casino, table, currency, per_square, version):
    return current().table.find_best_combination(casino, table, currency, per_square, version)


def click_at_base_unit(casino, table, currency, chip, balance, initial_balance, version) -> None:
    current().table.click_at_base_unit(casino, table, currency, chip, balance, initial_balance, version)


def click_on_square(casino, table, number) -> None:
    current().table.click_on_square(casino, table, number)


def click_at_double(casino, table, initial_balance, version) -> None:
    current().table.click_at_double(casino, table, initial_balance, version)


def format_time(seconds: int) -> str:
    hours, rest = divmod(int(seconds), 3600)
    minutes, secs = divmod(rest, 60)
    return f"{hours}:{minutes:02d}:{secs:02d}"


def save_balance(values) -> None:
    current().save_series(values)


def save_data(record) -> None:
    current().save_record(record)


def send_email(*report, from_addr: str):
    return current().send_report(report, from_addr)


def get_base_units(casino, table, currency):
    return current().table.get_base_units(casino, table, currency)
