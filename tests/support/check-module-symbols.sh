#!/bin/sh
# The program carries the WebKit engine as a module that leaves the
# program's own functions to the program (src/ui/webkit/program-exports.list).
# Every such function the module needs must be among the program's exported
# symbols; one that is missing fails only when the first page is made, with
# "undefined symbol", so it is checked here, on the built files.
#   check-module-symbols.sh <program> <module>
set -eu
program=$1
module=$2
exported=$(mktemp)
trap 'rm -f "$exported"' EXIT
nm -D --defined-only "$program" | awk '{ print $NF }' | sort -u >"$exported"
needed=$(nm -D --undefined-only "$module" | awk '{ print $NF }' | grep '5kavex' | sort -u)
if [ -z "$needed" ]; then
    echo "the module needs nothing of the program: is it the engine module?" >&2
    exit 1
fi
missing=$(printf '%s\n' "$needed" | comm -23 - "$exported")
if [ -n "$missing" ]; then
    echo "the program does not export what its web engine module needs:" >&2
    printf '%s\n' "$missing" | c++filt >&2
    exit 1
fi
echo "$(printf '%s\n' "$needed" | wc -l) symbols of the program, all exported"
