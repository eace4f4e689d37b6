#!/usr/bin/env python3
"""Table generator: turns the table definitions in tables/<subsystem>/*.table into
the table classes, their registration and the test database's DDL.

A definition file (one per table, named after the table in lower case):

    # comment
    table CONFIGGERAL
    form 213
    key CDCONFIGGERAL CDEMPRESA          (key columns in key order; "key none")
    key CODIGO generated                 (an Integer key alone whose numbers the table's
                                          generator gives: a remote Insert takes it from there)
    remote off                           (never offered to remote clients, whatever its
                                          switch: for a class that holds a secret in clear,
                                          or one the server container has no switch for)
    register last 2                      (registered after every other class, second of
                                          those; the others go by table name)
    index PROD_TAB_PRODUTO PRODUTO       (an index the test database makes on the column,
                                          as the ERP's database has one)

    columns                              (statement order)
      CDCONFIGGERAL  Integer
      DSCONFIGGERAL  String(100)
      VLBLOB         Blob bytes          (Blob bytes | Blob text: how Select reads it)
      CDEMPRESA      Integer   = 1       (default: a number, "text", none = no stream,
                                          "dd/mm/yyyy" or dd/mm/yyyy for a DateTime)
      PESO_X         Single    as PesoX  (property name where it breaks the rule)
      member TipoEntrega Integer         (a member that is no column: Set/Get only)
      PRIORIDADE     SmallInt  notext insert 0 last
                                         (notext: no Set/Get<Prop>Str; insert N: Insert
                                          binds N whatever the column holds; last: its
                                          accessors come after every other column's)
      TGR01..30      Extended interleaved  (a family of numbered columns: TGR01 to TGR30, in
                                          slot order, or interleaved: 01, 16, 02, 17 ... 15, 30)

    constraints                          (tests in the order they run)
      PK_CONFIGGERAL  primary
      FK_AGENDA_X     foreign "Agenda"   (kinds: primary foreign unique check; label)

    expect remote 39                     (counts checked: columns, own, remote, keys,
                                          tests, and per kind: Integer String ...)

Outputs (under --out): <subsystem>/<table>.h per class, <subsystem>/<subsystem>_tables.{h,cpp}
(definitions, constructors, registration), register_tables.{h,cpp} (every class in the
start-up order: by table name, character codes compared, then the "register last" ones),
test_schema.{h,cpp}, schema.sql and persistent_tables.h (the server container's
switches). Files are written only when their text changes.
"""
import argparse
import datetime
import os
import re
import sys

KINDS = ("Integer", "SmallInt", "Extended", "Single", "DateTime", "String", "Text", "Blob")
NUMBER_KINDS = ("Integer", "SmallInt", "Extended", "Single", "DateTime")
CONSTRAINT_KINDS = {"primary": "PrimaryKey", "foreign": "ForeignKey", "unique": "UniqueKey", "check": "Check"}
IDENT = re.compile(r"^[A-Z][A-Z0-9_$]*$")
SLOTS = re.compile(r"^([A-Z][A-Z0-9_$]*?)(\d+)\.\.(\d+)$")
PROP = re.compile(r"^[A-Z][A-Za-z0-9]*$")

# Blob columns that Select reads as the bytes stored; every other Blob column is
# read as text.
BYTE_BLOBS = {
    "CEP.LOGO_PREFEITURA", "CLASS_DIVERSOS_IMAGENS.IMAGEM", "CONFIGGERAL.VLBLOB", "EMAILS.TEXTO",
    "ESPECTECN.FORMULARIO", "FILIAL.LOGO_ETIQUETA", "FILIAL.LOGO_NFE", "FILIAL.LOGO_TABELA",
    "FILIAL.MSG_PADRAO", "FILIAL.ORVREP_LOGO_ROMANEIO", "FINAN_CRCP.IMAGEM", "IMAGENS.ARQUIVO",
    "MAGENTO_IMAGENS.ARQUIVO_INTEGRACAO", "NFCE_QRCODE.QRCODE", "ORCAMENTO.EMAIL_MENSAGEM",
    "ORCAMENTO.EMAIL_PARA", "ORCAMENTO.EMAIL_SOLICITADO", "PCP.OBS", "PCP_MA.OBS", "PEDIDO.EMAIL_MENSAGEM",
    "PEDIDO.EMAIL_PARA", "PEDIDO.EMAIL_SOLICITADO", "PRODUTO.FOTO", "PRODUTOS_IMAGENS.IMAGEM", "USUARIOS.TABELAS",
} | {"PRODUTO.FIGURA_COMPOS_" + n for n in
     ("UM", "DOIS", "TRES", "QUATRO", "CINCO", "SEIS", "SETE", "OITO", "NOVE", "DEZ")}

# The whole schema, checked as upper bounds until every table is defined.
TOTAL_TABLES = 440
TOTAL_TEXT_BLOBS = 59
TOTAL_NO_KEY = 30
TOTAL_ALL_KEY = 38
TOTAL_SHARED_FORMS = 4  # form numbers that serve two tables each

MAX_IDENTIFIER = 31  # longest name the database accepts

INHERITED_REMOTE = (("Close", "None", "None"), ("GetMensagem", "None", "String"), ("SequenceStr", "Int64", "String"))


class DefinitionError(Exception):
    pass


def prop_name(name):
    return "".join(p[:1].upper() + p[1:].lower() for p in name.split("_"))


class Column:
    def __init__(self, name, prop, kind, size=0, blob_read=None, default=None, member=False):
        self.name, self.prop, self.kind, self.size = name, prop, kind, size
        self.blob_read, self.default, self.member = blob_read, default, member
        self.notext, self.insert, self.last = False, None, False

    @property
    def has_text_accessors(self):
        return not self.member and not self.notext and self.kind not in ("String", "Text")


class Table:
    def __init__(self, path, subsystem):
        self.path, self.subsystem = path, subsystem
        self.name = None
        self.form = None
        self.keys = None
        self.columns = []
        self.tests = []
        self.expects = {}
        self.remote = True
        self.register_last = None
        self.key_generated = False
        self.indexes = []

    @property
    def class_name(self):
        return "TOrvSrvDba" + prop_name(self.name)

    @property
    def generator(self):
        return "GEN_" + self.name

    @property
    def header(self):
        return self.name.lower() + ".h"

    @property
    def ident(self):
        return "k" + prop_name(self.name)

    def statement_columns(self):
        return [c for c in self.columns if not c.member]

    def key_indices(self):
        return [self.columns.index(self.column(k)) for k in self.keys]

    def accessor_order(self):
        """Columns and members in the order of their accessors: as defined, less
        those marked last, which follow in their own order."""
        return [c for c in self.columns if not c.last] + [c for c in self.columns if c.last]

    def column(self, name):
        for c in self.columns:
            if not c.member and c.name == name:
                return c
        return None

    def remote_methods(self):
        """The methods offered to remote clients, in declaration order: the
        class's own (less the plain accessors of Extended columns, a type remote
        calls cannot carry) and those of its base that it does not hide."""
        own = [("Default", "None", "None"), ("Insert", "None", "Boolean"), ("Update", "None", "Boolean"),
               ("Delete", "None", "Boolean"), ("Select", "Boolean", "Boolean"), ("Sequence", "Int64", "Int64")]
        for c in self.accessor_order():
            if c.kind != "Extended":
                t = remote_type(c.kind)
                own += [("Set" + c.prop, t, "None"), ("Get" + c.prop, "None", t)]
            if c.has_text_accessors:
                own += [("Set" + c.prop + "Str", "String", "None"), ("Get" + c.prop + "Str", "None", "String")]
        names = {m[0] for m in own}
        return own + [m for m in INHERITED_REMOTE if m[0] not in names]

    def own_operations(self):
        return 6 + sum(2 + (2 if c.has_text_accessors else 0) for c in self.columns)


def remote_type(kind):
    return {"Integer": "Integer", "SmallInt": "SmallInt", "Single": "Single", "DateTime": "DateTime",
            "String": "String", "Text": "String", "Blob": "Stream"}[kind]


# ---------------------------------------------------------------------------
# Reading

def tokens(line):
    out, i = [], 0
    while i < len(line):
        if line[i].isspace():
            i += 1
        elif line[i] == '"':
            j = line.find('"', i + 1)
            if j < 0:
                raise DefinitionError("unterminated text")
            out.append(line[i:j + 1])
            i = j + 1
        else:
            j = i
            while j < len(line) and not line[j].isspace():
                j += 1
            out.append(line[i:j])
            i = j
    return out


def unquote(tok):
    if len(tok) >= 2 and tok[0] == tok[-1] == '"':
        return tok[1:-1]
    return None


def parse_column(tab, toks):
    member = toks[0] == "member"
    slots = None
    if member:
        toks = toks[1:]
        if len(toks) < 2:
            raise DefinitionError("member needs a name and a kind")
        name, prop = "", toks[0]
    else:
        slots = SLOTS.match(toks[0])
        name = slots.group(1) + slots.group(2) if slots else toks[0]
        if not IDENT.match(name):
            raise DefinitionError("bad column name %r" % name)
        prop = prop_name(name)
    if len(toks) < 2:
        raise DefinitionError("column %s has no kind" % name)
    m = re.match(r"^([A-Za-z]+)(?:\((\d+)\))?$", toks[1])
    if not m or m.group(1) not in KINDS:
        raise DefinitionError("unknown kind %r" % toks[1])
    kind, size = m.group(1), int(m.group(2) or 0)
    if kind == "String" and not 1 <= size <= 255:
        raise DefinitionError("String(N) needs 1 <= N <= 255 (%s)" % toks[1])
    if kind != "String" and m.group(2):
        raise DefinitionError("only String takes a size (%s)" % toks[1])
    col = Column(name, prop, kind, size, member=member)
    rest = toks[2:]
    interleaved = False
    if kind == "Blob":
        if not rest or rest[0] not in ("bytes", "text"):
            raise DefinitionError("Blob column %s needs 'bytes' or 'text'" % name)
        col.blob_read, rest = rest[0], rest[1:]
    while rest:
        if rest[0] == "=" and len(rest) >= 2:
            col.default = parse_default(kind, rest[1], name)
            rest = rest[2:]
        elif rest[0] == "as" and len(rest) >= 2 and not slots:
            col.prop = rest[1]
            rest = rest[2:]
        elif rest[0] == "notext":
            col.notext, rest = True, rest[1:]
        elif rest[0] == "insert" and len(rest) >= 2:
            if kind not in ("Integer", "SmallInt") or member:
                raise DefinitionError("only an Integer or SmallInt column can insert a fixed value")
            if not re.match(r"^-?\d+$", rest[1]):
                raise DefinitionError("insert takes a whole number (%s)" % rest[1])
            col.insert, rest = rest[1], rest[2:]
        elif rest[0] == "last":
            col.last, rest = True, rest[1:]
        elif rest[0] == "interleaved" and slots:
            interleaved, rest = True, rest[1:]
        else:
            raise DefinitionError("unexpected %r in column %s" % (rest[0], name or prop))
    if member and kind in ("Blob",):
        raise DefinitionError("a member cannot be a Blob")
    if col.notext and (member or kind in ("String", "Text")):
        raise DefinitionError("notext is for a column that has text accessors (%s)" % (name or prop))
    if not PROP.match(col.prop):
        raise DefinitionError("bad property name %r" % col.prop)
    if not slots:
        tab.columns.append(col)
        return
    for n in slot_names(slots.group(1), slots.group(2), slots.group(3), interleaved):
        tab.columns.append(Column(n, prop_name(n), kind, size, col.blob_read, col.default))


def slot_names(prefix, first, last, interleaved):
    """The columns of a family, prefix and slot number written with the width of
    the first: in slot order, or interleaved (slot k, then slot k + half)."""
    lo, hi, width = int(first), int(last), len(first)
    if hi <= lo:
        raise DefinitionError("the family %s%s..%s ends before it starts" % (prefix, first, last))
    slots = list(range(lo, hi + 1))
    if interleaved:
        if len(slots) % 2:
            raise DefinitionError("an interleaved family needs an even number of slots")
        half = len(slots) // 2
        slots = [s for pair in zip(slots[:half], slots[half:]) for s in pair]
    return [prefix + str(s).zfill(width) for s in slots]


def parse_default(kind, tok, name):
    text = unquote(tok)
    if kind in ("String", "Text"):
        if text is None:
            raise DefinitionError("default of %s must be a quoted text" % name)
        return text
    if kind == "Blob":
        if tok != "none":
            raise DefinitionError("a Blob default can only be none (no stream)")
        return "none"
    if kind == "DateTime" and (text is not None or "/" in tok):
        return date_default(text if text is not None else tok, name)
    try:
        value = float(tok)
    except ValueError:
        raise DefinitionError("default of %s must be a number" % name)
    if kind in ("Integer", "SmallInt") and value != int(value):
        raise DefinitionError("default of %s must be whole" % name)
    return tok


def date_default(text, name):
    """A DateTime default written as "dd/mm/yyyy": its count of days since 30/12/1899."""
    m = re.match(r"^(\d{2})/(\d{2})/(\d{4})$", text)
    try:
        day = datetime.date(int(m.group(3)), int(m.group(2)), int(m.group(1))) if m else None
    except ValueError:
        day = None
    if day is None:
        raise DefinitionError("default of %s must be a number or a date \"dd/mm/yyyy\"" % name)
    return str((day - datetime.date(1899, 12, 30)).days)


def read_definition(path, subsystem):
    tab = Table(path, subsystem)
    section = None
    with open(path, encoding="utf-8") as f:
        for lineno, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            try:
                toks = tokens(line)
                head = toks[0]
                if head in ("columns", "constraints") and len(toks) == 1:
                    section = head
                elif head == "table" and section is None:
                    tab.name = toks[1]
                elif head == "form" and section is None:
                    tab.form = int(toks[1])
                elif head == "key" and section is None:
                    tab.keys = [] if toks[1:] == ["none"] else toks[1:]
                    if len(tab.keys) == 2 and tab.keys[1] == "generated":
                        tab.keys, tab.key_generated = tab.keys[:1], True
                    if not tab.keys and toks[1:] != ["none"]:
                        raise DefinitionError("write 'key none' for a table without a key")
                elif head == "remote" and section is None:
                    if toks[1:] != ["off"]:
                        raise DefinitionError("write 'remote off' for a class never offered to remote clients")
                    tab.remote = False
                elif head == "register" and section is None:
                    if len(toks) != 3 or toks[1] != "last" or not toks[2].isdigit() or int(toks[2]) < 1:
                        raise DefinitionError("write 'register last N' (N from 1) for a class registered after the others")
                    tab.register_last = int(toks[2])
                elif head == "index" and section is None:
                    if len(toks) != 3 or not IDENT.match(toks[1]) or not IDENT.match(toks[2]):
                        raise DefinitionError("write 'index NAME COLUMN'")
                    tab.indexes.append((toks[1], toks[2]))
                elif head == "expect":
                    tab.expects[toks[1]] = int(toks[2])
                elif section == "columns":
                    parse_column(tab, toks)
                elif section == "constraints":
                    if len(toks) not in (2, 3) or toks[1] not in CONSTRAINT_KINDS:
                        raise DefinitionError("a test is: NAME primary|foreign|unique|check [\"label\"]")
                    label = ""
                    if len(toks) == 3:
                        label = unquote(toks[2])
                        if label is None or toks[1] == "primary":
                            raise DefinitionError("a label is a quoted text, and primary tests have none")
                    tab.tests.append((toks[0], CONSTRAINT_KINDS[toks[1]], label))
                else:
                    raise DefinitionError("unexpected line")
            except (DefinitionError, IndexError, ValueError) as e:
                raise DefinitionError("%s:%d: %s" % (path, lineno, e))
    return tab


# ---------------------------------------------------------------------------
# Checking

def check_table(tab):
    errors = []
    where = tab.path

    def err(msg):
        errors.append("%s: %s" % (where, msg))

    if not tab.name or not IDENT.match(tab.name):
        err("no valid 'table' line")
        return errors
    if os.path.basename(tab.path) != tab.name.lower() + ".table":
        err("the file must be named %s.table" % tab.name.lower())
    if tab.form is None or tab.form <= 0:
        err("no valid 'form' line")
    if tab.keys is None:
        err("no 'key' line")
        tab.keys = []
    if not tab.statement_columns():
        err("no columns")
    if tab.key_generated and (len(tab.keys) != 1 or not any(
            c.name == tab.keys[0] and c.kind == "Integer" for c in tab.columns)):
        err("a generated key is one Integer column")
    seen, props = set(), set()
    for c in tab.columns:
        if c.name and c.name in seen:
            err("column %s twice" % c.name)
        seen.add(c.name)
        if c.prop in props:
            err("property %s twice" % c.prop)
        props.add(c.prop)
        if c.kind == "Blob":
            qualified = tab.name + "." + c.name
            if c.blob_read == "bytes" and qualified not in BYTE_BLOBS:
                err("%s must be read as text: only the listed columns are read as bytes" % qualified)
            if c.blob_read == "text" and qualified in BYTE_BLOBS:
                err("%s must be read as bytes: it is one of the listed byte columns" % qualified)
    for k in tab.keys:
        if tab.column(k) is None:
            err("key column %s is not a column" % k)
    if len(set(tab.keys)) != len(tab.keys):
        err("a key column is named twice")
    for k in tab.keys:
        if tab.column(k) is not None and tab.column(k).insert is not None:
            err("key column %s cannot insert a fixed value: the row would not be found by its key" % k)
    accessors = set()
    for c in tab.columns:
        names = ["Set" + c.prop, "Get" + c.prop]
        if c.has_text_accessors:
            names += ["Set" + c.prop + "Str", "Get" + c.prop + "Str"]
        for n in names:
            if n in accessors:
                err("accessor %s twice" % n)
            accessors.add(n)
    for name, _, _ in tab.tests:
        if not IDENT.match(name):
            err("bad constraint name %r" % name)
    # constraint names too: the database reports them cut to this length, and
    # a test is a plain search for the name as written
    for n in (tab.name,) + tuple(c.name for c in tab.statement_columns()) + tuple(t[0] for t in tab.tests):
        if len(n) > MAX_IDENTIFIER:
            err("%s is longer than %d characters" % (n, MAX_IDENTIFIER))
    if not errors:
        errors += check_expectations(tab)
    return errors


def check_expectations(tab):
    cols = tab.statement_columns()
    counts = {
        "columns": len(cols),
        "keys": len(tab.keys),
        "tests": len(tab.tests),
        "own": tab.own_operations(),
        "remote": len(tab.remote_methods()),
    }
    for k in KINDS:
        counts[k] = sum(1 for c in cols if c.kind == k)
    errors = []
    for what, n in tab.expects.items():
        if what not in counts:
            errors.append("%s: cannot check 'expect %s'" % (tab.path, what))
        elif counts[what] != n:
            errors.append("%s: expected %s %d, the definition gives %d" % (tab.path, what, n, counts[what]))
    return errors


def check_all(tables):
    errors = []
    by_class = {}
    for t in tables:
        if t.class_name in by_class:
            errors.append("%s: class %s also defined by %s" % (t.path, t.class_name, by_class[t.class_name].path))
        by_class[t.class_name] = t
    n = len(tables)
    forms = {}
    for t in tables:
        forms.setdefault(t.form, []).append(t.name)
    shared = [f for f, names in forms.items() if len(names) > 1]
    text_blobs = sum(1 for t in tables for c in t.columns if c.kind == "Blob" and c.blob_read == "text")
    no_key = sum(1 for t in tables if not t.keys)
    all_key = sum(1 for t in tables if t.keys and len(t.keys) == len(t.statement_columns()))
    byte_blobs = sum(1 for t in tables for c in t.columns if c.kind == "Blob" and c.blob_read == "bytes")
    complete = n == TOTAL_TABLES
    for what, have, total in (("tables", n, TOTAL_TABLES), ("text-read Blob columns", text_blobs, TOTAL_TEXT_BLOBS),
                              ("tables without a key", no_key, TOTAL_NO_KEY),
                              ("tables whose every column is a key", all_key, TOTAL_ALL_KEY),
                              ("shared form numbers", len(shared), TOTAL_SHARED_FORMS),
                              ("byte-read Blob columns", byte_blobs, len(BYTE_BLOBS))):
        if have > total or (complete and have != total):
            errors.append("the definitions give %d %s; the schema has %d" % (have, what, total))
    for f, names in forms.items():
        if len(names) > 2:
            errors.append("form %d serves %s; a form number serves at most two tables" % (f, ", ".join(names)))
    last = {}
    for t in tables:
        if t.register_last is not None:
            if t.register_last in last:
                errors.append("%s: 'register last %d' is also given by %s" % (t.path, t.register_last,
                                                                            last[t.register_last].path))
            last[t.register_last] = t
    return errors


def registration_order(tables):
    """The start-up order: by table name (character codes, so "_" after the
    letters and digits), then the classes registered last, by their number."""
    return sorted(tables, key=lambda t: (0, t.name.encode(), 0) if t.register_last is None
                  else (1, b"", t.register_last))


# ---------------------------------------------------------------------------
# Writing

CPP_TYPES = {"Integer": ("std::int32_t", "std::int32_t", "integerAt", "setIntegerAt"),
             "SmallInt": ("std::int16_t", "std::int16_t", "smallIntAt", "setSmallIntAt"),
             "Extended": ("Extended", "Extended", "extendedAt", "setExtendedAt"),
             "Single": ("float", "float", "singleAt", "setSingleAt"),
             "DateTime": ("TDateTime", "TDateTime", "dateTimeAt", "setDateTimeAt"),
             "String": ("std::string_view", "const std::string&", "textAt", "setTextAt"),
             "Text": ("std::string_view", "const std::string&", "textAt", "setTextAt"),
             "Blob": ("TStream", "const TStream&", "streamAt", "setStreamAt")}

GENERATED = "// Generated by tables/tablegen.py from %s; do not edit.\n"


def cpp_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def class_header(tab, rel):
    out = ["#pragma once\n", GENERATED % rel, '#include "srv_dba_table.h"\n\n', "namespace orv {\n\n",
           "class %s : public TOrvSrvDbaTable {\n public:\n" % tab.class_name,
           "  %s();\n" % tab.class_name, "  static const TableDef& Definition();\n"]
    for c in tab.accessor_order():
        i = tab.columns.index(c)
        arg, ret, get, set_ = CPP_TYPES[c.kind]
        value = "std::move(Value)" if c.kind == "Blob" else "Value"
        out.append("\n  void Set%s(%s Value) { %s(%d, %s); }\n" % (c.prop, arg, set_, i, value))
        out.append("  %s Get%s() const { return %s(%d); }\n" % (ret, c.prop, get, i))
        if c.has_text_accessors:
            out.append("  void Set%sStr(std::string_view Value) { setStrAt(%d, Value); }\n" % (c.prop, i))
            out.append("  std::string Get%sStr() const { return strAt(%d); }\n" % (c.prop, i))
    out.append("};\n\n}  // namespace orv\n")
    return "".join(out)


def column_init(c):
    fields = [".name = %s" % cpp_string(c.name), ".prop = %s" % cpp_string(c.prop),
              ".kind = ColumnKind::%s" % c.kind]
    if c.kind == "String":
        fields.append(".size = %d" % c.size)
    if c.kind == "Blob":
        fields.append(".blobRead = BlobRead::%s" % ("Bytes" if c.blob_read == "bytes" else "Text"))
        if c.default == "none":
            fields.append(".noStream = true")
    elif c.default is not None:
        if c.kind in NUMBER_KINDS:
            fields.append(".number = %sL" % c.default if "." in c.default else ".number = %s" % c.default)
        else:
            fields.append(".text = %s" % cpp_string(c.default))
    if c.notext:
        fields.append(".noText = true")
    if c.insert is not None:
        fields.append(".insertFixed = true, .insertNumber = %s" % c.insert)
    return "{" + ", ".join(fields) + "}"


def table_data(tab):
    k = tab.ident
    out = ["constexpr ColumnDef %sColumns[] = {\n" % k]
    out += ["    %s,\n" % column_init(c) for c in tab.columns]
    out.append("};\n")
    keys = "{}"
    if tab.keys:
        out.append("constexpr std::uint16_t %sKeys[] = {%s};\n" % (k, ", ".join(map(str, tab.key_indices()))))
        keys = "{%sKeys, %d}" % (k, len(tab.keys))
    tests = "{}"
    if tab.tests:
        out.append("constexpr ConstraintTest %sTests[] = {\n" % k)
        for name, kind, label in tab.tests:
            lab = ", %s" % cpp_string(label) if label else ""
            out.append("    {%s, ConstraintKind::%s%s},\n" % (cpp_string(name), kind, lab))
        out.append("};\n")
        tests = "{%sTests, %d}" % (k, len(tab.tests))
    out.append("constexpr RemoteMethod %sRemote[] = {\n" % k)
    for name, arg, res in tab.remote_methods():
        out.append("    {%s, RemoteType::%s, RemoteType::%s},\n" % (cpp_string(name), arg, res))
    out.append("};\n")
    out.append("constexpr TableDef %s{%s, %s, %s, %d, {%sColumns, %d}, %s, %s, {%sRemote, %d}%s};\n\n" % (
        k, cpp_string(tab.name), cpp_string(tab.class_name), cpp_string(tab.generator), tab.form, k, len(tab.columns),
        keys, tests, k, len(tab.remote_methods()),
        ", %s, true" % ("true" if tab.remote else "false") if tab.key_generated else "" if tab.remote else ", false"))
    return "".join(out)


def camel_subsystem(subsystem):
    return subsystem[:1].upper() + subsystem[1:]


def register_name(subsystem):
    return "Register" + camel_subsystem(subsystem) + "Tables"


def classes_name(subsystem):
    return camel_subsystem(subsystem) + "TableClasses"


def subsystem_files(subsystem, tables):
    fn, classes = register_name(subsystem), classes_name(subsystem)
    header = ("#pragma once\n" + GENERATED % ("tables/" + subsystem) + "#include <span>\n\n"
              "namespace orv {\n\nstruct TableClassInfo;\nclass TableClassRegistry;\n\n"
              "// The table classes of tables/%s, in the order of their files.\n"
              "std::span<const TableClassInfo> %s();\n"
              "// Registers them by their class names.\n"
              "void %s(TableClassRegistry& registry);\n\n}  // namespace orv\n" % (subsystem, classes, fn))
    out = [GENERATED % ("tables/" + subsystem), '#include "tables/%s/%s_tables.h"\n\n' % (subsystem, subsystem),
           '#include "table_classes.h"\n']
    out += ['#include "tables/%s/%s"\n' % (subsystem, t.header) for t in tables]
    out.append("\nnamespace orv {\n")
    if tables:
        out.append("namespace {\n\n")
        out += [table_data(t) for t in tables]
        # one unique_ptr type for every class keeps this file quick to compile
        out.append("template <class T>\nstd::unique_ptr<TOrvSrvDbaTable> make() {\n"
                   "  return std::unique_ptr<TOrvSrvDbaTable>(new T);\n}\n\n")
        out.append("}  // namespace\n\n")
        for t in tables:
            out.append("%s::%s() : TOrvSrvDbaTable(%s) {}\n" % (t.class_name, t.class_name, t.ident))
            out.append("const TableDef& %s::Definition() { return %s; }\n\n" % (t.class_name, t.ident))
        out.append("std::span<const TableClassInfo> %s() {\n  static constexpr TableClassInfo classes[] = {\n" % classes)
        out += ["      {&%s, &make<%s>},\n" % (t.ident, t.class_name) for t in tables]
        out.append("  };\n  return classes;\n}\n\n")
    else:
        out.append("\nstd::span<const TableClassInfo> %s() { return {}; }\n\n" % classes)
    out.append("void %s(TableClassRegistry& registry) {\n"
               "  for (const auto& c : %s()) registry.Register(c);\n}\n\n}  // namespace orv\n" % (fn, classes))
    return header, "".join(out)


def register_files(subsystems, tables):
    header = ("#pragma once\n" + GENERATED % "tables/*" + '#include "table_classes.h"\n\n'
              "namespace orv {\n\n// Registers every table class of every subsystem (start-up), in the\n"
              "// start-up order: by table name, then the classes registered last.\n"
              "void RegisterTableClasses(TableClassRegistry& registry = TableClasses());\n\n}  // namespace orv\n")
    out = [GENERATED % "tables/*", '#include "tables/register_tables.h"\n\n#include <cstdint>\n#include <span>\n\n']
    out += ['#include "tables/%s/%s_tables.h"\n' % (s, s) for s in subsystems]
    out.append("\nnamespace orv {\n\nvoid RegisterTableClasses(TableClassRegistry& registry) {\n")
    where = {id(t): (i, j) for i, s in enumerate(subsystems) for j, t in enumerate(tables[s])}
    every = [t for s in subsystems for t in tables[s]]
    if every:
        out.append("  const std::span<const TableClassInfo> subsystems[] = {\n")
        out += ["      %s(),\n" % classes_name(s) for s in subsystems]
        out.append("  };\n  // {subsystem, class}\n  static constexpr std::uint16_t order[][2] = {\n")
        out += ["      {%d, %d},  // %s\n" % (where[id(t)] + (t.name,)) for t in registration_order(every)]
        out.append("  };\n  for (const auto& [s, c] : order) registry.Register(subsystems[s][c]);\n")
    else:
        out.append("  static_cast<void>(registry);\n")
    out.append("}\n\n}  // namespace orv\n")
    return header, "".join(out)


DDL_TYPES = {"Integer": "INTEGER", "SmallInt": "SMALLINT", "Extended": "DOUBLE PRECISION", "Single": "FLOAT",
             "DateTime": "TIMESTAMP", "Text": "BLOB SUB_TYPE 1"}


def ddl(tab):
    """The table as the test database holds it: the columns with their types,
    the key (named by the table's primary-key test when it has one) and the
    generator, when the database can hold its name."""
    lines = []
    for c in tab.statement_columns():
        if c.kind == "String":
            t = "VARCHAR(%d)" % c.size
        elif c.kind == "Blob":
            t = "BLOB SUB_TYPE %d" % (0 if c.blob_read == "bytes" else 1)
        else:
            t = DDL_TYPES[c.kind]
        lines.append("  %s %s%s" % (c.name, t, " NOT NULL" if c.name in tab.keys else ""))
    if tab.keys:
        pk = next((n for n, k, _ in tab.tests if k == "PrimaryKey"), ("PK_" + tab.name)[:MAX_IDENTIFIER])
        lines.append("  CONSTRAINT %s PRIMARY KEY (%s)" % (pk, ", ".join(tab.keys)))
    text = "CREATE TABLE %s (\n%s\n);\n" % (tab.name, ",\n".join(lines))
    if len(tab.generator) <= MAX_IDENTIFIER:
        text += "CREATE GENERATOR %s;\n" % tab.generator
    for name, column in tab.indexes:
        text += "CREATE INDEX %s ON %s (%s);\n" % (name, tab.name, column)
    return text


def schema_files(tables):
    header = ("#pragma once\n" + GENERATED % "tables/*" + "#include <span>\n#include <string_view>\n\n"
              "namespace orv::test {\n\n// The DDL of one defined table for the test database: its columns, its key\n"
              "// and its generator (left out when the name is too long for the database).\n"
              "struct TableSchema {\n  std::string_view table;\n  std::string_view ddl;\n  bool hasGenerator;\n};\n\n"
              "std::span<const TableSchema> TableSchemas();\nconst TableSchema* FindTableSchema(std::string_view table);\n"
              "\n}  // namespace orv::test\n")
    out = [GENERATED % "tables/*", '#include "tables/test_schema.h"\n\n#include <algorithm>\n\n',
           "namespace orv::test {\n"]
    if tables:
        out.append("namespace {\n\nconstexpr TableSchema kSchemas[] = {\n")
        for t in tables:
            out.append("    {%s, %s, %s},\n" % (cpp_string(t.name), cpp_string(ddl(t)).replace("\n", "\\n"),
                                                "true" if len(t.generator) <= MAX_IDENTIFIER else "false"))
        out.append("};\n\n}  // namespace\n\nstd::span<const TableSchema> TableSchemas() { return kSchemas; }\n")
    else:
        out.append("\nstd::span<const TableSchema> TableSchemas() { return {}; }\n")
    out.append("\nconst TableSchema* FindTableSchema(std::string_view table) {\n"
               "  const auto all = TableSchemas();\n"
               "  const auto it = std::find_if(all.begin(), all.end(), [&](const TableSchema& s) { return s.table == table; });\n"
               "  return it == all.end() ? nullptr : &*it;\n}\n\n}  // namespace orv::test\n")
    return header, "".join(out), "".join(ddl(t) for t in tables)


# ---------------------------------------------------------------------------
# The server container's switches: one per table it can publish, in ascending
# order of the table names (compared by character code, so "_" sorts after the
# letters and digits). The e-commerce and Magento log classes of the Magento
# synchronisation have no switch.

NO_SWITCH = {"TOrvSrvDbaMagentoLogs", "TOrvSrvDbaProdutoEcommerce", "TOrvSrvDbaMagentoAtributos",
             "TOrvSrvDbaProdutoIntegracaoGrade", "TOrvSrvDbaProdutoEcommerceImagens", "TOrvSrvDbaMagentoImagens",
             "TOrvSrvDbaMagentoProdutos", "TOrvSrvDbaIntegracaoCategories", "TOrvSrvDbaIntegracaoProdutoCategory"}
TOTAL_SWITCHES = 431


def switch_tables(tables):
    return sorted((t for t in tables if t.class_name not in NO_SWITCH), key=lambda t: t.name)


def switches_header(tables):
    switched = switch_tables(tables)
    if len(switched) > TOTAL_SWITCHES or (len(tables) == TOTAL_TABLES and len(switched) != TOTAL_SWITCHES):
        raise DefinitionError("%d tables have a container switch; the schema has %d" % (len(switched), TOTAL_SWITCHES))
    out = ["#pragma once\n", GENERATED % "tables/*",
           "#include <array>\n#include <cstddef>\n#include <string_view>\n\nnamespace orv {\n\n"
           "// A table the server container can publish: its name and its class's name.\n"
           "struct SwitchedTable {\n  std::string_view table;\n  std::string_view className;\n};\n\n"
           "// Every such table, in load order (ascending table name).\n"
           "inline constexpr std::array<SwitchedTable, %d> kSwitchedTables{{\n" % len(switched)]
    out += ["    {%s, %s},\n" % (cpp_string(t.name), cpp_string(t.class_name)) for t in switched]
    out.append("}};\n\n// One switch per table of kSwitchedTables, Is<Name> and SetIs<Name>.\n"
               "class TableSwitches {\n public:\n  explicit TableSwitches(bool value) { FIs.fill(value); }\n")
    for i, t in enumerate(switched):
        part = prop_name(t.name)
        out.append("  bool Is%s() const { return FIs[%d]; }\n  void SetIs%s(bool Value) { FIs[%d] = Value; }\n"
                   % (part, i, part, i))
    out.append("\n protected:\n  std::array<bool, %d> FIs{};\n};\n\n}  // namespace orv\n" % len(switched))
    return "".join(out)


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--source", required=True, help="the tables/ folder")
    ap.add_argument("--out", required=True, help="folder for the generated files")
    ap.add_argument("--stamp", help="file touched after a successful run")
    ap.add_argument("--check", action="store_true", help="only read and check the definitions")
    ap.add_argument("subsystems", nargs="+")
    args = ap.parse_args()

    tables, errors = {}, []
    for sub in args.subsystems:
        folder = os.path.join(args.source, sub)
        names = sorted(n for n in os.listdir(folder) if n.endswith(".table")) if os.path.isdir(folder) else []
        tables[sub] = []
        for n in names:
            try:
                tab = read_definition(os.path.join(folder, n), sub)
            except DefinitionError as e:
                errors.append(str(e))
                continue
            errors += check_table(tab)
            tables[sub].append(tab)
    every = [t for sub in args.subsystems for t in tables[sub]]
    if not errors:
        errors += check_all(every)
    if not errors:
        try:
            switches = switches_header(every)
        except DefinitionError as e:
            errors.append(str(e))
    if errors:
        for e in errors:
            print("tablegen: " + e, file=sys.stderr)
        return 1
    if args.check:
        return 0

    for sub in args.subsystems:
        for t in tables[sub]:
            rel = os.path.relpath(t.path, os.path.dirname(os.path.abspath(args.source)))
            write_if_changed(os.path.join(args.out, sub, t.header), class_header(t, rel))
        h, cpp = subsystem_files(sub, tables[sub])
        write_if_changed(os.path.join(args.out, sub, sub + "_tables.h"), h)
        write_if_changed(os.path.join(args.out, sub, sub + "_tables.cpp"), cpp)
    h, cpp = register_files(args.subsystems, tables)
    write_if_changed(os.path.join(args.out, "register_tables.h"), h)
    write_if_changed(os.path.join(args.out, "register_tables.cpp"), cpp)
    h, cpp, sql = schema_files(every)
    write_if_changed(os.path.join(args.out, "test_schema.h"), h)
    write_if_changed(os.path.join(args.out, "test_schema.cpp"), cpp)
    write_if_changed(os.path.join(args.out, "schema.sql"), sql)
    write_if_changed(os.path.join(args.out, "persistent_tables.h"), switches)
    if args.stamp:
        with open(args.stamp, "w") as f:
            f.write("")
    return 0


if __name__ == "__main__":
    sys.exit(main())
