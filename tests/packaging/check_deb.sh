#!/usr/bin/env bash
# Makes the Debian package from the build's install rules into a folder of its own and checks
# it with dpkg-deb only: nothing is installed on the machine.
# Usage: check_deb.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$out"/quorvel_"$version"_*.deb 2>/dev/null | head -1 || true)
[ -n "$deb" ] || fail "no quorvel_${version}_<arch>.deb in: $(ls "$out")"
[ "$(basename "$deb")" = "quorvel_${version}_$(dpkg --print-architecture).deb" ] || fail "file name $(basename "$deb")"

info=$(dpkg-deb --info "$deb")
grep -qx " Package: quorvel" <<<"$info" || fail "package name"
grep -qx " Version: $version" <<<"$info" || fail "version"
depends=$(grep "^ Depends:" <<<"$info")
for library in libavcodec59 libavformat59 libavfilter8 libswscale6 libsdl2-2.0-0 libqt6widgets6 libqt6core6; do
  grep -q "$library" <<<"$depends" || fail "no dependency on $library: $depends"
done

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for file in Quorvel quorvel-cli Upgrade Help.html Updata.dat Complete.wav Data/libqvengine.so Data/OldFilm.Dat \
            Example/Animated/01.gif Example/Animated/073.gif Example/Protection/19.png; do
  grep -qx "./opt/Brindlewick/Quorvel/$file" <<<"$contents" || fail "missing /opt/Brindlewick/Quorvel/$file"
done
grep -qx "./opt/Brindlewick/Quorvel/Example/User/" <<<"$contents" || fail "missing Example/User"
pictures=$(grep -cE '^\./opt/Brindlewick/Quorvel/Example/[A-Za-z]+/[0-9]+\.(png|gif)$' <<<"$contents" || true)
[ "$pictures" = 213 ] || fail "$pictures gallery pictures"
grep -qx "./usr/share/applications/quorvel.desktop" <<<"$contents" || fail "menu entry"
grep -qx "./usr/share/icons/hicolor/scalable/apps/quorvel.svg" <<<"$contents" || fail "icon"
# Debian's packages provide the libraries, and dpkg removes the package.
if grep -qE 'unin00000|Data/lib(av|sw|SDL)' <<<"$contents"; then fail "carries the uninstaller or library copies"; fi
# The programs are stripped, executable, and the menu entry starts the installed one.
dpkg-deb -x "$deb" "$out/root"
[ -x "$out/root/opt/Brindlewick/Quorvel/Quorvel" ] || fail "Quorvel not executable"
if readelf -S "$out/root/opt/Brindlewick/Quorvel/Quorvel" | grep -q debug_info; then fail "not stripped"; fi
grep -qx "Exec=/opt/Brindlewick/Quorvel/Quorvel" "$out/root/usr/share/applications/quorvel.desktop" || fail "Exec"
echo "1 passed, 0 failed"
