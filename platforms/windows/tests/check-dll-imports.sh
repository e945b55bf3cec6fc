#!/usr/bin/env bash
# Checks that a Windows module imports only DLLs that every Windows installation has: the
# C++ runtime, libgcc, winpthread, zlib and the image codecs must all be linked in.
# Usage: check-dll-imports.sh x86|x86_64 MODULE
set -euo pipefail

arch="$1" module="$2"
case "$arch" in
    x86) objdump=i686-w64-mingw32-objdump ;;
    x86_64) objdump=x86_64-w64-mingw32-objdump ;;
    *) echo "check-dll-imports.sh: unknown architecture '$arch'" >&2; exit 2 ;;
esac

# Windows' own DLLs that the framework and the runtime may use (lower case).
system_dlls=" advapi32.dll comctl32.dll comdlg32.dll crypt32.dll d2d1.dll dwmapi.dll dwrite.dll
  dxgi.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll rpcrt4.dll
  setupapi.dll shell32.dll shlwapi.dll user32.dll uxtheme.dll version.dll winhttp.dll
  wininet.dll winmm.dll ws2_32.dll wsock32.dll "

imports="$("$objdump" -p "$module" | sed -n 's/^[[:space:]]*DLL Name: \(.*\)$/\1/p' \
    | tr 'A-Z' 'a-z' | LC_ALL=C sort -u | tr '\n' ' ' | sed 's/ $//')"

unexpected=()
for dll in $imports; do
    case "$dll" in
        api-ms-win-*) ;; # the system's API sets
        *) [[ "$system_dlls" == *" $dll "* ]] || unexpected+=("$dll") ;;
    esac
done

if [ -z "$imports" ]; then
    echo "FAIL $arch module has an import table"
    exit 1
fi
if [ ${#unexpected[@]} -eq 0 ]; then
    echo "ok   $arch module imports only system DLLs ($imports)"
else
    echo "FAIL $arch module imports only system DLLs: also ${unexpected[*]}"
    exit 1
fi
