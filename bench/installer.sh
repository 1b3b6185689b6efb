#!/usr/bin/env bash
# The installer's figures on this machine: how long making Setup_Quorvel takes and how large it
# is, how long an unattended install takes and how much memory it needs, how long the
# uninstaller runs. Everything happens in a temporary home; nothing is installed elsewhere.
# Usage: bench/installer.sh [BUILD_DIR]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/Documents" "$home/Desktop" "$home/runtime" && chmod 700 "$home/runtime"
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
  XDG_RUNTIME_DIR=$home/runtime QV_TESTING=1 QV_PROMPT_LOG=$home/prompts QT_QPA_PLATFORM=offscreen

ninja -C "$build" >/dev/null  # everything else first: only the payload step is timed
rm -f "$build/stage/Setup_Quorvel"
/usr/bin/time -f "making Setup_Quorvel: %e s (max RSS %M kB)" ninja -C "$build" stage/Setup_Quorvel >/dev/null
echo "Setup_Quorvel: $(stat -c %s "$build/stage/Setup_Quorvel") bytes, $("$build/stage/Setup_Quorvel" --list | wc -l) entries"
/usr/bin/time -f "unattended install: %e s (max RSS %M kB)" \
  "$build/stage/Setup_Quorvel" --install-to "$home/Documents/Brindlewick" >/dev/null
echo "installed: $(du -sb "$home/Documents/Brindlewick/Quorvel" | cut -f1) bytes"
/usr/bin/time -f "uninstall (with its 1 s start, 10 ms a file and 1 s a folder chain): %e s" \
  "$home/Documents/Brindlewick/Quorvel/unin00000"
[ -z "$(ls -A "$home/Documents")" ] && echo "uninstalled: nothing left in Documents"
