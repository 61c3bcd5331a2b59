"""The installer's editing functions as a plain interpreted program, written
from their rules: the oracle of the differential tests."""


def add_code_after_line(file_path, code_to_add, target_line):
    try:
        with open(file_path, "r") as file:
            lines = file.readlines()
        new_lines = []
        found = False
        for line in lines:
            new_lines.append(line)
            if target_line in line and not found:
                if line.endswith("\n"):
                    new_lines[-1] = line.rstrip("\n")
                new_lines.append(code_to_add)
                found = True
        if not found:
            print(f"Target line '{target_line}' not found in file. Code not added.")
            return
        with open(file_path, "w") as file:
            file.writelines(new_lines)
    except Exception as e:
        print(f"An error occurred: {e}")


def add_code_after_two_lines(file_path, code_to_add, target_line):
    try:
        with open(file_path, "r") as file:
            lines = file.readlines()
        new_lines = []
        found = False
        for i, line in enumerate(lines):
            new_lines.append(line)
            if target_line in line and not found:
                if i + 1 < len(lines):
                    new_lines.append(lines[i + 1])
                new_lines.append(code_to_add)
                found = True
        if not found:
            print(f"Target line '{target_line}' not found in file. Code not added.")
            return
        with open(file_path, "w") as file:
            file.writelines(new_lines)
    except Exception as e:
        print(f"An error occurred: {e}")


def add_code_after_three_lines(file_path, code_to_add, target_line):
    try:
        with open(file_path, "r") as file:
            lines = file.readlines()
        new_lines = []
        found = False
        for i, line in enumerate(lines):
            new_lines.append(line)
            if target_line in line and not found:
                if i + 3 < len(lines):
                    new_lines.append(lines[i + 1])
                    new_lines.append(lines[i + 2])
                    new_lines.append(lines[i + 3])
                new_lines.append(code_to_add)
                found = True
        if not found:
            print(f"Target line '{target_line}' not found in file. Code not added.")
            return
        with open(file_path, "w") as file:
            file.writelines(new_lines)
    except Exception as e:
        print(f"An error occurred: {e}")


def _delete_blocks(file_path, start_markers, opening, closing):
    with open(file_path, "r") as file:
        lines = file.readlines()
    new_lines = []
    in_block = False
    balance = 0
    for line in lines:
        if any(marker in line for marker in start_markers):
            in_block = True
            balance = 0
        if in_block:
            balance += line.count(opening) - line.count(closing)
            if balance <= 0:
                in_block = False
        else:
            new_lines.append(line)
    with open(file_path, "w") as file:
        file.writelines(new_lines)


def delete_blocks_from_html_file(file_path, start_markers):
    _delete_blocks(file_path, start_markers, "<div", "</div>")


def delete_blocks_from_js_file(file_path, start_markers):
    _delete_blocks(file_path, start_markers, "{", "}")
