#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/setup beside another install: the package lists' lock held for the first tries of
# apt-get update, dpkg's lock held so that an install that does not wait for it fails. Setup
# runs against stand-ins for dpkg-query, apt-get, sudo, id and sleep, never the real ones.
set -euo pipefail
setup="${1:?usage: setupcheck.sh PATH/TO/scripts/setup}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fake="$work/bin"
mkdir "$fake"

cat >"$fake/dpkg-query" <<'EOF'
#!/usr/bin/env bash
# Every package is installed but xdotool.
[ "${*: -1}" = xdotool ] && exit 1
printf 'install ok installed'
EOF

cat >"$fake/apt-get" <<'EOF'
#!/usr/bin/env bash
# Notes each call. The lists' lock is held for the first FAKE_LOCKED_UPDATES updates;
# FAKE_UPDATE_ERROR fails every update for another reason; dpkg's lock is held for an install
# that does not wait for it.
state=$FAKE_STATE
echo "apt-get $* (LC_ALL=${LC_ALL:-})" >>"$state/calls"
command=""
for arg; do
    case $arg in update | install) command=$arg ;; esac
done
if [ "$command" = update ]; then
    if [ -n "${FAKE_UPDATE_ERROR:-}" ]; then
        echo "E: The repository 'http://deb.example.org bookworm Release' does not have a Release file." >&2
        exit 100
    fi
    updates=$(($(cat "$state/updates" 2>/dev/null || echo 0) + 1))
    echo "$updates" >"$state/updates"
    if [ "$updates" -le "${FAKE_LOCKED_UPDATES:-0}" ]; then
        echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
        echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
        exit 100
    fi
elif [ "$command" = install ]; then
    case " $* " in
    *" DPkg::Lock::Timeout="[1-9]*) ;;
    *)
        echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
        echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
        exit 100
        ;;
    esac
fi
EOF

cat >"$fake/sudo" <<'EOF'
#!/usr/bin/env bash
echo "sudo $1" >>"$FAKE_STATE/calls"
exec "$@"
EOF

cat >"$fake/id" <<'EOF'
#!/usr/bin/env bash
[ "${1:-}" = -u ] && { echo 1000; exit 0; }
exec /usr/bin/id "$@"
EOF

cat >"$fake/sleep" <<'EOF'
#!/usr/bin/env bash
echo "sleep $*" >>"$FAKE_STATE/calls"
EOF
chmod +x "$fake"/*

for tool in dpkg-query apt-get sudo id sleep; do
    found=$(PATH="$fake:$PATH" command -v "$tool")
    [ "$found" = "$fake/$tool" ] || { echo "FAIL: $tool resolves to $found, not the stand-in"; exit 1; }
done

failures=0
shown=""
# One line a failed check; the case's calls and setup's output once, under its first.
fail() {
    echo "FAIL ($case): $*"
    if [ "$shown" != "$case" ]; then
        sed 's/^/    /' "$state/calls" "$state/out"
        shown=$case
    fi
    failures=$((failures + 1))
}

# Runs setup with the stand-ins; the case's settings come as VAR=value arguments.
run() {
    case=$1
    shift
    state="$work/$case"
    mkdir "$state"
    touch "$state/calls"
    status=0
    env PATH="$fake:$PATH" FAKE_STATE="$state" "$@" bash "$setup" >"$state/out" 2>&1 || status=$?
}
count() { grep -c -- "$1" "$state/calls" || true; }

run "lists locked twice" FAKE_LOCKED_UPDATES=2
[ "$status" -eq 0 ] || fail "setup exited with $status"
[ "$(count '^apt-get .*update')" -eq 3 ] || fail "expected three updates"
[ "$(count '^sleep')" -eq 2 ] || fail "expected a wait after each refused update"
grep -q '^apt-get .*DPkg::Lock::Timeout=[1-9].* install .*xdotool' "$state/calls" || fail "no install that waits for dpkg's lock"
[ "$(count '^apt-get .*install')" -eq 1 ] || fail "expected one install"
grep -q 'xdotool' "$state/out" || fail "setup did not say what it installs"
[ "$(count '^sudo')" -eq 4 ] || fail "expected every apt-get through sudo"
[ "$(count '(LC_ALL=C)')" -eq 4 ] || fail "apt-get not run in the C locale"

run "lists locked for good" FAKE_LOCKED_UPDATES=1000000
[ "$status" -ne 0 ] || fail "setup reported success"
[ "$(count '^apt-get .*install')" -eq 0 ] || fail "installed after a failed update"
grep -q 'busy with another program' "$state/out" || fail "no word of the busy package manager"
[ "$(count '^apt-get .*update')" -le 200 ] || fail "no end to the tries"

run "update fails otherwise" FAKE_UPDATE_ERROR=1
[ "$status" -ne 0 ] || fail "setup reported success"
[ "$(count '^apt-get')" -eq 1 ] || fail "a failure that is not a lock was tried again"
[ "$(count '^sleep')" -eq 0 ] || fail "waited on a failure that is not a lock"

[ "$failures" -eq 0 ] && echo "setupcheck: every case passed"
exit $((failures > 0))
