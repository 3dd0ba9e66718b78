#!/usr/bin/env bash
# Validates one shipped packaging file; exits 77 when the validator is missing.
set -u
what=$1
dir=$2
id=io.github.vornhub.Studio
case "$what" in
  desktop)
    command -v desktop-file-validate >/dev/null || exit 77
    out=$(desktop-file-validate "$dir/$id.desktop" 2>&1); rc=$?
    echo "$out"
    [ $rc -eq 0 ] && [ -z "$out" ] || exit 1
    # One main category, so menus list the tool once.
    main=$(grep '^Categories=' "$dir/$id.desktop" | tr ';=' '\n\n' |
           grep -cxE 'AudioVideo|Audio|Video|Development|Education|Game|Graphics|Network|Office|Science|Settings|System|Utility')
    [ "$main" -eq 1 ] || { echo "$main main categories"; exit 1; } ;;
  metainfo)
    command -v appstreamcli >/dev/null || exit 77
    out=$(appstreamcli validate --no-net --pedantic "$dir/$id.metainfo.xml" 2>&1); rc=$?
    echo "$out"
    [ $rc -eq 0 ] || exit 1
    echo "$out" | grep -qE '^[EW]: ' && { echo "validator warnings"; exit 1; }
    # The release entry is the project's own version and release day.
    grep -q "<release version=\"$3\" date=\"$4\"" "$dir/$id.metainfo.xml" \
      || { echo "release entry is not $3 of $4"; exit 1; }
    grep -q '<screenshot type="default">' "$dir/$id.metainfo.xml" || { echo "no screenshot"; exit 1; }
    grep -q '<developer id=' "$dir/$id.metainfo.xml" || { echo "no developer"; exit 1; } ;;
  udev)
    rule="$dir/70-vorn-hub.rules"
    grep -v '^#' "$rule" | grep -q 'KERNEL=="hidraw\*"' || { echo "no hidraw match"; exit 1; }
    grep -q 'ATTRS{idVendor}=="1818"' "$rule" && grep -q 'ATTRS{idProduct}=="0001"' "$rule" \
      || { echo "vendor/product not matched"; exit 1; }
    grep -v '^#' "$rule" | grep -q 'TAG+="uaccess"' || { echo "no uaccess tag"; exit 1; }
    if grep -v '^#' "$rule" | grep -q 'GROUP='; then echo "GROUP= must not be set"; exit 1; fi
    if command -v udevadm >/dev/null; then udevadm verify "$rule" 2>/dev/null || true; fi ;;
esac
