#!/usr/bin/env python3
"""Makes the .xls fixtures of the spreadsheet tests with a real spreadsheet program.

Writes flat OpenDocument spreadsheets and converts them with LibreOffice
(soffice --headless --convert-to xls) and, for one of them, Gnumeric's ssconvert.
Run by hand when the fixtures need to change; the tests use the committed .xls files.
"""
import os
import shutil
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:automatic-styles>
 <number:number-style style:name="N2"><number:number number:decimal-places="2" number:min-integer-digits="1"/></number:number-style>
 <style:style style:name="green" style:family="table-cell"><style:table-cell-properties fo:background-color="#00ff00"/></style:style>
 <style:style style:name="yellow" style:family="table-cell"><style:table-cell-properties fo:background-color="#ffff00" fo:border="0.06pt solid #000000"/></style:style>
 <style:style style:name="border" style:family="table-cell"><style:table-cell-properties fo:border="0.06pt solid #000000"/></style:style>
 <style:style style:name="head" style:family="table-cell"><style:table-cell-properties fo:border="0.06pt solid #000000" fo:background-color="#c0c0c0"/><style:text-properties fo:font-weight="bold"/></style:style>
 <style:style style:name="num2" style:family="table-cell" style:data-style-name="N2"><style:table-cell-properties fo:border="0.06pt solid #000000"/></style:style>
 <style:style style:name="wide" style:family="table-column"><style:table-column-properties style:column-width="4cm"/></style:style>
 <style:style style:name="narrow" style:family="table-column"><style:table-column-properties style:column-width="1.5cm"/></style:style>
</office:automatic-styles>
<office:body><office:spreadsheet>
"""
TAIL = "</office:spreadsheet></office:body></office:document>\n"


def cell(v, style=None, formula=None, span=None):
    a = ""
    if style:
        a += ' table:style-name="%s"' % style
    if span:
        a += ' table:number-rows-spanned="%d" table:number-columns-spanned="%d"' % span
    if formula:
        a += ' table:formula="%s"' % escape(formula, {'"': "&quot;"})
    if v is None:
        return "<table:table-cell%s/>" % a
    if isinstance(v, str):
        return '<table:table-cell%s office:value-type="string"><text:p>%s</text:p></table:table-cell>' % (a, escape(v))
    return '<table:table-cell%s office:value-type="float" office:value="%r"><text:p>%r</text:p></table:table-cell>' % (a, v, v)


def table(name, rows, columns=""):
    out = ['<table:table table:name="%s">' % escape(name), columns]
    for r in rows:
        out.append("<table:table-row>" + "".join(r) + "</table:table-row>")
    out.append("</table:table>")
    return "\n".join(out)


def formats_book():
    power = [
        [cell("Channel", "head"), cell("11b", "head"), cell("11g", "head"), cell("11n", "head"), cell("note", "head")],
        [cell(1, "border"), cell(20, "green"), cell(18.5, "border"), cell(0.1, "num2"), cell("FCC")],
        [cell(2, "border"), cell(123456789012.0, "border"), cell(-7, "green"), cell(-0.25, "num2"), cell("FCC")],
        [cell(3, "border"), cell(1e20, "border"), cell(3.14159265358979, "yellow"), cell(None, "green"), cell("CE")],
        [cell(4, "border"), cell(None), cell(536870912, "border"), cell(0.01, "num2"), cell("FCC")],
        [cell(5, "border"), cell(12.34, "border"), cell(None, "border"), cell(-1e-5, "num2"), cell(None)],
        [cell("sum", "border"), cell(None, formula="of:=[.B2]+[.B3]"), cell(None, formula='of:=CONCATENATE("ab";"cd")'),
         cell("merged", "yellow", span=(1, 2)), "<table:covered-table-cell/>"],
    ]
    cols = '<table:table-column table:style-name="wide"/><table:table-column table:style-name="narrow" table:number-columns-repeated="4"/>'
    country = [[cell("Country"), cell("Code")], [cell("SRRC"), cell(1)], [cell("FCC"), cell(2)], [cell("CE"), cell(3)]]
    big = []
    for r in range(60):
        big.append([cell(r * 30 + c + (0.5 if (r + c) % 3 == 0 else 0)) for c in range(30)])
    small = [[cell("a"), cell(1), cell(None), cell("b")], [cell(2), cell(None), cell(None), cell(None)],
             [cell(None), cell("c"), cell(3.5), cell("FCC")]]
    return [table("Power", power, cols), table("Country_Table", country), table("Small", small),
            table("Empty", []), table("Big", big)]


def strings_book():
    rows = []
    for i in range(700):
        rows.append([cell("string number %04d with some padding" % i), cell("\u529f\u7387 %d \u00b5W" % i)])
    rows.append([cell("\u529f" * 5000), cell("x" * 9000)])
    return [table("Strings", rows)]


def shared_formulas_book():
    # Formulas filled down a column and over a block: LibreOffice stores them as shared formulas
    # (one definition after the first cell, the other cells pointing at it).
    rows = [[cell("n", "head"), cell("double", "head"), cell("sum", "head"), cell("block", "head"),
             cell("block", "head"), cell("block", "head")]]
    for r in range(2, 22):
        row = [cell(r - 1, "border"), cell(None, formula="of:=[.A%d]*2" % r), cell(None, formula="of:=[.A%d]+[.B%d]" % (r, r))]
        if r <= 5:
            row += [cell(None, formula="of:=[.A%d]+%d" % (r, c)) for c in range(1, 4)]
        rows.append(row)
    return [table("Limits", rows)]


def big_book():
    # Over 7 MB of shared strings: the container needs allocation-table sectors beyond the 109
    # the header lists. Long strings that differ only at their end keep the fixture small once
    # compressed.
    rows = []
    for r in range(256):
        rows.append([cell("%04d" % r + "limit table " * 2700 + "end %d" % r)])
    return [table("Big", rows)]


def compress(path):
    # qUncompress format: the length as 4 bytes big-endian, then a zlib stream.
    import struct
    import zlib
    with open(path, "rb") as f:
        data = f.read()
    with open(path + ".qz", "wb") as f:
        f.write(struct.pack(">I", len(data)) + zlib.compress(data, 9))
    os.remove(path)


def convert(tmp, name, tables, dest):
    src = os.path.join(tmp, name + ".fods")
    with open(src, "w", encoding="utf-8") as f:
        f.write(HEAD + "\n".join(tables) + TAIL)
    subprocess.run(["soffice", "--headless", "--convert-to", "xls:MS Excel 97", "--outdir", dest, src],
                   check=True, stdout=subprocess.DEVNULL)


def main():
    dest = os.path.dirname(os.path.abspath(__file__))
    which = set(sys.argv[1:])  # names of the fixtures to make; none: all of them
    with tempfile.TemporaryDirectory() as tmp:
        os.environ["HOME"] = tmp  # a private LibreOffice profile
        if not which or "lo_shared" in which:
            convert(tmp, "lo_shared", shared_formulas_book(), dest)
        if not which or "lo_big" in which:
            convert(tmp, "lo_big", big_book(), dest)
            compress(os.path.join(dest, "lo_big.xls"))
        if which:
            return 0
        convert(tmp, "lo_formats", formats_book(), dest)
        convert(tmp, "lo_strings", strings_book(), dest)
        # Gnumeric reads the LibreOffice file and writes its own BIFF8 flavour.
        subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:excel_biff8",
                        os.path.join(dest, "lo_formats.xls"), os.path.join(dest, "gn_formats.xls")], check=True)


if __name__ == "__main__":
    sys.exit(main())
