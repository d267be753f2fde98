#!/bin/sh
# The module check must refuse the module built wrong, naming each fault.
#   check-pe-finds.sh CHECK MODULE LISTING
set -u
output=$("$1" "$2" "$3" 2.0.0.1)
status=$?
printf '%s\n' "$output"
[ "$status" -eq 1 ] || { echo "the check passed a wrong module"; exit 1; }
for finding in "SEDCaptureImage returns with ret \[4\], not ret 8" \
    "export table differs: extra \['Stray'\]" \
    "SEDQuickCaptureImage does not share the entry point of SEDCaptureImage" \
    "lacks DYNAMIC_BASE" "lacks NX_COMPAT" "no version resource"; do
    printf '%s\n' "$output" | grep -q "$finding" || { echo "not found: $finding"; exit 1; }
done
echo "the wrong module was refused for each of its faults"
