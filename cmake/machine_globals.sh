#!/bin/sh
# cmake/machine_globals.sh NM MACHINE_HEADER OUTSIDE_LIST LIBRARY...
# Every mutable global of the libraries' objects (writable data: .bss, .data and their
# thread-local kinds, in anonymous namespaces and function scopes too) must be a running
# record of MACHINE_PARTS in the machine header, or stand on the list of what stays
# outside the machine ("object | symbol | reason" lines). Fails naming every other one.
set -e
nm_tool=$1
header=$2
list=$3
shift 3

records=$(sed -n 's/^ *X([a-z0-9_]*, *\([A-Za-z0-9_]*\)).*/\1/p' "$header")
[ -n "$records" ] || { echo "machine_globals: no MACHINE_PARTS in $header"; exit 1; }

"$nm_tool" -C --defined-only -f sysv "$@" | awk -v records="$records" -v list="$list" '
function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
BEGIN {
    n = split(records, r, "\n")
    for (i = 1; i <= n; i++) part[r[i]] = 1
    while ((getline line < list) > 0) {
        if (line ~ /^[ \t]*(#|$)/) continue
        split(line, f, "|")
        outside[trim(f[1]) "|" trim(f[2])] = 1
    }
    FS = "|"
}
/^Symbols from / {
    object = $0
    sub(/^.*\[/, "", object)
    sub(/\.o\]:$/, "", object)
    next
}
NF >= 7 && ($4 ~ /OBJECT|TLS/) {
    name = trim($1)
    section = trim($7)
    if (section !~ /^\.(bss|data|tbss|tdata)/ || section ~ /^\.data\.rel\.ro/) next
    # The exception personality routine, the guards of function-scope statics and the
    # one-definition indicators of the AddressSanitizer.
    if (name == "DW.ref.__gxx_personality_v0" || name ~ /^guard variable for / || name ~ /^__odr_asan\./) next
    gsub(/\[abi:cxx11\]/, "", name)
    if (name in part || (object "|" name) in outside) next
    unknown = unknown "  " object ": " name "\n"
}
END {
    if (unknown == "") exit 0
    printf "Mutable globals that are no part of the machine (MACHINE_PARTS in app/machine.h)\n"
    printf "and not on the list of what stays outside it (app/outside_machine.txt):\n%s", unknown
    exit 1
}'
