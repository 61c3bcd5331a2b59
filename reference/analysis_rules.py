"""The analysis chain as a plain interpreted program, line by line from its
rules: the oracle that the native module is tested and measured against."""

import random

Rotavia = None  # the host module; set by whoever runs the search


def Velmora_Simulator(base_unit, initial_balance, goal, max_loss):
    groups = [
        [5, 15, 16, 19, 24, 32],
        [1, 2, 4, 20, 21, 33],
        [9, 14, 17, 25, 31, 34],
        [6, 13, 18, 22, 27, 29],
        [7, 11, 12, 28, 30, 36],
        [3, 8, 10, 23, 26, 35],
    ]
    prog = [1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 4, 5, 6, 7, 8, 10, 12, 14, 17, 21, 25, 30, 36, 43, 52, 63, 75, 91,
            109, 131, 158, 190, 228, 274, 330, 396, 477, 573, 689, 829, 996, 1198, 1440, 1732]
    initial_balance = round(initial_balance, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    balance = initial_balance
    group_index = 0
    counter = 0
    bet_amount = round(6 * base_unit, 2)
    while balance >= (initial_balance - max_loss) + round(bet_amount, 2) and balance < initial_balance + goal:
        balance -= round(bet_amount, 2)
        balance = round(balance, 2)
        result = random.randint(0, 36)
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
    return "yes" if balance >= initial_balance + goal else "no"


def Velmora_Percentage(base_unit, initial_balance, goal, max_loss, username, already_checked):
    if not already_checked:
        print("Please wait while calculating the probability ...")
    result = 0
    repetition = 1000
    for i in range(repetition):
        result += Velmora_Simulator(base_unit, initial_balance, goal, max_loss) == "yes"
    return round(result * 100 / repetition, 2)


def Velmora_Optimal_Base_Unit(casino, table, currency, initial_balance, goal, max_loss, username):
    print("Please wait while calculating the optimal base unit ...")
    already_checked = True
    percentages = []
    base_units = Rotavia.get_base_units(casino, table, currency)
    for base_unit in base_units:
        if base_unit <= goal and base_unit <= initial_balance and base_unit <= max_loss:
            percentages.append(
                Velmora_Percentage(base_unit, initial_balance, goal, max_loss, username, already_checked))
        else:
            percentages.append(0.0)
    max_percentage = max(percentages)
    index = percentages.index(max_percentage)
    return base_units[index], max_percentage
