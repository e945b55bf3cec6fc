#!/usr/bin/env bash
# Checks a Windows module's format and export table against what hosts expect.
# Usage: check-dll-exports.sh x86|x86_64 MODULE
# Prints one line per check ("ok" or "FAIL"); exits non-zero on any failure.
set -euo pipefail

arch="$1" module="$2"
case "$arch" in
    x86)
        objdump=i686-w64-mingw32-objdump
        format=pei-i386
        expected="ExitDll GetPluginFactory InitDll _GetPluginFactory@0" ;;
    x86_64)
        objdump=x86_64-w64-mingw32-objdump
        format=pei-x86-64
        expected="ExitDll GetPluginFactory InitDll" ;;
    *) echo "check-dll-exports.sh: unknown architecture '$arch'" >&2; exit 2 ;;
esac

status=0
check() { # check MESSAGE COMMAND...
    local message="$1"; shift
    if "$@"; then echo "ok   $message"; else echo "FAIL $message"; status=1; fi
}

if [ ! -f "$module" ]; then
    echo "FAIL $arch module exists ($module)"
    exit 1
fi

headers="$("$objdump" -f -p "$module")"
actual_format="$(sed -n 's/.*file format \(.*\)$/\1/p' <<< "$headers" | sed -n 1p)"
check "$arch module is $format (found: $actual_format)" test "$actual_format" = "$format"

# The names of the export table, from objdump's "[Ordinal/Name Pointer] Table".
exports="$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/ s/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p' <<< "$headers" \
    | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"
check "$arch module exports exactly: $expected (found: ${exports:-nothing})" test "$exports" = "$expected"

# Every export must point into the module itself: a forwarder would name another DLL.
# Each name leads to the same function as GetPluginFactory, or to a function of its own.
export_address() { # export_address NAME: the RVA the export table gives NAME
    local index
    index="$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/ s/^[[:space:]]*\[ *\([0-9]*\)\] '"$1"'$/\1/p' <<< "$headers")"
    [ -n "$index" ] && sed -n 's/^[[:space:]]*\[ *'"$index"'\] +base\[ *[0-9]*\] *\([0-9a-f]*\) Export RVA$/\1/p' <<< "$headers"
}
if [ "$arch" = x86 ]; then
    same_function() { [ -n "$(export_address GetPluginFactory)" ] \
        && [ "$(export_address GetPluginFactory)" = "$(export_address _GetPluginFactory@0)" ]; }
    check "$arch module: GetPluginFactory and _GetPluginFactory@0 are the same function" same_function
fi

no_forwarders() { ! grep -q 'Forwarder RVA' <<< "$headers"; }
check "$arch module forwards no export to another DLL" no_forwarders

exit $status
