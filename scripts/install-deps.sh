#!/usr/bin/env bash
# Installs the Debian packages the console, its tests and tools need (run as root on a fresh machine).
# (fonts-wqy-microhei carries the full-width colon some captions end with; LibreOffice and Gnumeric
# make the clipboard fixtures and reopen the workbooks the spreadsheet tests save; ser2net stands
# in front of simulated DUTs for the network port tests; PostgreSQL and Chromium serve the results
# store and report tests; the Qt 6 packages build the second configuration; clang-format checks
# the sources' layout; pyvisa with its pure-Python backend is the independent SCPI client the
# tester simulator's test drives.)
set -euo pipefail
PKGS=(build-essential cmake pkg-config qtbase5-dev libqt5serialport5-dev
      zlib1g-dev python3-xlrd fonts-dejavu-core fonts-wqy-microhei xvfb xauth
      libreoffice-calc-nogui gnumeric
      ser2net clang-format python3-pyvisa-py
      libyaml-cpp-dev libqt5sql5-sqlite libqt5sql5-psql postgresql chromium
      qt6-base-dev qt6-serialport-dev libqt6sql6-sqlite libqt6sql6-psql)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
