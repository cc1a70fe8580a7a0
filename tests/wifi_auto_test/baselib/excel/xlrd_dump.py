#!/usr/bin/python3
"""Independent check of a saved workbook: prints what xlrd reads from it as JSON.

For every sheet: name, used rows and columns, merged ranges, and per cell its value
(numbers as numbers, text as text) and formatting record index; plus, for each XF used by a
cell, the font weight, fill pattern and colour, borders and number format text.
"""
import json
import sys

import xlrd


def main(path):
    book = xlrd.open_workbook(path, formatting_info=True)
    out = {"sheets": [], "xf": {}}
    used = set()
    for sh in book.sheets():
        cells = []
        for r in range(sh.nrows):
            row = []
            for c in range(sh.ncols):
                cell = sh.cell(r, c)
                v = cell.value
                if cell.ctype == xlrd.XL_CELL_BOOLEAN:
                    v = float(v)
                elif cell.ctype == xlrd.XL_CELL_ERROR:
                    v = xlrd.error_text_from_code.get(v, "#ERR")
                xf = sh.cell_xf_index(r, c)
                used.add(xf)
                row.append([v, xf])
            cells.append(row)
        widths = {str(k): v.width for k, v in sh.colinfo_map.items()}
        out["sheets"].append({"name": sh.name, "nrows": sh.nrows, "ncols": sh.ncols,
                              "merged": [list(m) for m in sh.merged_cells], "cells": cells,
                              "widths": widths})
    for xf in sorted(used):
        if xf < 0 or xf >= len(book.xf_list):
            continue
        rec = book.xf_list[xf]
        font = book.font_list[rec.font_index]
        fmt = book.format_map.get(rec.format_key)
        b = rec.border
        out["xf"][str(xf)] = {
            "bold": font.weight >= 700,
            "pattern": rec.background.fill_pattern,
            "colour": rec.background.pattern_colour_index,
            "borders": [b.left_line_style, b.right_line_style, b.top_line_style, b.bottom_line_style],
            "format": fmt.format_str if fmt else "",
        }
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
