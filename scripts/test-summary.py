#!/usr/bin/env python3
"""Counts the test cases run, failed and skipped over all test programs.

Reads the GoogleTest XML files the programs wrote (GTEST_OUTPUT=xml:DIR/).
With --tree, also checks that every program ctest would run in that build
tree left its file, so a program that crashed before writing it, or never
started, is not lost from the count.

  test-summary.py [--strict] [--allow-skip REGEX]...
                  (--tree BUILD [--ctest-args "ARGS"] RESULTS | RESULTS)...

--strict fails (exit 1) on any skip whose message matches no --allow-skip.
"""
import json
import os
import re
import shlex
import subprocess
import sys
import xml.etree.ElementTree as ET


def parse_args(argv):
    strict = False
    allowed = []
    groups = []  # (tree or None, ctest args, results dir)
    tree, ctest_args = None, []
    i = 0
    while i < len(argv):
        a = argv[i]
        if a == "--strict":
            strict = True
        elif a == "--allow-skip":
            i += 1
            allowed.append(re.compile(argv[i]))
        elif a == "--tree":
            i += 1
            tree = argv[i]
        elif a == "--ctest-args":
            i += 1
            ctest_args = shlex.split(argv[i])
        elif a.startswith("-"):
            sys.exit(f"test-summary: unknown option {a}")
        else:
            groups.append((tree, ctest_args, a))
            tree, ctest_args = None, []
        i += 1
    if not groups:
        sys.exit(__doc__)
    return strict, allowed, groups


def expected_results(tree, ctest_args):
    """Names of the result files the tests ctest would run there write: the
    test programs' runs carry TARSUS_TEST_NAME (cmake/TarsusTargets.cmake);
    other tests (screen grabs under xvfb-run) report by their exit status."""
    out = subprocess.run(["ctest", "--show-only=json-v1", *ctest_args], cwd=tree,
                         check=True, capture_output=True, text=True).stdout
    names = []
    for test in json.loads(out).get("tests", []):
        for prop in test.get("properties", []):
            if prop.get("name") == "ENVIRONMENT":
                for entry in prop.get("value", []):
                    if entry.startswith("TARSUS_TEST_NAME="):
                        names.append(entry.split("=", 1)[1])
    return names


def read_results(path):
    """(cases, failed names, skipped (name, message)) of one XML file."""
    cases, failed, skipped = 0, [], []
    root = ET.parse(path).getroot()
    for case in root.iter("testcase"):
        name = f"{case.get('classname')}.{case.get('name')}"
        if case.get("status") == "notrun":
            continue
        cases += 1
        failure = case.find("failure")
        if failure is None:
            failure = case.find("error")
        if failure is not None:
            text = re.sub(r"^\S+:\d+\s*", "", (failure.get("message") or "").strip())
            lines = [line for line in text.splitlines() if line.strip()]
            failed.append(f"{name}: {lines[0] if lines else ''}")
        elif case.get("result") == "skipped" or case.find("skipped") is not None:
            node = case.find("skipped")
            message = node.get("message", "") if node is not None else ""
            # GoogleTest puts "file:line" and a blank line before the reason.
            reason = re.sub(r"^\S+:\d+\s*", "", message.strip()).strip()
            skipped.append((name, reason))
    return cases, failed, skipped


def main(argv):
    strict, allowed, groups = parse_args(argv)
    cases, failed, skipped, problems = 0, [], [], []
    for tree, ctest_args, results in groups:
        files = {f[:-4] for f in os.listdir(results) if f.endswith(".xml")} if os.path.isdir(results) else set()
        if tree:
            for name in expected_results(tree, ctest_args):
                if name not in files:
                    problems.append(f"{name} ({tree}) wrote no results: it crashed or did not run")
        for name in sorted(files):
            path = os.path.join(results, name + ".xml")
            try:
                c, f, s = read_results(path)
            except ET.ParseError as error:
                problems.append(f"{path}: unreadable ({error})")
                continue
            cases += c
            failed += [f"{name}: {n}" for n in f]
            skipped += [(f"{name}: {n}", m) for n, m in s]

    unexplained = [(n, m) for n, m in skipped if not any(r.search(m) for r in allowed)]
    print()
    print(f"test cases: {cases} run, {len(failed)} failed, {len(skipped)} skipped"
          f" ({len(skipped) - len(unexplained)} of them allowed)")
    for name in failed:
        print(f"  failed: {name}")
    for name, message in skipped:
        print(f"  skipped: {name}: {message.splitlines()[0] if message else ''}")
    for problem in problems:
        print(f"  missing: {problem}")
    bad = failed or problems or (strict and unexplained)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
