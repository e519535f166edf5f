#!/usr/bin/env python3
"""docs/log-lines.md lists every line the client can write to client.log. This compares the list with the code:
every text the code hands the log (a literal in a WriteLog or WriteRepeatableLog call, a constant named k...Log or
k...Step, a literal given to a ...Log( helper or to the start's ignored-scale lines) appears in a listed line, and
every listed line holds at least one of them, so a line can neither go unlisted nor stay listed after it is gone."""

import re
import sys
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SOURCES = [path for folder in ("app", "base", "browser", "config", "log", "window")
           for path in sorted((ROOT / folder).glob("*")) if path.suffix in (".cpp", ".h")]
LISTING = ROOT / "docs" / "log-lines.md"

LITERAL = re.compile(r'L"((?:[^"\\]|\\.)*)"')
# A statement (up to its semicolon) whose literals are log text.
LOG_CALL = re.compile(r"\b(?:WriteLog|WriteRepeatableLog|WriteRepeatableLogWithDetail|\w+Log|gIgnoredScaleLines\.push_back)\s*\(")
LOG_CONSTANT = re.compile(r"\bk\w*(?:Log|Step)\s*\[\]\s*=")
# Literals that are not text of their own: joins and the repeat summary's frame, listed in the header.
NOT_TEXT = {"", " failed: ", ": ", " (", ")", " (repeated ", " more times)"}


def statements(text):
    """Each statement of the source, as one line: split at semicolons outside string and character literals, line
    comments left out."""
    parts, current, quote, i = [], [], None, 0
    while i < len(text):
        c = text[i]
        if quote:
            current.append(c)
            if c == "\\":
                current.append(text[i + 1])
                i += 1
            elif c == quote:
                quote = None
        elif text.startswith("//", i):
            i = text.find("\n", i)
            if i < 0:
                break
            continue
        elif c in "\"'":
            quote = c
            current.append(c)
        elif c == ";":
            parts.append(" ".join("".join(current).split()))
            current = []
        else:
            current.append(c)
        i += 1
    parts.append(" ".join("".join(current).split()))
    return parts


def code_texts():
    texts = {}
    for path in SOURCES:
        for statement in statements(path.read_text(encoding="utf-8")):
            if not (LOG_CALL.search(statement) or LOG_CONSTANT.search(statement)):
                continue
            for literal in LITERAL.findall(statement):
                if literal not in NOT_TEXT and literal.isascii():
                    texts.setdefault(literal, path.relative_to(ROOT).as_posix())
    return texts


def listed_lines():
    lines = []
    for row in LISTING.read_text(encoding="utf-8").splitlines():
        match = re.match(r"\| `([^`]+)` \|", row)
        if match:
            lines.append(match.group(1))
    return lines


def fixed_parts(line):
    """A listed line's own text around its `<...>` parts."""
    return [part for part in re.split(r"<[^>]+>", line) if part]


class LogLinesListed(unittest.TestCase):
    def test_every_text_the_code_logs_is_in_a_listed_line(self):
        listed = [part for line in listed_lines() for part in fixed_parts(line)]
        unlisted = {text: where for text, where in code_texts().items()
                    if not any(text in part for part in listed)}
        self.assertEqual(unlisted, {}, f"log texts missing from {LISTING.relative_to(ROOT)}")

    def test_every_listed_line_is_written_by_the_code(self):
        texts = [text for text in code_texts() if len(text.strip()) >= 4]
        stale = [line for line in listed_lines() if not any(text in line for text in texts)]
        self.assertEqual(stale, [], "listed lines the code no longer writes")

    def test_the_check_sees_the_known_lines(self):
        # The extraction itself: a few lines of each kind of source it reads.
        texts = code_texts()
        for text in ("Application starting", "WebView2 process failed", "Navigation failed, status=",
                     "CreateCoreWebView2EnvironmentWithOptions", "Ignored window scale ", "Rendering: software",
                     "No display could be opened: neither DISPLAY nor WAYLAND_DISPLAY names one that answers"):
            self.assertIn(text, texts)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
