#!/usr/bin/env python3
"""Writes the seed files of the import fuzz targets into fuzz/corpus/import_csv and
fuzz/corpus/import_xlsx: small honest files and hostile workbooks (deflate bombs with honest and
lying declared sizes, overlapping entries, 4 MiB of empty shared strings (a larger part overruns the fuzzer's time-out under AddressSanitizer), entity
declarations, deep nesting, an upper-case sheet1.XML). Standard library only; run it again after
changing it: python3 fuzz/make_import_seeds.py
"""
import io
import os
import struct
import zipfile

ROOT = os.path.dirname(os.path.abspath(__file__))
CSV_DIR = os.path.join(ROOT, "corpus", "import_csv")
XLSX_DIR = os.path.join(ROOT, "corpus", "import_xlsx")

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"


def workbook_parts(sheet_data, sheet_name="sheet1.xml", shared=None, date1904=False, extra_sheets=()):
    parts = [
        ("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>'),
        ("_rels/.rels", f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>'),
    ]
    sheets = f'<sheet name="Feuil1" sheetId="1" r:id="rId1"/>'
    rels = f'<Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/{sheet_name}"/>'
    for i, (name, state) in enumerate(extra_sheets, start=2):
        sheets += f'<sheet name="{name}" sheetId="{i}" state="{state}" r:id="rId{i}"/>'
        rels += f'<Relationship Id="rId{i}" Type="{REL}/worksheet" Target="worksheets/{sheet_name}"/>'
    pr = '<workbookPr date1904="1"/>' if date1904 else ""
    parts.append(("xl/workbook.xml", f'<workbook xmlns="{MAIN}" xmlns:r="{REL}">{pr}<sheets>{sheets}</sheets></workbook>'))
    rels += f'<Relationship Id="rIdS" Type="{REL}/sharedStrings" Target="sharedStrings.xml"/>'
    rels += f'<Relationship Id="rIdT" Type="{REL}/styles" Target="styles.xml"/>'
    parts.append(("xl/_rels/workbook.xml.rels", f'<Relationships xmlns="{PKG}">{rels}</Relationships>'))
    strings = shared if shared is not None else f'<sst xmlns="{MAIN}"><si><t>Matricule</t></si><si><r><t>N</t></r><r><t>om</t></r></si></sst>'
    parts.append(("xl/sharedStrings.xml", strings))
    parts.append(("xl/styles.xml", f'<styleSheet xmlns="{MAIN}"><numFmts><numFmt numFmtId="164" formatCode="dd/mm/yyyy"/></numFmts>'
                  '<cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="46"/><xf numFmtId="164"/></cellXfs></styleSheet>'))
    parts.append((f"xl/worksheets/{sheet_name}", f'<worksheet xmlns="{MAIN}"><dimension ref="A1:C3"/><sheetData>{sheet_data}</sheetData></worksheet>'))
    return parts


def zip_of(parts):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for name, data in parts:
            archive.writestr(name, data if isinstance(data, bytes) else data.encode("utf-8"))
    return out.getvalue()


def set_declared_size(data, name, size):
    """Rewrites the uncompressed size of `name` in its local header and central directory entry."""
    data = bytearray(data)
    encoded = name.encode("utf-8")
    pos = 0
    while True:
        pos = data.find(b"PK\x03\x04", pos)
        if pos < 0:
            break
        name_len = struct.unpack_from("<H", data, pos + 26)[0]
        if data[pos + 30:pos + 30 + name_len] == encoded:
            struct.pack_into("<I", data, pos + 22, size)
        pos += 4
    pos = 0
    while True:
        pos = data.find(b"PK\x01\x02", pos)
        if pos < 0:
            break
        name_len = struct.unpack_from("<H", data, pos + 28)[0]
        if data[pos + 46:pos + 46 + name_len] == encoded:
            struct.pack_into("<I", data, pos + 24, size)
        pos += 4
    return bytes(data)


def overlapping(data):
    """Points every central directory entry after the first at the first entry's local header."""
    data = bytearray(data)
    pos = data.find(b"PK\x01\x02")
    first = struct.unpack_from("<I", data, pos + 42)[0]
    pos = data.find(b"PK\x01\x02", pos + 4)
    while pos >= 0:
        struct.pack_into("<I", data, pos + 42, first)
        pos = data.find(b"PK\x01\x02", pos + 4)
    return bytes(data)


ROWS = ('<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="inlineStr"><is><t>Date</t></is></c></row>'
        '<row r="2"><c r="A2"><v>5.0</v></c><c r="B2"><v>0.1</v></c><c r="C2" s="1"><v>45356.6</v></c></row>'
        '<row r="3"><c r="A3" t="d"><v>2024-03-05</v></c><c r="B3" t="str"><v>x</v></c><c r="C3" s="3"><v>60</v></c></row>')


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def main():
    write(CSV_DIR, "semicolon", ";Matricule;Prénom;Nom\nE1;Sara;Alaoui\n;;\n")
    write(CSV_DIR, "comma_quoted", ',\ufeff\ufeffa,b\n"x,y\r\nz","il dit ""oui"""\n')
    write(CSV_DIR, "tab", "\x02a\tb\r\n1\t2\r\n\r\n3\t4")
    write(CSV_DIR, "bad_quote", ';a;b\n"ab"c;z\n')

    write(XLSX_DIR, "plain.xlsx", zip_of(workbook_parts(ROWS)))
    write(XLSX_DIR, "date1904.xlsx", zip_of(workbook_parts(ROWS, date1904=True, extra_sheets=[("Masquée", "hidden")])))
    write(XLSX_DIR, "upper_sheet_XML.xlsx", zip_of(workbook_parts(ROWS + '<row r="4"><c r="A4"><f>1</f></c></row>', sheet_name="sheet1.XML")))
    empty_strings = f'<sst xmlns="{MAIN}">' + "<si><t/></si>" * (4 * 1024 * 1024 // 13) + "</sst>"
    write(XLSX_DIR, "empty_shared_strings.xlsx", zip_of(workbook_parts(ROWS, shared=empty_strings)))
    laughs = ('<!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">'
              '<!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">]>')
    parts = workbook_parts(ROWS, shared=laughs + f'<sst xmlns="{MAIN}"><si><t>&lol3;</t></si></sst>')
    write(XLSX_DIR, "doctype_entities.xlsx", zip_of(parts))
    deep = "<a>" * 100000 + "</a>" * 100000
    write(XLSX_DIR, "deep_nesting.xlsx", zip_of(workbook_parts(ROWS) + [("docProps/deep.xml", deep)]))
    bomb = b"\0" * (40 * 1024 * 1024)
    write(XLSX_DIR, "bomb_honest.xlsx", zip_of(workbook_parts(ROWS) + [("docProps/bomb.xml", bomb)]))
    lying = zip_of(workbook_parts(ROWS) + [("docProps/bomb.xml", bomb)])
    write(XLSX_DIR, "bomb_lying.xlsx", set_declared_size(lying, "docProps/bomb.xml", 1000))
    write(XLSX_DIR, "overlapping.xlsx", overlapping(zip_of(workbook_parts(ROWS))))


if __name__ == "__main__":
    main()
