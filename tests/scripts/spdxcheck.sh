#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source file says its licence in its first lines (after a script's #! line): the C++
# sources, the CMake files, the scripts, the forms and resource lists, the manual pages. A new
# file without it fails here, with its name.
set -euo pipefail
top="${1:?usage: spdxcheck.sh SOURCE_ROOT}"
cd "$top"
tag='SPDX-License-Identifier: GPL-3.0-or-later'
mapfile -t files < <(
    {
        echo CMakeLists.txt
        find src tools tests bench fuzz install \
            -path tests/data -prune -o -path fuzz/corpus -prune -o \
            \( -name '*.cpp' -o -name '*.h' -o -name CMakeLists.txt -o -name '*.cmake' \
            -o -name '*.sh' -o -name '*.ui' -o -name '*.qrc' -o -name '*.1' \) -type f -print
        find scripts -maxdepth 1 -type f
    } | sort
)
missing=()
for file in "${files[@]}"; do
    head -n 2 "$file" | grep -qF "$tag" || missing+=("$file")
done
if ((${#missing[@]})); then
    echo "spdxcheck: no \"$tag\" in the first two lines of:"
    printf '  %s\n' "${missing[@]}"
    exit 1
fi
echo "spdxcheck: ${#files[@]} source files name their licence"
