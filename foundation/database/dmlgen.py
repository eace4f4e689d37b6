#!/usr/bin/env python3
"""Table-write class generator: turns each description <name>.dml of a folder into
dml_<name>.h, a value holder <Class>Values and a command class <Class> on the
builder of foundation/database/dml_table.h.

A description (one per class):

    # comment lines: the class's comment in the header
    class TOrvDMLClientes
    table CLIENTES
    key CODIGO                      (key columns in key order; "key none"; "key USR_ID
                                     generated": the database gives the key when the
                                     holder's is negative, and the insert returns it)
    operations insert select        (optional: the operations offered; default all four)
    expect columns 130              (optional: the count is checked)

    columns                         (statement order)
      CODIGO     Integer            (Integer SmallInt Int64 Double Extended DateTime
      NOME       String(100)         Timestamp Boolean String(N) Text Blob; DateTime
                                     is written to the second, Timestamp to the
                                     database's 1/10000 s)
      USUARIO    String(60) cut     (cut: the first N characters, blanks kept; String(N)
                                     alone: the first N characters, then trimmed; Text:
                                     trimmed, never cut)
      TOKEN      String(500) secret (a credential: its accessors take and give a
                                     SecretText, which no log line or answer shows)
      FOTO       Blob               (a stream, bound as the parameter :FOTO)
      GD01..30   Extended           (a numbered family: GD01 to GD30, each a column of
                                     its own in the statements, and besides their own
                                     accessors GD(n) and SetGD(n, value) by number;
                                     another number throws std::out_of_range)

Files are written only when their text changes.
"""
import argparse
import os
import re
import sys

IDENT = re.compile(r"^[A-Z][A-Z0-9_$]*$")
FAMILY = re.compile(r"^([A-Z][A-Z0-9_$]*?)(\d+)\.\.(\d+)$")
CLASS = re.compile(r"^TOrvDML[A-Za-z0-9]+$")
KINDS = ("Integer", "SmallInt", "Int64", "Double", "Extended", "DateTime", "Timestamp", "Boolean", "String", "Text",
         "Blob")
OPERATIONS = ("insert", "update", "delete", "select")
MAX_IDENTIFIER = 31


class DefinitionError(Exception):
    pass


def parse(path):
    d = {"comment": [], "key": None, "generated": False, "operations": list(OPERATIONS), "columns": [],
         "families": [], "expect": None, "class": None, "table": None}
    in_columns = False
    with open(path, encoding="utf-8") as f:
        for n, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            where = "%s:%d" % (path, n)
            if line.startswith("#"):
                if d["class"] is None:
                    d["comment"].append(line[1:].strip())
                continue
            line = re.sub(r"\s+#.*$", "", line).strip()
            if not line:
                continue
            words = line.split()
            if words[0] == "columns" and len(words) == 1:
                in_columns = True
                continue
            if in_columns and raw[:1].isspace():
                family = FAMILY.match(words[0])
                if family:
                    add_family(d, family, words, where)
                else:
                    d["columns"].append(parse_column(words, where))
                continue
            in_columns = False
            if words[0] == "class" and len(words) == 2 and CLASS.match(words[1]):
                d["class"] = words[1]
            elif words[0] == "table" and len(words) == 2 and IDENT.match(words[1]):
                d["table"] = words[1]
            elif words[0] == "key" and len(words) >= 2:
                if words[1:] == ["none"]:
                    d["key"] = []
                elif words[-1] == "generated" and len(words) == 3:
                    d["key"], d["generated"] = [words[1]], True
                else:
                    d["key"] = words[1:]
            elif words[0] == "operations" and len(words) >= 2 and all(w in OPERATIONS for w in words[1:]):
                d["operations"] = words[1:]
            elif words[0] == "expect" and len(words) == 3 and words[1] == "columns" and words[2].isdigit():
                d["expect"] = int(words[2])
            else:
                raise DefinitionError("%s: cannot read %r" % (where, line))
    check(d, path)
    return d


def parse_column(words, where):
    if len(words) not in (2, 3):
        raise DefinitionError("%s: a column is a name, a kind and maybe \"cut\" or \"secret\"" % where)
    name, kind = words[0], words[1]
    if not IDENT.match(name) or len(name) > MAX_IDENTIFIER:
        raise DefinitionError("%s: bad column name %r" % (where, name))
    width, rule, secret = 0, "CutTrim", False
    m = re.match(r"^String\((\d+)\)$", kind)
    if m:
        kind, width = "String", int(m.group(1))
        if width <= 0:
            raise DefinitionError("%s: a String needs a width" % where)
    elif kind == "Text":
        kind, rule = "String", "Trim"
    elif kind not in KINDS or kind == "String":
        raise DefinitionError("%s: unknown kind %r" % (where, kind))
    if len(words) == 3 and words[2] == "secret":
        if kind != "String":
            raise DefinitionError("%s: only a String(N) or a Text may be \"secret\"" % where)
        secret = True
    elif len(words) == 3:
        if words[2] != "cut" or rule != "CutTrim" or kind != "String":
            raise DefinitionError("%s: only a String(N) may be \"cut\"" % where)
        rule = "Cut"
    return {"name": name, "kind": kind, "width": width, "rule": rule, "secret": secret}


def add_family(d, m, words, where):
    prefix, first, last = m.group(1), m.group(2), m.group(3)
    lo, hi = int(first), int(last)
    if lo < 0 or hi <= lo:
        raise DefinitionError("%s: a family runs from a number to a greater one" % where)
    if len(words) != 2 or words[1] not in CPP_TYPES:
        raise DefinitionError("%s: a family is of one number, date or Boolean kind" % where)
    if any(f["prefix"] == prefix for f in d["families"]):
        raise DefinitionError("%s: family %s appears twice" % (where, prefix))
    d["families"].append({"prefix": prefix, "from": lo, "to": hi, "start": len(d["columns"]), "kind": words[1],
                          "first": prefix + first, "last": prefix + str(hi).zfill(len(first))})
    for n in range(lo, hi + 1):
        d["columns"].append(parse_column([prefix + str(n).zfill(len(first)), words[1]], where))


def family_accessors(f):
    p, k, lo, hi, start = f["prefix"], f["kind"], f["from"], f["to"], f["start"]
    at = "%d + FamilyOffset(n, %d, %d)" % (start, lo, hi)
    out = ["  // %s to %s by number (%d to %d)." % (f["first"], f["last"], lo, hi)]
    t = CPP_TYPES[k]
    if k == "Boolean":
        return out + ["  bool %s(int n) const { return Int(%s) != 0; }" % (p, at),
                      "  void Set%s(int n, bool value) { SetInt(%s, value ? 1 : 0); }" % (p, at)]
    if k in ("Double", "Extended", "DateTime", "Timestamp"):
        return out + ["  %s %s(int n) const { return Float(%s); }" % (t, p, at),
                      "  void Set%s(int n, %s value) { SetFloat(%s, value); }" % (p, t, at)]
    return out + ["  %s %s(int n) const { return static_cast<%s>(Int(%s)); }" % (t, p, t, at),
                  "  void Set%s(int n, %s value) { SetInt(%s, value); }" % (p, t, at)]


def check(d, path):
    for field in ("class", "table", "key"):
        if d[field] is None:
            raise DefinitionError("%s: no %s" % (path, field))
    names = [c["name"] for c in d["columns"]]
    if not names:
        raise DefinitionError("%s: no columns" % path)
    if len(set(names)) != len(names):
        raise DefinitionError("%s: a column appears twice" % path)
    for k in d["key"]:
        if k not in names:
            raise DefinitionError("%s: key %s is not a column" % (path, k))
    if d["generated"] and next(c for c in d["columns"] if c["name"] == d["key"][0])["kind"] not in ("Integer", "Int64"):
        raise DefinitionError("%s: a generated key is a number" % path)
    if not d["key"] and any(o in d["operations"] for o in ("update", "delete")):
        raise DefinitionError("%s: update and delete need a key" % path)
    if d["expect"] is not None and d["expect"] != len(names):
        raise DefinitionError("%s: %d columns, %d expected" % (path, len(names), d["expect"]))


CPP_TYPES = {"Integer": "std::int32_t", "SmallInt": "std::int16_t", "Int64": "std::int64_t", "Double": "double",
             "Extended": "double", "DateTime": "TDateTime", "Timestamp": "TDateTime", "Boolean": "bool"}


def accessors(i, c):
    n, k = c["name"], c["kind"]
    if k == "String" and c["secret"]:
        return ["  SecretText %s() const { return SecretText(Text(%d)); }" % (n, i),
                "  void Set%s(const SecretText& value) { SetText(%d, value.Reveal()); }" % (n, i)]
    if k == "String":
        return ["  const std::string& %s() const { return Text(%d); }" % (n, i),
                "  void Set%s(std::string_view value) { SetText(%d, value); }" % (n, i)]
    if k == "Blob":
        return ["  std::iostream& %s() const { return Stream(%d); }" % (n, i),
                "  void Set%s(std::unique_ptr<std::iostream> value) { SetStream(%d, std::move(value)); }" % (n, i)]
    t = CPP_TYPES[k]
    if k == "Boolean":
        return ["  bool %s() const { return Int(%d) != 0; }" % (n, i),
                "  void Set%s(bool value) { SetInt(%d, value ? 1 : 0); }" % (n, i)]
    if k in ("Double", "Extended", "DateTime", "Timestamp"):
        return ["  %s %s() const { return Float(%d); }" % (t, n, i),
                "  void Set%s(%s value) { SetFloat(%d, value); }" % (n, t, i)]
    if k == "Int64":
        return ["  std::int64_t %s() const { return Int(%d); }" % (n, i),
                "  void Set%s(std::int64_t value) { SetInt(%d, value); }" % (n, i)]
    return ["  %s %s() const { return static_cast<%s>(Int(%d)); }" % (t, n, t, i),
            "  void Set%s(%s value) { SetInt(%d, value); }" % (n, t, i)]


def render(d, source):
    cls, vals = d["class"], d["class"] + "Values"
    cols, tab = "k%sColumns" % cls, "k%sTable" % cls
    out = ["#pragma once", "// Generated by dmlgen.py from %s; do not edit." % source,
           "#include <cstdint>", "#include <iostream>", "#include <memory>", "#include <string>",
           "#include <string_view>", "", '#include "dml_table.h"', '#include "secret_text.h"', "", "namespace orv {", ""]
    out += ["// " + c if c else "//" for c in d["comment"]]
    out.append("inline constexpr TOrvDMLColumn %s[] = {" % cols)
    for c in d["columns"]:
        out.append('    {"%s", TOrvDMLKind::%s, %d, TOrvDMLTextRule::%s, %s},' % (
            c["name"], c["kind"], c["width"], c["rule"], "true" if c["name"] in d["key"] else "false"))
    out.append("};")
    out.append('inline constexpr TOrvDMLTableDef %s{"%s", %s, %s};' % (
        tab, d["table"], cols, "true" if d["generated"] else "false"))
    out += ["", "class %s : public TOrvDMLRecord {" % vals, " public:",
            "  %s() : TOrvDMLRecord(%s) {}" % (vals, tab), ""]
    for i, c in enumerate(d["columns"]):
        out += accessors(i, c)
    for f in d["families"]:
        out += family_accessors(f)
    out += ["};", "", "class %s : public TOrvDMLTable {" % cls, " public:",
            "  // The connection is not used: every statement makes its own.",
            "  explicit %s(TOrvConnection* connection = nullptr) : TOrvDMLTable(%s, connection) {}" % (cls, tab), ""]
    ops = d["operations"]
    if "insert" in ops:
        if d["generated"]:
            key = d["key"][0]
            out += ["  // A negative %s leaves the key to the database; the key written comes" % key,
                    "  // back into the holder (-1 when the insert failed).",
                    "  bool Insert(%s& values, bool isUpdateOrInsert) {" % vals,
                    "    const bool result = InsertRecord(values, isUpdateOrInsert);",
                    "    values.Set%s(Sequence());" % key, "    return result;", "  }"]
        else:
            out.append("  bool Insert(const %s& values, bool isUpdateOrInsert) {"
                       " return InsertRecord(values, isUpdateOrInsert); }" % vals)
    if "update" in ops:
        out.append("  bool Update(const %s& values) { return UpdateRecord(values); }" % vals)
    if "delete" in ops:
        out.append("  bool Delete(const %s& values) { return DeleteRecord(values); }" % vals)
    if "select" in ops:
        what = "the row of the holder's key" if d["key"] else "the first row of the table"
        out += ["  // Copies %s into the holder's other columns." % what,
                "  bool Select(%s& values) { return SelectRecord(values); }" % vals]
    out += ["};", "", "}  // namespace orv", ""]
    return "\n".join(out)


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--stamp")
    ap.add_argument("definitions", nargs="*")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    classes = {}
    try:
        for path in sorted(args.definitions):
            d = parse(path)
            if d["class"] in classes:
                raise DefinitionError("%s: %s is also defined in %s" % (path, d["class"], classes[d["class"]]))
            classes[d["class"]] = path
            stem = os.path.splitext(os.path.basename(path))[0]
            write_if_changed(os.path.join(args.out, "dml_%s.h" % stem), render(d, os.path.basename(path)))
    except DefinitionError as e:
        print("dmlgen: %s" % e, file=sys.stderr)
        return 1
    if args.stamp:
        with open(args.stamp, "w") as f:
            f.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
