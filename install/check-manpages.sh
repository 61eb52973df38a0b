#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Each program's manual pages, the English one and the Chinese one, name the options and the exit
# statuses that its --help names: no more, no fewer.
set -euo pipefail
programs="${1:?usage: manpagecheck.sh PROGRAM_FOLDER MAN_FOLDER PROGRAM...}"
man="${2:?usage: manpagecheck.sh PROGRAM_FOLDER MAN_FOLDER PROGRAM...}"
shift 2

# The options of a --help: the rows of its options that begin with a dash.
help_options() {
    sed -n '/^选项：/,/^$/p' | grep -oE '^  (-h, )?--[a-z-]+' | grep -oE -- '--[a-z-]+' | sort -u
}
help_statuses() {
    sed -n '/^退出状态：/,$p' | grep -oE '^  [0-9]+ ' | tr -d ' ' | sort -u
}
# The options of a page: the tag of every item of its options section (the line after .TP).
page_options() {
    awk '/^\.SH/ { options = ($2 == "OPTIONS" || $2 == "选项") } options && tag { print; tag = 0 } /^\.TP/ { tag = 1 }' "$1" |
        sed 's/\\-/-/g' | grep -oE -- '--[a-z-]+' | sort -u
}
# The statuses of a page: "0 when …" in English, "0：…" in Chinese.
page_statuses() {
    awk '/^\.SH/ { exit_section = ($2 == "EXIT" || $2 == "退出状态"); next } exit_section' "$1" |
        grep -oE '(^|[ ,；])[0-9]+( when| for|：)' | grep -oE '[0-9]+' | sort -u
}

failed=0
for program in "$@"; do
    help=$("$programs/$program" --help)
    for page in "$man/$program.1" "$man/zh_CN/$program.1"; do
        if [ ! -f "$page" ]; then
            echo "$program: no manual page $page"
            failed=1
            continue
        fi
        if ! diff=$(diff <(help_options <<<"$help") <(page_options "$page")); then
            echo "$page: its options differ from $program --help (< only in --help, > only in the page):"
            echo "$diff"
            failed=1
        fi
        if ! diff=$(diff <(help_statuses <<<"$help") <(page_statuses "$page")); then
            echo "$page: its exit statuses differ from $program --help (< only in --help, > only in the page):"
            echo "$diff"
            failed=1
        fi
    done
done
exit "$failed"
