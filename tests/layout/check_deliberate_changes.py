#!/usr/bin/env python3
"""Checks docs/deliberate-changes.md against the tests: every change listed there ends with a line
"Kept by: " naming at least one test, and every test it names exists (`Suite.Name` as a TEST,
TEST_F or TEST_P of a C++ test file, `e2e.name` as a case of tests/e2e/cases.py). Prints every
fault and exits 1 when there is one.

    check_deliberate_changes.py [REPOSITORY]
"""
import pathlib
import re
import subprocess
import sys

PAGE = pathlib.Path("docs/deliberate-changes.md")
GTEST = re.compile(r"\bTEST(?:_F|_P)?\(\s*(\w+)\s*,\s*(\w+)\s*\)")
NAME = re.compile(r"`([^`]+)`")


def entries(page_text):
    """(heading, text) for each change: the ### sections of the page."""
    sections = re.split(r"^### ", page_text, flags=re.M)[1:]
    return [(section.splitlines()[0].strip(), section) for section in sections]


def cpp_tests(tests):
    found = set()
    for path in tests.rglob("*.cpp"):
        for suite, name in GTEST.findall(path.read_text(encoding="utf-8", errors="replace")):
            found.add(f"{suite}.{name}")
    return found


def e2e_cases(tests):
    listed = subprocess.run([sys.executable, str(tests / "e2e" / "cases.py"), "--list"], check=True,
                            capture_output=True, text=True).stdout
    return {"e2e." + line.split()[0] for line in listed.splitlines() if line.strip()}


def main(root):
    page = root / PAGE
    changes = entries(page.read_text(encoding="utf-8"))
    faults = [] if changes else [f"{PAGE} lists no change"]
    known = cpp_tests(root / "tests") | e2e_cases(root / "tests")
    for heading, text in changes:
        kept = [line for line in text.splitlines() if line.startswith("Kept by: ")]
        names = NAME.findall(kept[-1]) if kept else []
        if not names:
            faults.append(f"{PAGE}, '{heading}': no 'Kept by: ' line naming its tests")
        for name in names:
            if name not in known:
                faults.append(f"{PAGE}, '{heading}': no test {name}")
    for fault in faults:
        print(fault)
    if not faults:
        print(f"{PAGE}: {len(changes)} changes, each kept by tests that exist")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")))
