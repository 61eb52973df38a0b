#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A comment in the sources says what the code does. One that begins with a step number ("// 4.",
# "// 3. and 4. The two lists.") points into a numbered list the reader does not have. (A step
# number is short: a line of a comment that wraps at a year, "// 9999.", is no step.)
set -euo pipefail
top="${1:?usage: stepcomments.sh SOURCE_ROOT}"
if hits=$(grep -rnE --include='*.cpp' --include='*.h' '//[[:space:]]*[0-9]{1,2}\.([[:space:]]|$)' "$top/src" "$top/tools"); then
    echo "comments that begin with a step number; say in words what the step does:"
    echo "$hits"
    exit 1
fi
