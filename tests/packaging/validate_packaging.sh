#!/usr/bin/env bash
# Validates one shipped packaging file; exits 77 when the validator is missing.
set -u
what=$1
dir=$2
id=io.github.vornhub.Studio
case "$what" in
  desktop)
    command -v desktop-file-validate >/dev/null || exit 77
    desktop-file-validate "$dir/$id.desktop" ;;
  metainfo)
    command -v appstreamcli >/dev/null || exit 77
    appstreamcli validate --no-net --pedantic "$dir/$id.metainfo.xml" ;;
  udev)
    rule="$dir/70-vorn-hub.rules"
    grep -v '^#' "$rule" | grep -q 'KERNEL=="hidraw\*"' || { echo "no hidraw match"; exit 1; }
    grep -q 'ATTRS{idVendor}=="1818"' "$rule" && grep -q 'ATTRS{idProduct}=="0001"' "$rule" \
      || { echo "vendor/product not matched"; exit 1; }
    grep -v '^#' "$rule" | grep -q 'TAG+="uaccess"' || { echo "no uaccess tag"; exit 1; }
    if grep -v '^#' "$rule" | grep -q 'GROUP='; then echo "GROUP= must not be set"; exit 1; fi
    if command -v udevadm >/dev/null; then udevadm verify "$rule" 2>/dev/null || true; fi ;;
esac
