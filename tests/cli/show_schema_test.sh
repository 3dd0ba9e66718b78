#!/usr/bin/env bash
# vorn-hub show --json from a real vorn-hub-sim process, checked against its JSON schema.
set -u
bin=$1
schema=$2
python3 -c 'import jsonschema' 2>/dev/null || { echo "python3 jsonschema missing"; exit 77; }
work=$(mktemp -d)
sim=
cleanup() { [ -n "$sim" ] && kill "$sim" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
"$bin/vorn-hub-sim" --socket "$work/hub.sock" 2>/dev/null &
sim=$!
for _ in $(seq 100); do [ -S "$work/hub.sock" ] && break; sleep 0.05; done
VORN_HUB_SOCKET="$work/hub.sock" "$bin/vorn-hub" show --json >"$work/show.json" || { echo "FAIL: show"; exit 1; }
python3 - "$schema" "$work/show.json" <<'PY'
import json, sys, jsonschema
schema = json.load(open(sys.argv[1]))
jsonschema.Draft202012Validator.check_schema(schema)
jsonschema.validate(json.load(open(sys.argv[2])), schema, cls=jsonschema.Draft202012Validator)
# A document that breaks the schema is caught, so the check itself works.
bad = json.load(open(sys.argv[2])); bad["leds"][0]["rgb"] = "red"
try:
    jsonschema.validate(bad, schema, cls=jsonschema.Draft202012Validator)
    sys.exit("FAIL: a bad document passed")
except jsonschema.ValidationError:
    pass
print("show --json matches its schema")
PY
