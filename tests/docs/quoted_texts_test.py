"""The texts docs/integrations.md and docs/email.md quote as what the operator
sees are the program's own: each is found in the program's sources.

The docs' convention: inline code holding a space is a text the program
writes, as it writes it; "…" (or "...") stands for a part that varies and
<name> for a value named. Inline code without a space is a name (a column, a
setting, a status, a path); a text of another program (libcurl, MariaDB, a
platform) is quoted in double quotes, never as inline code. An SQL statement
to type is inline code too, and starts with its keyword in lower case."""
import os
import re
import sys
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DOCS = ["docs/integrations.md", "docs/email.md"]
SOURCES = ["platform", "foundation", "domain", "integration", "server", "module", "tables"]

LITERAL = re.compile(r'R"\((.*?)\)"|"((?:[^"\\\n]|\\.)*)"', re.S)
ESCAPES = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "\\": "\\", "'": "'"}


def unescape(text):
    return re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), m.group(0)), text)


def program_texts(root=ROOT):
    """Every string literal of the sources, adjacent literals joined as the
    compiler joins them."""
    texts = []
    for folder in SOURCES:
        for path, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h", ".dml")):
                    continue
                with open(os.path.join(path, name), encoding="utf-8", errors="replace") as f:
                    source = f.read()
                joined, end = None, -1
                for m in LITERAL.finditer(source):
                    text = m.group(1) if m.group(1) is not None else unescape(m.group(2))
                    if joined is not None and source[end:m.start()].strip() == "":
                        joined += text
                    else:
                        if joined is not None:
                            texts.append(joined)
                        joined = text
                    end = m.end()
                if joined is not None:
                    texts.append(joined)
    return "\n\0".join(texts)


def quoted_texts(markdown):
    """(line, text) of every inline code holding a space, outside fenced
    blocks; a code that runs over lines is read with a space for each break."""
    prose = re.sub(r"^```.*?^```", lambda m: "\n" * m.group(0).count("\n"), markdown, flags=re.S | re.M)
    out = []
    for m in re.finditer(r"`([^`]+)`", prose):
        text = re.sub(r"\s*\n\s*", " ", m.group(1))
        if " " in text.strip() and not re.match(r"(select|update|insert|delete) ", text):
            out.append((prose.count("\n", 0, m.start()) + 1, text))
    return out


def pieces(quote):
    """The parts of a quoted text the program writes as they stand: between
    the parts that vary, and between the brackets and colons its code often
    joins a value at."""
    out = []
    for part in re.split(r"…|\.\.\.|<[^<>]*>", quote):
        out += [p.strip() for p in re.split(r"[()\[\]:]", part) if len(p.strip()) >= 3]
    return out


class QuotedTexts(unittest.TestCase):
    def test_the_rules_read_a_quote(self):
        self.assertEqual(pieces("Pedido Nº … não importado: <why>"), ["Pedido Nº", "não importado"])
        self.assertEqual(pieces("credenciais (<names>) não são enviadas"), ["credenciais", "não são enviadas"])
        self.assertEqual(quoted_texts("a `COLUMN` and `voltou a\n  responder`"), [(1, "voltou a responder")])
        self.assertEqual(quoted_texts("```\n`a b`\n```\n`c d`"), [(4, "c d")])
        self.assertIn("ab cd", program_texts_of('x = "ab "\n   "cd";'))

    def test_every_quoted_text_is_the_programs(self):
        corpus = program_texts()
        missing = []
        for doc in DOCS:
            with open(os.path.join(ROOT, doc), encoding="utf-8") as f:
                markdown = f.read()
            for line, quote in quoted_texts(markdown):
                absent = [p for p in pieces(quote) if p not in corpus]
                if absent:
                    missing.append("%s:%d: `%s` (not in the sources: %s)" % (doc, line, quote, absent))
        self.assertEqual(missing, [], "\n" + "\n".join(missing))


def program_texts_of(source):
    import tempfile
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "server"))
        with open(os.path.join(root, "server", "a.cpp"), "w", encoding="utf-8") as f:
            f.write(source)
        return program_texts(root)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[1:])
