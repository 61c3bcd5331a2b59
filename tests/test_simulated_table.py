"""The simulated table: the strategy's money against the table's own ledger,
and the table's parts (stakes from chips, storage, mail, chart)."""

import email
import email.policy
import sys

import pytest

from velmora_tools import standin
from velmora_tools.chart import BalanceChart
from velmora_tools.table import SimulatedTable, TableConfig
from velmora_tools.table.composition import StakeError, chip_counts, doubling_plan

NEVER = 9999999999999999999


@pytest.mark.parametrize("waiting, placement, base_unit, reset", [
    (True, "plan", 1, NEVER),
    (True, "old way", 0.5, 4),
    (True, "plan", 0.1, 3),
    (False, "plan", 1, 5),
    (False, "old way", 2, NEVER),
])
def test_the_running_balance_is_the_money_that_moved(velmora, monkeypatch, tmp_path, waiting, placement, base_unit,
                                                     reset):
    refusals = 0
    for seed in range(20):
        table = SimulatedTable(TableConfig(seed=seed, waiting=waiting, placement=placement))
        host = standin.activate(standin.Host(table, tmp_path / str(seed)))
        monkeypatch.setattr(velmora, "time", table.clock)
        goal, max_loss = 30 * base_unit, 50 * base_unit  # sessions of about the same length in spins
        velmora.Velmora_Strategy("Casino", "T1", "EUR", base_unit, 100, goal, max_loss, reset, "p@example.com", "v",
                                 False)
        record = host.records.sessions()[-1]
        spins, balances = host.records.series(record["id"])
        assert record["balance"] == round(100 + table.ledger.net_cents / 100, 2) == balances[-1]
        assert spins[-1] == len(table.ledger.staked_spins)  # one settlement per stake
        assert table.ledger.rejected_clicks == 0
        assert record["result"] in ("Won", "Lost", "Table Limit", "Tied")
        refusals += table.refusals
    assert (refusals > 0) == (not waiting)


@pytest.mark.parametrize("per_square, chips, counts", [
    (1, [0.1, 0.5, 1, 5], {1: 1}),
    (2.5, [0.1, 0.5, 1, 5], {1: 2, 0.5: 1}),
    (0.3, [0.1, 0.5, 1, 5], {0.1: 3}),
    (13, [1, 5, 10], {10: 1, 1: 3}),
])
def test_chip_counts(per_square, chips, counts):
    assert chip_counts(per_square, chips) == counts


def test_a_stake_the_chips_cannot_make_is_refused():
    with pytest.raises(StakeError, match="cannot be made"):
        chip_counts(0.15, [0.1, 0.5])


@pytest.mark.parametrize("per_square", [1, 2, 8, 12, 24, 0.8, 3.3, 40])
def test_a_doubling_plan_adds_up_to_the_stake(per_square):
    bets, doubles = doubling_plan(per_square, [0.1, 1, 5])
    assert len(bets) == len(doubles)
    total = 0
    for bet, presses in zip(bets, doubles):
        total = (total + round(bet * 100)) * 2**presses
    assert total == round(per_square * 100)


def test_a_plan_uses_the_double_button_when_it_saves_clicks():
    assert doubling_plan(40, [1, 5]) == ([5, 5], [0, 2])  # 4 clicks instead of 8 chips
    assert doubling_plan(8, [1, 5]) == ([5, 1, 1, 1], [0, 0, 0, 0])  # doubling would not save a click
    assert doubling_plan(5, [1, 5]) == ([5], [0])


def test_the_report_is_a_real_message(tmp_path):
    host = standin.Host(SimulatedTable(), tmp_path)
    path = host.outbox.send("Casino", "T", "p@example.com", "Won", "EUR", 1, 100, 130, 30, "0:10:00", "Velmora",
                            from_addr="support@example.com")
    message = email.message_from_bytes(path.read_bytes(), policy=email.policy.default)
    assert (message["From"], message["To"]) == ("support@example.com", "p@example.com")
    assert message["Subject"] == "Velmora session at Casino: Won"
    assert message["Date"] and message["Message-ID"]
    assert "Balance: 130" in message.get_content()


def test_records_keep_the_series_with_their_session(tmp_path):
    store = standin.Host(SimulatedTable(), tmp_path).records
    store.save_series([0, 1])
    store.save_series([100, 106])
    first = store.save_record(["05/03/2025", "C", "Velmora", 1, 100, 6, 106, "Won", "0:00:10"])
    store.save_series([0])
    store.save_series([100])
    second = store.save_record(["05/03/2025", "C", "Velmora", 1, 100, 6, 100, "Tied", "0:00:00"])
    assert store.series(first) == [[0, 1], [100, 106]] and store.series(second) == [[0], [100]]
    assert [row["result"] for row in store.sessions()] == ["Won", "Tied"]


def test_the_chart_without_matplotlib_writes_csv(tmp_path, monkeypatch, capsys):
    monkeypatch.setitem(sys.modules, "matplotlib", None)
    chart = BalanceChart(tmp_path / "chart", "Live Stats", "Velmora", "icon", 100)
    chart.update_graph("Velmora", [0, 1], [100, 106], 0)
    path = chart.run()
    assert path.suffix == ".csv" and path.read_text().splitlines() == ["spin,balance", "0,100", "1,106"]
    assert "matplotlib is not installed" in capsys.readouterr().out


def test_the_chart_draws_a_png(tmp_path):
    pytest.importorskip("matplotlib")
    chart = BalanceChart(tmp_path / "chart", "Live Stats", "Velmora", "icon", 100)
    chart.update_graph("Velmora", [0, 1, 2], [100, 94, 106], 0)
    path = chart.run()
    assert path.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_format_time():
    sys.path.insert(0, str(standin.HOST_DIR))
    import Rotavia

    assert [Rotavia.format_time(s) for s in (0, 59, 3600, 3725)] == ["0:00:00", "0:00:59", "1:00:00", "1:02:05"]
