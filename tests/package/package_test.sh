#!/usr/bin/env bash
# Makes the Debian package from a built tree, unpacks it into a temporary root and runs the
# command-line program from there. Arguments: the build folder and the project's version.
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }
shopt -s nullglob
debs=("$work"/out/atualizador_*.deb)
[[ ${#debs[@]} -eq 1 ]] || { echo "expected one package, found ${#debs[@]}" >&2; exit 1; }

root="$work/root"
dpkg-deb -x "${debs[0]}" "$root"
for file in usr/bin/atualizador-cli usr/share/applications/atualizador.desktop \
            usr/share/icons/hicolor/scalable/apps/atualizador.svg; do
  [[ -f "$root/$file" ]] || { echo "missing from the package: $file" >&2; exit 1; }
done
if grep -q '^ATUALIZADOR_GUI:BOOL=ON' "$build/CMakeCache.txt"; then
  [[ -x "$root/usr/bin/atualizador" ]] || { echo "missing from the package: atualizador" >&2; exit 1; }
fi
dpkg-deb -f "${debs[0]}" Depends | grep -q 'libmariadb' ||
  { echo "the package does not depend on the MariaDB client library" >&2; exit 1; }

out=$("$root/usr/bin/atualizador-cli" --version)
[[ "$out" == "atualizador-cli $version" ]] || { echo "--version printed: $out" >&2; exit 1; }
echo "ok: ${debs[0]##*/} installs and runs: $out"
