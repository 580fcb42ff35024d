#!/bin/sh
# Runs a test program on a private session bus with an unlocked GNOME keyring as its Secret
# Service. The keyring lives in a throw-away home, so the real user's keyrings are untouched.
#
# The program gets a temporary folder of its own, too: a program that passed has removed what
# it made there (its test home, and those of the processes it started), so anything left is a
# leak, reported as a failure; without this check the removal of the throw-away home would hide it.
set -eu
home=$(mktemp -d "${TMPDIR:-/tmp}/zp-keyring-XXXXXX")
trap 'rm -rf "$home"' EXIT
HOME=$home XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run XDG_CACHE_HOME=$home/cache \
XDG_CONFIG_HOME=$home/config ZP_PROGRAM_TMPDIR=$home/tmp
export HOME XDG_DATA_HOME XDG_RUNTIME_DIR XDG_CACHE_HOME XDG_CONFIG_HOME ZP_PROGRAM_TMPDIR
mkdir -p -m 0700 "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$ZP_PROGRAM_TMPDIR"
status=0
dbus-run-session -- sh -c '
  # --login creates the login keyring (the default collection) and unlocks it, as PAM would.
  printf "zp-test" | gnome-keyring-daemon --login >/dev/null 2>&1 || exit 1
  gnome-keyring-daemon --start --components=secrets >/dev/null || exit 1
  TMPDIR=$ZP_PROGRAM_TMPDIR ZP_EXPECT_SECRET_SERVICE=1 "$@"
' keyring "$@" || status=$?
if [ "$status" -eq 0 ] && [ -n "$(ls -A "$ZP_PROGRAM_TMPDIR")" ]; then
  echo "store_secret_service.sh: the program passed but left this in its temporary folder:" >&2
  ls -lAR "$ZP_PROGRAM_TMPDIR" >&2
  status=1
fi
exit "$status"
