"""The table-write class generator's checks of a description, run on descriptions made here."""
import os
import subprocess
import sys
import tempfile
import unittest

DMLGEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "foundation", "database",
                      "dmlgen.py")

GOOD = """# Web addresses.
class TOrvDMLDestinatarioWeb
table DESTINATARIO_WEB
key DESTINATARIO_WEB
expect columns 3

columns
  DESTINATARIO_WEB  Integer
  URL_WEB           String(120)
  OBS               Text
"""


class DmlGenTest(unittest.TestCase):
    def generate(self, files):
        """Runs the generator; returns its status, its errors and the headers written."""
        with tempfile.TemporaryDirectory() as src, tempfile.TemporaryDirectory() as out:
            paths = []
            for name, text in files.items():
                paths.append(os.path.join(src, name))
                with open(paths[-1], "w", encoding="utf-8") as f:
                    f.write(text)
            r = subprocess.run([sys.executable, DMLGEN, "--out", out] + paths, capture_output=True, text=True)
            headers = {}
            for name in os.listdir(out):
                with open(os.path.join(out, name), encoding="utf-8") as f:
                    headers[name] = f.read()
            return r.returncode, r.stderr, headers

    def test_a_good_description_gives_its_header(self):
        code, err, headers = self.generate({"destinatario_web.dml": GOOD})
        self.assertEqual(code, 0, err)
        h = headers["dml_destinatario_web.h"]
        self.assertIn('{"URL_WEB", TOrvDMLKind::String, 120, TOrvDMLTextRule::CutTrim, false}', h)
        self.assertIn('{"OBS", TOrvDMLKind::String, 0, TOrvDMLTextRule::Trim, false}', h)
        self.assertIn("void SetURL_WEB(std::string_view value) { SetText(1, value); }", h)
        self.assertIn("bool Delete(const TOrvDMLDestinatarioWebValues& values)", h)

    def test_a_numbered_family_gives_its_columns_and_accessors_by_number(self):
        text = GOOD.replace("expect columns 3", "expect columns 6") + "  GD01..03          Extended\n"
        code, err, headers = self.generate({"destinatario_web.dml": text})
        self.assertEqual(code, 0, err)
        h = headers["dml_destinatario_web.h"]
        for n in ("GD01", "GD02", "GD03"):
            self.assertIn('{"%s", TOrvDMLKind::Extended, 0' % n, h)
        self.assertIn("void SetGD03(double value) { SetFloat(5, value); }", h)
        self.assertIn("// GD01 to GD03 by number (1 to 3).", h)
        self.assertIn("double GD(int n) const { return Float(3 + FamilyOffset(n, 1, 3)); }", h)
        for bad in ("  GD03..01          Extended\n", "  GD01..03          String(3)\n"):
            code, err, _ = self.generate({"x.dml": GOOD.replace("expect columns 3\n", "") + bad})
            self.assertNotEqual(code, 0, bad)
    def test_secrets_get_their_accessors(self):
        text = GOOD.replace("expect columns 3", "expect columns 5").replace(
            "  OBS               Text", "  OBS               Text\n  TOKEN             String(500) secret\n"
            "  KEY               Text secret")
        code, err, headers = self.generate({"destinatario_web.dml": text})
        self.assertEqual(code, 0, err)
        h = headers["dml_destinatario_web.h"]
        self.assertIn('{"TOKEN", TOrvDMLKind::String, 500, TOrvDMLTextRule::CutTrim, false}', h)
        self.assertIn("SecretText TOKEN() const { return SecretText(Text(3)); }", h)
        self.assertIn("void SetTOKEN(const SecretText& value) { SetText(3, value.Reveal()); }", h)
        self.assertIn('{"KEY", TOrvDMLKind::String, 0, TOrvDMLTextRule::Trim, false}', h)
        self.assertIn("SecretText KEY() const { return SecretText(Text(4)); }", h)

    def test_faulty_descriptions_are_refused(self):
        cases = [
            ("expect columns 3", "expect columns 4", "3 columns, 4 expected"),
            ("key DESTINATARIO_WEB", "key ID", "key ID is not a column"),
            ("  OBS               Text", "  OBS               Text\n  OBS  Integer", "a column appears twice"),
            ("String(120)", "String(0)", "needs a width"),
            ("String(120)", "Varchar(120)", "unknown kind"),
            ("  OBS               Text", "  OBS               Text cut", "only a String(N) may be"),
            ("  URL_WEB ", "  URL-WEB ", "bad column name"),
            ("table DESTINATARIO_WEB", "table DESTINATARIO WEB", "cannot read"),
            ("key DESTINATARIO_WEB", "key none", "update and delete need a key"),
            ("key DESTINATARIO_WEB", "key URL_WEB generated", "a generated key is a number"),
            ("  OBS               Text", "  OBS               Blob secret", "may be \"secret\""),
            ("  DESTINATARIO_WEB  Integer", "  DESTINATARIO_WEB  Integer secret", "may be \"secret\""),
        ]
        for old, new, message in cases:
            with self.subTest(new=new):
                self.assertIn(old, GOOD)
                code, err, headers = self.generate({"d.dml": GOOD.replace(old, new)})
                self.assertNotEqual(code, 0)
                self.assertIn(message, err)
                self.assertEqual(headers, {})

    def test_a_class_defined_twice_is_refused(self):
        code, err, _ = self.generate({"a.dml": GOOD, "b.dml": GOOD})
        self.assertNotEqual(code, 0)
        self.assertIn("also defined", err)


if __name__ == "__main__":
    unittest.main()
