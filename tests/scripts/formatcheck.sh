#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every C++ source of the project is laid out as .clang-format says: any difference fails, with
# the lines where it is. A hand-aligned table stays as it is between "// clang-format off" and
# "// clang-format on". (clang-format counts a Han character as two columns: a text too wide
# for a line is split into two literals.)
set -euo pipefail
top="${1:?usage: formatcheck.sh SOURCE_ROOT}"
cd "$top"
format=clang-format-14
if ! command -v "$format" >/dev/null; then
    echo "formatcheck: $format is not installed; scripts/setup installs it" >&2
    exit 1
fi
files=$(find src tools tests bench fuzz install -name '*.cpp' -o -name '*.h' | sort)
if ! xargs -d '\n' -n 16 -P "$(nproc)" "$format" --dry-run -Werror <<<"$files"; then
    echo "formatcheck: lay these out with: $format -i FILE (or fence a table, see above)"
    exit 1
fi
echo "formatcheck: $(wc -l <<<"$files") sources as .clang-format lays them out"
