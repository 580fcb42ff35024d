#!/bin/sh
# Runs a test program on a private session bus with an unlocked GNOME keyring as its Secret
# Service. The keyring lives in a throw-away home, so the real user's keyrings are untouched.
set -eu
home=$(mktemp -d "${TMPDIR:-/tmp}/zp-keyring-XXXXXX")
trap 'rm -rf "$home"' EXIT
HOME=$home XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run XDG_CACHE_HOME=$home/cache \
XDG_CONFIG_HOME=$home/config
export HOME XDG_DATA_HOME XDG_RUNTIME_DIR XDG_CACHE_HOME XDG_CONFIG_HOME
mkdir -p -m 0700 "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME"
dbus-run-session -- sh -c '
  # --login creates the login keyring (the default collection) and unlocks it, as PAM would.
  printf "zp-test" | gnome-keyring-daemon --login >/dev/null 2>&1 || exit 1
  gnome-keyring-daemon --start --components=secrets >/dev/null || exit 1
  ZP_EXPECT_SECRET_SERVICE=1 "$@"
' keyring "$@"
