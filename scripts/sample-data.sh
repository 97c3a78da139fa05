#!/usr/bin/env bash
# Writes generated sample device data files into a folder (default:
# sample-data/), to try the download window without a device:
#   <folder>/Oximeter/OXIMETER.DAT   a recording oximeter's volume
#   <folder>/RM-44/RM-44.DAT         an oximeter and thermometer's volume
#   <folder>/KV-71/KV-71.DAT         a sleep screener's volume
# Installs what is missing and builds the generator first.
set -euo pipefail
cd "$(dirname "$0")/.."
folder="${1:-sample-data}"
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target tl_sample_datafiles
build/tests/tl_sample_datafiles "$folder"
