#!/bin/sh
# The DICOM files tovi-host writes, checked with dicom3tools' dciodvfy: no
# error and no warning for single teeth, several teeth, primary teeth, both
# jaws, the whole mouth and no teeth, at both depths; and patient values that
# DICOM cannot carry refused before any capture.
#   dicom-conformance.sh <tovi-host> <plug-in> <data directory> <work directory>
set -eu
host=$1 plugin=$2 data=$3 work=$4
rm -rf "$work" && mkdir -p "$work" && cd "$work"
fail() { echo "FAILED: $*" >&2; exit 1; }
tovi() { "$host" "$@" --plugin "$plugin" --data "$data"; }
patient="--patient-name Doe^Jane --patient-id P-0042 --birth-date 19800229 --sex F --accession A1"

check() { # name, capture options...
    name=$1; shift
    for bits in 8 16; do
        # shellcheck disable=SC2086
        tovi capture --bits "$bits" "$@" $patient --out "$name-$bits.dcm" > /dev/null ||
            fail "capture $name at $bits bits"
        dciodvfy "$name-$bits.dcm" > "$name-$bits.txt" 2>&1 || true
        grep -q "^IntraoralImageForPresentation" "$name-$bits.txt" ||
            fail "$name-$bits.dcm is not an intra-oral image"
        if grep -E "^(Error|Warning)" "$name-$bits.txt"; then fail "dciodvfy on $name-$bits.dcm"; fi
    done
}
check molar --teeth 30
check front --teeth 8,9
check primary --teeth "" --primary A,B
check mixed --teeth 3 --primary K
check mouth --whole-mouth
check none --teeth ""

# The codes: SNOMED CT, the region by the jaw, the orientation by the view.
dcmdump molar-16.dcm > molar.txt
grep -q "(0008,0100) SH \[28480000\]" molar.txt || fail "tooth 30's code"
grep -q "(0008,0104) LO \[Mandible\]" molar.txt || fail "tooth 30's region"
grep -q "(0020,0020) CS \[A\\\\F\]" molar.txt || fail "tooth 30's orientation"
grep -q "(0010,0020) LO \[P-0042\]" molar.txt || fail "the patient ID"
if grep -q "SRT\|ISO3950" molar.txt; then fail "an old coding scheme"; fi
dcmdump none-8.dcm | grep -q "(0008,0104) LO \[Right and left\]" || fail "the side without teeth"

# A series shares its study and series; each capture is an instance of its own.
tovi capture --count 2 --teeth 30 $patient --study-uid 1.2.826.0.1.3680043.9.7.1 \
    --out series.dcm > /dev/null || fail "a series"
for index in 1 2; do dcmdump "series-$index.dcm" > "series-$index.txt"; done
grep -q "(0020,000d) UI \[1.2.826.0.1.3680043.9.7.1\]" series-1.txt || fail "the host's study UID"
[ "$(grep "(0020,000e)" series-1.txt)" = "$(grep "(0020,000e)" series-2.txt)" ] ||
    fail "the series differs between the captures of one series"
grep -q "(0020,0013) IS \[2\]" series-2.txt || fail "the second instance number"

refused() { # expected message, options...
    message=$1; shift
    status=0
    tovi capture "$@" --out refused.dcm > refused.txt 2>&1 || status=$?
    [ "$status" -ne 0 ] || fail "accepted $*"
    grep -qF "$message" refused.txt || fail "$* gave: $(head -1 refused.txt)"
    [ ! -e refused.dcm ] || fail "captured despite $*"
}
refused "the birth date must be a date YYYYMMDD that exists" --birth-date 20230229
refused "the birth date must be a date YYYYMMDD" --birth-date 1980-02-29
refused "the birth date lies in the future" --birth-date 29991231
refused "the sex must be M, F or O" --sex female
refused "more than five parts" --patient-name "A^B^C^D^E^F"
refused "more than three groups" --patient-name "A=B=C=D"
refused "no backslash" --patient-id 'P\1'
refused "longer than 16 characters" --accession 12345678901234567
refused "the study UID must be" --study-uid 1.02.3
refused "an archive is given as AET@HOST:PORT" --send localhost:104
refused "an AE title is 1 to 16" --send "A_VERY_LONG_AE_TITLE@localhost:104"
echo "dicom conformance: all files clean"
