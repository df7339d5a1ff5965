#!/bin/sh
# Runs a test program with a home and XDG folders of its own, made empty for it and removed after it,
# so that no test reads or writes the user's settings, desktop entries or thumbnails.
home=$(mktemp -d "${TMPDIR:-/tmp}/lensbrook-test-home.XXXXXX") || exit 1
# The X server's cookie stays where it was found.
if [ -z "${XAUTHORITY:-}" ] && [ -n "${HOME:-}" ] && [ -f "$HOME/.Xauthority" ]; then
  export XAUTHORITY="$HOME/.Xauthority"
fi
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
"$@"
status=$?
rm -rf "$home"
exit $status
