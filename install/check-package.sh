#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-package.sh CPACK BUILD_DIR VERSION: makes the Debian package from the build tree and checks
# it as an operator gets it. lintian finds no error in it; it holds no database file; unpacked
# into a scratch root (dpkg -x), it serves a user who is not root, with a home of their own:
# borvik-mkdb makes the files in that user's data folder, the desk starts on them offscreen, its
# overdue sweep writes its flags there, a second start finds them, and borvik-backup makes its
# backup there.
set -euo pipefail

cpack=$1
build=$2
version=$3

fail() {
    echo "package check: $*" >&2
    exit 1
}

for tool in lintian dpkg-deb dpkg-shlibdeps sqlite3 setpriv timeout; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup installs it)"
done

work=$(mktemp -d /tmp/borvik-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

# The package, as the README says to make it.
if ! (cd "$build" && "$cpack" -G DEB -B "$work/out") >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack failed"
fi
deb=$work/out/borvik_${version}_amd64.deb
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work/out")"

echo "package check: lintian $(basename "$deb")"
lintian --fail-on error "$deb" 2>&1 | grep -v '^running with root privileges' || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports an error"

if dpkg-deb -c "$deb" | grep -q '\.mdb$'; then
    fail "the package holds a database file"
fi
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libsqlite3-0 fonts-wqy-microhei fonts-arphic-ukai; do
    [[ $depends == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done

root=$work/root
dpkg-deb -x "$deb" "$root"

# A user who is not root, with a fresh home and nothing of this shell's environment: this user
# when it is not root, else nobody (root ignores file modes, and CI runs as root).
home=$work/home
mkdir "$home"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups --)
    chown nobody: "$home"
fi
run_as_user() {
    "${as_user[@]}" env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 TZ=UTC QT_QPA_PLATFORM=offscreen \
        ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} "$@"
}

data=$home/.local/share/Borvik
cd_file=$data/光盘借用管理.mdb
book_file=$data/图书借用.mdb

# One command makes both files, with loans due in the past.
made=$(run_as_user "$root/usr/bin/borvik-mkdb" --sample) || fail "borvik-mkdb failed: $made"
echo "$made"
[[ $made == *"已生成：$cd_file"* && $made == *"已生成：$book_file"* ]] || fail "borvik-mkdb did not name $data"
for file in "$cd_file" "$book_file"; do
    [ -f "$file" ] || fail "no $file"
    [ "$(stat -c %u "$file")" -eq "$(stat -c %u "$home")" ] || fail "$file does not belong to the user"
done

start_desk() {
    local errors=$work/desk.err
    if ! run_as_user BORVIK_TEST_QUIT_WHEN_SHOWN=1 timeout 120 "$root/usr/bin/borvik" 2>"$errors"; then
        cat "$errors" >&2
        fail "the desk did not start ($1)"
    fi
}
# The loans due before today that lack their overdue flag, CDs and books; and every flag.
unflagged() {
    sqlite3 "$cd_file" "SELECT count(*) FROM 光盘管理 WHERE 归还日期 < date('now') AND 是否超时 IS NOT '是'"
    sqlite3 "$book_file" "SELECT count(*) FROM 图书 WHERE 归还日期 < date('now') AND 是否超时 IS NOT '是'"
}
flags() {
    sqlite3 "$cd_file" "SELECT group_concat(coalesce(是否超时, '-'), '') FROM 光盘管理"
    sqlite3 "$book_file" "SELECT group_concat(coalesce(是否超时, '-'), '') FROM 图书"
}

before=$(unflagged | paste -sd ' ')
[ "$before" != "0 0" ] || fail "the sample has no loan for the sweep to flag"
start_desk "first start"
after=$(unflagged | paste -sd ' ')
[ "$after" = "0 0" ] || fail "the sweep left overdue loans unflagged (CDs, books: $after)"
swept=$(flags)
start_desk "second start"
[ "$(flags)" = "$swept" ] || fail "the second start changed the flags"

# The backups go into the user's data folder too.
if [ -x "$root/usr/bin/borvik-backup" ]; then
    backup=$(run_as_user "$root/usr/bin/borvik-backup" 2>&1) || fail "borvik-backup failed: $backup"
    echo "$backup"
    copies=("$data"/备份/*/图书借用.mdb)
    [ -f "${copies[0]}" ] || fail "borvik-backup made no backup in $data/备份"
    [ "$(stat -c %u "${copies[0]}")" -eq "$(stat -c %u "$home")" ] || fail "the backup does not belong to the user"
fi

# Nothing was written into the program's own folders.
if find "$root" -name '*.mdb*' | grep -q .; then
    fail "files were written beside the program: $(find "$root" -name '*.mdb*')"
fi
echo "package check: $(basename "$deb") serves $(run_as_user id -un) from $data" \
    "(overdue loans without a flag before the first start, CDs and books: $before)"
