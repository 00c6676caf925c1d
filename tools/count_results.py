#!/usr/bin/env python3
"""Counts one ctest run by case: a gtest program that left its results file
(GTEST_OUTPUT) counts each of its cases, any other entry counts once.

    count_results.py JUNIT GTEST_RESULTS_DIR

Prints "<passed> <failed>" on the first line, then one line for each failed
case: "failed: <ctest entry>: <Suite.case>", or "failed: <ctest entry>" for
an entry that failed without naming a case (a crash, a time-out, a script).
"""
import os
import sys
import xml.etree.ElementTree as ElementTree


def gtest_cases(path):
    """(name, failed) of every case the program ran."""
    cases = []
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        if case.get("status", "run") != "run" or case.get("result") == "skipped":
            continue
        name = f"{case.get('classname')}.{case.get('name')}"
        failed = case.find("failure") is not None or case.find("error") is not None
        cases.append((name, failed))
    return cases


def unfinished_case(entry):
    """The case a program was in when it ended without results: the last one
    it started and did not finish, from its output."""
    output = entry.findtext("system-out") or ""
    started = None
    for line in output.splitlines():
        if line.startswith("[ RUN      ] "):
            started = line[13:].strip()
        elif started and line.startswith(("[       OK ] ", "[  FAILED  ] ", "[  SKIPPED ] ")):
            started = None
    return started


def main():
    junit, results_dir = sys.argv[1], sys.argv[2]
    passed = 0
    failures = []
    for entry in ElementTree.parse(junit).getroot().iter("testcase"):
        name = entry.get("name")
        status = entry.get("status")
        if status in ("notrun", "disabled"):
            continue
        entry_failed = status != "run"
        results = os.path.join(results_dir, name + ".xml")
        cases = []
        if os.path.exists(results):
            try:
                cases = gtest_cases(results)
            except ElementTree.ParseError:
                cases = []
        named = [case for case, failed in cases if failed]
        passed += sum(1 for _, failed in cases if not failed)
        failures += [f"{name}: {case}" for case in named]
        if not cases:
            if entry_failed:
                unfinished = unfinished_case(entry)
                failures.append(f"{name}: {unfinished} (did not finish)" if unfinished else name)
            else:
                passed += 1
        elif entry_failed and not named:
            # The program ended badly after its last case (or crashed in one).
            failures.append(name)
    print(passed, len(failures))
    for failure in failures:
        print("failed:", failure)


if __name__ == "__main__":
    main()
