#!/usr/bin/env bash
# Saves every sample power limit workbook once with LibreOffice and once with Gnumeric, so the
# generator tests can check that workbooks saved by those programs give the same images.
# usage (from a configured build): tests/power_limit/office/make_fixtures.sh BUILD_DIR
# Needs: libreoffice-calc (soffice) and gnumeric (ssconvert).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: make_fixtures.sh BUILD_DIR}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bin/tav-plt-samples" "$work/root"
mkdir -p "$here/libreoffice" "$here/gnumeric" "$work/lo"
for src in "$work/root/TX_Power_setting/"*.xls; do
  name="$(basename "$src")"
  HOME="$work/home" soffice --headless --norestore --convert-to 'xls:MS Excel 97' --outdir "$work/lo" "$src" >/dev/null
  cp "$work/lo/$name" "$here/libreoffice/$name"
  ssconvert --export-type=Gnumeric_Excel:excel_biff8 "$src" "$here/gnumeric/$name" 2>/dev/null
done
ls -l "$here/libreoffice" "$here/gnumeric"
