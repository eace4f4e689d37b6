"""The table generator's checks of a definition, run on definitions made here."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

TABLEGEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tables", "tablegen.py")

GOOD = """table GRUPOS_CLIENTES
form 169
key GRUPO_CLIENTE

columns
  GRUPO_CLIENTE  Integer
  GRUPO_NOME     String(60)

constraints
  PK_GRUPOS_CLIENTES  primary
"""


def customers():
    # the customer table's make-up: 90 String, 7 Text, 17 Integer, 4 Single, 5 Extended, 7 DateTime
    kinds = ["String(10)"] * 90 + ["Text"] * 7 + ["Integer"] * 16 + ["Single"] * 4 + ["Extended"] * 5 + ["DateTime"] * 7
    cols = "\n".join("  C%03d  %s" % (i, k) for i, k in enumerate(kinds))
    return ("table CLIENTES\nform 164\nkey CODIGO\n\ncolumns\n  CODIGO  Integer\n%s\n\n"
            "expect columns 130\nexpect String 90\nexpect Integer 17\nexpect own 332\nexpect remote 325\n" % cols)


class TableGenTest(unittest.TestCase):
    def run_check(self, files, out=None):
        """Checks the definitions; with out, also generates into that folder."""
        with tempfile.TemporaryDirectory() as src:
            for path, text in files.items():
                os.makedirs(os.path.join(src, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(src, path), "w", encoding="utf-8") as f:
                    f.write(text)
            args = ["--out", out] if out else ["--check", "--out", src]
            r = subprocess.run([sys.executable, TABLEGEN, "--source", src] + args + ["system", "sales"],
                               capture_output=True, text=True)
            return r.returncode, r.stderr

    def run_generate(self, files, out):
        return self.run_check(files, out)

    def assert_rejected(self, files, fragment):
        code, err = self.run_check(files)
        self.assertNotEqual(code, 0)
        self.assertIn(fragment, err)

    def test_a_good_definition_passes(self):
        self.assertEqual(self.run_check({"sales/grupos_clientes.table": GOOD}), (0, ""))

    def test_a_class_can_be_kept_from_remote_clients(self):
        text = GOOD.replace("key GRUPO_CLIENTE", "key GRUPO_CLIENTE\nremote off")
        self.assertEqual(self.run_check({"sales/grupos_clientes.table": text}), (0, ""))

    def test_the_customer_table_offers_325_remote_methods(self):
        self.assertEqual(self.run_check({"sales/clientes.table": customers()}), (0, ""))

    def test_a_count_that_differs_is_reported(self):
        self.assert_rejected({"sales/grupos_clientes.table": GOOD + "expect remote 20\n"},
                             "expected remote 20, the definition gives 15")

    def test_definition_errors(self):
        cases = [
            (GOOD.replace("Integer", "Int32"), "unknown kind"),
            (GOOD.replace("key GRUPO_CLIENTE", "key GRUPO"), "key column GRUPO is not a column"),
            (GOOD.replace("String(60)", "String(0)"), "String(N) needs"),
            (GOOD.replace("key GRUPO_CLIENTE", "key"), "write 'key none'"),
            (GOOD.replace("primary", "primary \"x\""), "primary tests have none"),
            (GOOD.replace("primary", "index"), "a test is"),
            (GOOD.replace("columns", "colunas"), "unexpected line"),
            (GOOD.replace("GRUPO_NOME     String(60)", "GRUPO_NOME String(60)\n  GRUPO_NOME Text"), "column GRUPO_NOME twice"),
            (GOOD.replace("GRUPO_NOME     String(60)", "GRUPO_NOME String(60) = 3"), "must be a quoted text"),
            (GOOD.replace("GRUPO_NOME     String(60)", 'DATA DateTime = "31/02/2006"'), 'or a date "dd/mm/yyyy"'),
            (GOOD.replace("GRUPO_NOME     String(60)", 'DATA DateTime = "2006-06-07"'), "or a date"),
            (GOOD.replace("GRUPO_NOME     String(60)", "FOTO Blob"), "needs 'bytes' or 'text'"),
            (GOOD.replace("GRUPO_NOME     String(60)", "FOTO Blob bytes"), "GRUPOS_CLIENTES.FOTO must be read as text"),
            (GOOD.replace("GRUPO_NOME     String(60)", "member Extra Blob text"), "a member cannot be a Blob"),
            (GOOD.replace("key GRUPO_CLIENTE", "key GRUPO_CLIENTE\nremote on"), "write 'remote off'"),
            (GOOD.replace("key GRUPO_CLIENTE", "key GRUPO_CLIENTE\nregister last 0"), "write 'register last N'"),
            (GOOD.replace("key GRUPO_CLIENTE", "key GRUPO_CLIENTE\nregister first 1"), "write 'register last N'"),
            (GOOD.replace("PK_GRUPOS_CLIENTES", "FK_GRUPOS_CLIENTES_GRUPO_CLIENTE"),
             "FK_GRUPOS_CLIENTES_GRUPO_CLIENTE is longer than 31 characters"),
        ]
        for text, fragment in cases:
            with self.subTest(fragment=fragment):
                self.assert_rejected({"sales/grupos_clientes.table": text}, fragment)

    def test_a_date_time_default_is_written_as_its_day_count(self):
        text = GOOD.replace("GRUPO_NOME     String(60)", 'DATA_COTACAO DateTime = "07/06/2006"')
        with tempfile.TemporaryDirectory() as out:
            code, err = self.run_check({"sales/grupos_clientes.table": text}, out=out)
            self.assertEqual((code, err), (0, ""))
            with open(os.path.join(out, "sales", "sales_tables.cpp"), encoding="utf-8") as f:
                self.assertIn('{.name = "DATA_COTACAO", .prop = "DataCotacao", .kind = ColumnKind::DateTime, .number = 38875}',
                              f.read())

    def test_column_options(self):
        # a date default, and a column without text accessors whose Insert binds a
        # fixed value and whose accessors come last: 6 + 4 + 2 + 4 + 2 own, and the three inherited
        text = GOOD.replace("GRUPO_NOME     String(60)",
                            "GRUPO_NOME String(60)\n  PRIORIDADE SmallInt notext insert 0 last\n"
                            "  DATA_COTACAO DateTime = 07/06/2006") + "expect own 18\nexpect remote 21\n"
        with tempfile.TemporaryDirectory() as out:
            code, err = self.run_generate({"sales/grupos_clientes.table": text}, out)
            self.assertEqual((code, err), (0, ""))
            with open(os.path.join(out, "sales", "sales_tables.cpp"), encoding="utf-8") as f:
                cpp = f.read()
            with open(os.path.join(out, "sales", "grupos_clientes.h"), encoding="utf-8") as f:
                header = f.read()
        self.assertIn('.name = "DATA_COTACAO", .prop = "DataCotacao", .kind = ColumnKind::DateTime, .number = 38875}', cpp)
        self.assertIn('.kind = ColumnKind::SmallInt, .noText = true, .insertFixed = true, .insertNumber = 0}', cpp)
        remote = re.findall(r'\{"(\w+)", RemoteType', cpp)
        self.assertEqual(remote[6:], ["SetGrupoCliente", "GetGrupoCliente", "SetGrupoClienteStr", "GetGrupoClienteStr",
                                      "SetGrupoNome", "GetGrupoNome", "SetDataCotacao", "GetDataCotacao",
                                      "SetDataCotacaoStr", "GetDataCotacaoStr", "SetPrioridade", "GetPrioridade",
                                      "Close", "GetMensagem", "SequenceStr"])
        self.assertNotIn("PrioridadeStr", header)
        self.assertLess(header.index("GetDataCotacaoStr"), header.index("SetPrioridade"))

    def test_an_amount_is_a_numeric_of_two_decimals_in_the_test_schema(self):
        text = GOOD.replace("GRUPO_NOME     String(60)", "TOTAL Single = 1 money\n  PESO Single")
        with tempfile.TemporaryDirectory() as out:
            self.assertEqual(self.run_check({"sales/grupos_clientes.table": text}, out=out), (0, ""))
            with open(os.path.join(out, "schema.sql"), encoding="utf-8") as f:
                ddl = f.read()
        self.assertIn("  TOTAL NUMERIC(15,2),\n  PESO FLOAT", ddl)

    def test_column_option_errors(self):
        col = "GRUPO_NOME     String(60)"
        cases = [
            (GOOD.replace(col, "N Integer money"), "only a Single or Extended column can be money"),
            (GOOD.replace(col, "GRUPO_NOME String(60) notext"), "notext is for a column that has text accessors"),
            (GOOD.replace(col, "GRUPO_NOME String(60) insert 0"), "only an Integer or SmallInt column"),
            (GOOD.replace(col, "N SmallInt insert x"), "insert takes a whole number"),
            (GOOD.replace("GRUPO_CLIENTE  Integer", "GRUPO_CLIENTE Integer insert 0"), "cannot insert a fixed value"),
            (GOOD.replace(col, "D DateTime = 7/6/2006"), "must be a number or a date"),
            (GOOD.replace(col, "D DateTime = 31/02/2006"), "must be a number or a date"),
        ]
        for text, fragment in cases:
            with self.subTest(fragment=fragment):
                self.assert_rejected({"sales/grupos_clientes.table": text}, fragment)

    def test_a_byte_column_of_the_list_must_be_read_as_bytes(self):
        text = "table CONFIGGERAL\nform 213\nkey CDCONFIGGERAL\n\ncolumns\n  CDCONFIGGERAL Integer\n  VLBLOB Blob text\n"
        self.assert_rejected({"system/configgeral.table": text}, "CONFIGGERAL.VLBLOB must be read as bytes")

    def test_a_family_declares_its_numbered_columns_in_order(self):
        text = GOOD.replace("GRUPO_NOME     String(60)",
                            "GD01..04  Extended  interleaved\n  POS1..3  Integer = 2\n  TOTAL  Extended")
        text += "expect columns 9\nexpect Extended 5\nexpect Integer 4\n"
        with tempfile.TemporaryDirectory() as out:
            self.assertEqual(self.run_check({"sales/grupos_clientes.table": text}, out=out), (0, ""))
            with open(os.path.join(out, "schema.sql"), encoding="utf-8") as f:
                ddl = f.read()
            with open(os.path.join(out, "sales", "grupos_clientes.h"), encoding="utf-8") as f:
                header = f.read()
            with open(os.path.join(out, "sales", "sales_tables.cpp"), encoding="utf-8") as f:
                data = f.read()
        names = [line.split()[0] for line in ddl.splitlines() if line.startswith("  ") and "CONSTRAINT" not in line]
        self.assertEqual(names, ["GRUPO_CLIENTE", "GD01", "GD03", "GD02", "GD04", "POS1", "POS2", "POS3", "TOTAL"])
        self.assertIn("void SetGd03Str(", header)
        # every slot gets the family's kind and default
        self.assertIn('{.name = "POS3", .prop = "Pos3", .kind = ColumnKind::Integer, .number = 2}', data)

    def test_family_errors(self):
        cases = [
            ("GD01..03 Extended interleaved", "an interleaved family needs an even number of slots"),
            ("GD05..01 Extended", "ends before it starts"),
            ("GD01..04 Extended as Grade", "unexpected 'as'"),
            ("GRUPO_NOME String(60) interleaved", "unexpected 'interleaved'"),
        ]
        for line, fragment in cases:
            with self.subTest(fragment=fragment):
                self.assert_rejected({"sales/grupos_clientes.table": GOOD.replace("GRUPO_NOME     String(60)", line)},
                                     fragment)

    def test_the_file_is_named_after_the_table(self):
        self.assert_rejected({"sales/grupos.table": GOOD}, "must be named grupos_clientes.table")

    def test_a_form_number_serves_at_most_two_tables(self):
        files = {"sales/%s.table" % n.lower(): GOOD.replace("GRUPOS_CLIENTES", n) for n in ("A_X", "B_X", "C_X")}
        self.assert_rejected(files, "a form number serves at most two tables")

    def test_a_place_among_the_last_is_given_once(self):
        files = {"sales/%s.table" % n.lower(): GOOD.replace("GRUPOS_CLIENTES", n).replace(
            "key GRUPO_CLIENTE", "key GRUPO_CLIENTE\nregister last 1") for n in ("A_X", "B_X")}
        self.assert_rejected(files, "'register last 1' is also given by")

    def test_classes_register_by_table_name_then_the_last_ones(self):
        names = {"ORC_CORP": "", "ORCAMENTO": "", "MAGENTO_B": "register last 2", "MAGENTO_A": "register last 1",
                 "BOLETOS1": "", "BOLETOS": ""}
        files = {"%s/%s.table" % ("system" if n.startswith("B") else "sales", n.lower()):
                 GOOD.replace("GRUPOS_CLIENTES", n).replace("form 169", "form %d" % (100 + i)).replace(
                     "key GRUPO_CLIENTE", "key GRUPO_CLIENTE\n" + extra)
                 for i, (n, extra) in enumerate(names.items())}
        with tempfile.TemporaryDirectory() as src:
            for path, text in files.items():
                os.makedirs(os.path.join(src, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(src, path), "w", encoding="utf-8") as f:
                    f.write(text)
            out = os.path.join(src, "out")
            r = subprocess.run([sys.executable, TABLEGEN, "--source", src, "--out", out, "system", "sales"],
                               capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(os.path.join(out, "register_tables.cpp"), encoding="utf-8") as f:
                order = [line.split("// ")[1].strip() for line in f if line.strip().startswith("{") and "// " in line]
        self.assertEqual(order, ["BOLETOS", "BOLETOS1", "ORCAMENTO", "ORC_CORP", "MAGENTO_A", "MAGENTO_B"])

    def test_one_class_per_name(self):
        files = {"sales/grupos_clientes.table": GOOD, "system/grupos_clientes.table": GOOD}
        self.assert_rejected(files, "class TOrvSrvDbaGruposClientes also defined")

    def test_container_switches_follow_the_table_names_by_character_code(self):
        names = ("ORC_CORP", "ORCAMENTO_FECHAMENTO", "BOLETOS1", "ORCAMENTO", "BOLETOS", "MAGENTO_LOGS")
        with tempfile.TemporaryDirectory() as src, tempfile.TemporaryDirectory() as out:
            os.makedirs(os.path.join(src, "sales"))
            for form, n in enumerate(names, 1):
                with open(os.path.join(src, "sales", n.lower() + ".table"), "w", encoding="utf-8") as f:
                    f.write(GOOD.replace("GRUPOS_CLIENTES", n).replace("form 169", "form %d" % form))
            r = subprocess.run([sys.executable, TABLEGEN, "--source", src, "--out", out, "sales"],
                               capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(os.path.join(out, "persistent_tables.h"), encoding="utf-8") as f:
                text = f.read()
        listed = [line.split('"')[1] for line in text.splitlines() if line.startswith("    {\"")]
        # the Magento log class has no switch
        self.assertEqual(listed, ["BOLETOS", "BOLETOS1", "ORCAMENTO", "ORCAMENTO_FECHAMENTO", "ORC_CORP"])
        self.assertIn("bool IsOrcCorp() const { return FIs[4]; }", text)
        self.assertIn("void SetIsBoletos1(bool Value) { FIs[1] = Value; }", text)


if __name__ == "__main__":
    unittest.main()
