#!/usr/bin/env bash
# vorn-hub-sim answers --version and --help, and its manual page names every option its
# help lists.
set -u
sim=$1
page=$2
fail() { echo "FAIL: $*"; exit 1; }
version=$("$sim" --version) || fail "--version exits $?"
[[ $version =~ ^vorn-hub-sim\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version says '$version'"
help=$("$sim" --help) || fail "--help exits $?"
for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
  grep -q -- "${option//-/\\\\-}" "$page" || fail "the manual page lacks $option"
done
"$sim" --bogus >/dev/null 2>&1
[ $? -eq 2 ] || fail "an unknown option is not a usage error"
if command -v groff >/dev/null; then
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff: $warnings"
fi
echo "vorn-hub-sim: --version, --help and the manual page agree"
