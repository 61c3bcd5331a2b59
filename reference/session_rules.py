"""One session of the six-group rule and of the live rule in plain Python,
kept apart from the C++ steps so that the tests have a second, independent
writing to compare with. Each returns its outcome, final balance and number
of spins; `draw()` gives each spin's number. With `max_spins`, the player
also leaves after that many spins, the outcome LEFT_AT_TIME when the session
would go on."""

LEFT_AT_TIME = "left at time"

GROUPS = [
    [5, 15, 16, 19, 24, 32],
    [1, 2, 4, 20, 21, 33],
    [9, 14, 17, 25, 31, 34],
    [6, 13, 18, 22, 27, 29],
    [7, 11, 12, 28, 30, 36],
    [3, 8, 10, 23, 26, 35],
]
PROG = [
    1,
    1,
    1,
    1,
    1,
    2,
    2,
    2,
    3,
    3,
    4,
    5,
    6,
    7,
    8,
    10,
    12,
    14,
    17,
    21,
    25,
    30,
    36,
    43,
    52,
    63,
    75,
    91,
    109,
    131,
    158,
    190,
    228,
    274,
    330,
    396,
    477,
    573,
    689,
    829,
    996,
    1198,
    1440,
    1732,
]
# Any three squares of different blocks: the live rule wins on 12 of 37 numbers.
LIVE_WINNING = {13, 14, 16, 17, 1, 2, 4, 5, 32, 33, 35, 36}


def group_rule_session(base_unit, initial_balance, goal, max_loss, draw, max_spins=None):
    groups = [list(group) for group in GROUPS]
    prog = list(PROG)
    initial_balance = round(initial_balance, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    balance = initial_balance
    group_index = 0
    counter = 0
    spins = 0
    bet_amount = round(6 * base_unit, 2)
    while balance >= (initial_balance - max_loss) + round(bet_amount, 2) and balance < initial_balance + goal:
        if spins == max_spins:
            return LEFT_AT_TIME, balance, spins
        balance -= round(bet_amount, 2)
        balance = round(balance, 2)
        result = draw()
        spins += 1
        if result in groups[group_index]:
            balance += 36 * round(bet_amount / 6, 2)
            balance = round(balance, 2)
            bet_amount = round(6 * base_unit, 2)
            group_index = (group_index + 1) % 6
            counter = 0
        else:
            counter += 1
            if counter >= len(prog):
                break
            bet_amount = round((prog[counter] * 6) * base_unit, 2)
    return ("yes" if balance >= initial_balance + goal else "no"), balance, spins


def fibo(n):
    a, b = 1, 1
    for _ in range(3, n + 1):
        a, b = b, a + b
    return b


def live_session(base_unit, initial_balance, goal, max_loss, reset, table_limit, draw, max_spins=None):
    """The live rule at a table that waits: every pass a betting round."""
    initial_balance = round(initial_balance, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    balance = initial_balance
    counter, reset_counter, spins = 1, 0, 0
    bet_amount = round(3 * base_unit, 2)
    while (
        balance >= initial_balance - max_loss + bet_amount
        and balance < initial_balance + goal
        and round(bet_amount / 3, 2) <= table_limit
    ):
        if spins == max_spins:
            return LEFT_AT_TIME, balance, spins
        balance -= round(bet_amount, 2)
        balance = round(balance, 2)
        spins += 1
        if draw() in LIVE_WINNING:
            balance += round(9 * fibo(counter) * base_unit, 2)
            balance = round(balance, 2)
            reset_counter, counter = 0, 1
        else:
            counter += 1
            reset_counter += 1
            if reset_counter == reset:
                reset_counter, counter = 0, 1
        bet_amount = round(3 * fibo(counter) * base_unit, 2)
    if balance >= initial_balance + goal:
        outcome = "Won"
    elif balance < initial_balance - max_loss + round(bet_amount, 2) and balance != initial_balance:
        outcome = "Lost"
    elif round(bet_amount / 3, 2) > table_limit:
        outcome = "Table Limit"
    else:
        outcome = "Tied"
    return outcome, balance, spins
