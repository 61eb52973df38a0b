#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# clang-tidy, with the checks of .clang-tidy, on every source of src/ as the build compiles it
# (its compile_commands.json), the headers of src/ it includes too; any finding fails. A source
# that passed is checked again once the build has compiled it again (it, a header it includes or
# its options changed) or .clang-tidy has changed: the passes are remembered in BUILD_DIR/tidy/.
set -euo pipefail
top="${1:?usage: tidycheck.sh SOURCE_ROOT BUILD_DIR}"
build="${2:?usage: tidycheck.sh SOURCE_ROOT BUILD_DIR}"
top=$(cd "$top" && pwd)
build=$(cd "$build" && pwd)
tidy=clang-tidy-14
if ! command -v "$tidy" >/dev/null; then
    echo "tidycheck: $tidy is not installed; scripts/setup installs it" >&2
    exit 1
fi

# Each source of src/ with its object file (the "-o" of its command).
sources=$(awk -v src="$top/src/" '
    /^ *"directory":/ { dir = $2; gsub(/[",]/, "", dir) }
    /^ *"command":/ { object = ""; for (i = 1; i <= NF; ++i) if ($i == "-o") object = $(i + 1) }
    /^ *"file":/ {
        file = $2; gsub(/[",]/, "", file)
        if (index(file, src) == 1 && object != "") print file, (object ~ /^\// ? object : dir "/" object)
    }
' "$build/compile_commands.json")
if [ -z "$sources" ]; then
    echo "tidycheck: $build/compile_commands.json names no source of src/" >&2
    exit 1
fi

passes="$build/tidy"
mkdir -p "$passes"
stale=()
while read -r file object; do
    pass="$passes/${file#"$top/"}.passed"
    if [ -e "$pass" ] && [ -e "$object" ] && [ "$object" -ot "$pass" ] && [ "$top/.clang-tidy" -ot "$pass" ] &&
        [ "$0" -ot "$pass" ]; then
        continue
    fi
    rm -f "$pass"
    mkdir -p "$(dirname "$pass")"
    stale+=("$file" "$pass")
done <<<"$sources"
total=$(wc -l <<<"$sources")
if [ "${#stale[@]}" -eq 0 ]; then
    echo "tidycheck: the $total sources of src/ passed and have not been compiled again since"
    exit 0
fi
echo "tidycheck: $((${#stale[@]} / 2)) of the $total sources of src/"

# g++'s options that clang does not know are no finding, and the compiler's own warnings are the
# build's business (-Werror there), not this check's.
printf '%s\0' "${stale[@]}" | xargs -0 -n 2 -P "$(nproc)" sh -c '
    if "$0" -p "$1" --quiet --warnings-as-errors="*" --header-filter="^$2/src/" \
        --extra-arg=-Wno-unknown-warning-option --extra-arg=-Wno-error "$3" >"$4.log" 2>&1; then
        rm -f "$4.log"
        touch "$4"
    fi' "$tidy" "$build" "$top"

failed=0
for ((i = 1; i < ${#stale[@]}; i += 2)); do
    if [ ! -e "${stale[i]}" ]; then
        failed=$((failed + 1))
        grep -v -e '^[0-9]* warnings\? \(and [0-9]* errors\? \)\?generated' -e '^Suppressed' \
            -e '^Use -header-filter' "${stale[i]}.log" || true
    fi
done
if [ "$failed" -gt 0 ]; then
    echo "tidycheck: findings in $failed sources (checks in $top/.clang-tidy)"
    exit 1
fi
