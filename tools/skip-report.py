#!/usr/bin/env python3
"""Lists the tests of a ctest run that skipped, each with its reason.

    tools/skip-report.py JUNIT_FILE     (ctest --output-junit JUNIT_FILE)

ctest's summary names a skipped test but not why; the reason is in the
test's own output: a GoogleTest case's message after its "Skipped" line, a
script's line that starts with "skip".
"""
import re
import sys
import xml.etree.ElementTree as ET


def reason(output):
    lines = [line.strip() for line in output.splitlines()]
    for i, line in enumerate(lines):
        if re.search(r":\d+: Skipped$", line):
            message = []
            for follow in lines[i + 1:]:
                if follow.startswith("[  SKIPPED ]"):
                    break
                if follow:
                    message.append(follow)
            return " ".join(message) or "no reason given"
    found = [line for line in lines if line.lower().startswith("skip")]
    return "; ".join(found) or "no reason given"


def main():
    try:
        root = ET.parse(sys.argv[1]).getroot()
    except (OSError, ET.ParseError):
        return 0
    found = []
    for case in root.iter("testcase"):
        if case.find("skipped") is None or case.get("status") == "disabled":
            continue
        found.append((case.get("name"), reason(case.findtext("system-out") or "")))
    if found:
        print(f"{len(found)} skipped:")
        for name, why in found:
            print(f"  {name}: {why}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
