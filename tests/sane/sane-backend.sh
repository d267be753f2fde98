#!/bin/sh
# The SANE backend through scanimage, as any SANE front end loads it (the dll
# backend, SANE_CONFIG_DIR, the library on the loader's path): the device
# list, the options, and for each family and depth exactly the pixels that
# tovi-host writes for the same simulated sensor, option record and teeth.
#   sane-backend.sh <backend library folder> <tovi-host> <settings.xml> <work directory>
set -eu
library=$1 host=$2 settings=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAILED: $*" >&2; exit 1; }
export LD_LIBRARY_PATH="$library${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

# One configuration folder per family, each with one simulated sensor.
configure() { # folder, family, serial
    mkdir -p "$1"
    echo tovi > "$1/dll.conf"
    cp "$settings" "$1/settings.xml"
    printf '<simulator time_scale="0.01">\n  <sensor family="%s" serial="%s"/>\n</simulator>\n' \
        "$2" "$3" > "$1/simulator.xml"
    printf '# test configuration\ndata %s\nsimulator %s/simulator.xml\n' "$1" "$1" > "$1/tovi.conf"
}

check_family() { # family, serial, device, model, teeth for scanimage, teeth for tovi-host...
    family=$1 serial=$2 device=$3 model=$4 teeth=$5
    shift 5
    folder="$work/$family"
    configure "$folder" "$family" "$serial"
    SANE_CONFIG_DIR="$folder" scanimage -L > "$folder/list.txt" 2>&1 || fail "scanimage -L ($family)"
    grep -qF "device \`tovi:$device' is a Tovi $model intra-oral X-ray sensor" "$folder/list.txt" ||
        fail "the device list: $(cat "$folder/list.txt")"
    for depth in 8 16; do
        SANE_CONFIG_DIR="$folder" scanimage -d "tovi:$device" --depth "$depth" --teeth "$teeth" \
            --format=pnm > "$folder/scan-$depth.pnm" 2> "$folder/scan-$depth.txt" ||
            fail "scanimage $family at $depth bits: $(cat "$folder/scan-$depth.txt")"
        "$host" capture --data "$folder" --bits "$depth" "$@" --out "$folder/host-$depth.bmp" \
            > /dev/null || fail "tovi-host $family at $depth bits"
        python3 "$here/same-pixels.py" "$folder/scan-$depth.pnm" "$folder/host-$depth.bmp" ||
            fail "$family at $depth bits: scanimage and tovi-host differ"
    done
}

check_family 2000 A2000 'usb\vid_7a1c&pid_2000\a2000' "2000 class C" 30 --teeth 30
check_family TOVIRAY B0042 'usb\vid_7a1c&pid_1005\b0042' ToviRay "3, A" --teeth 3 --primary A

# The options: SANE's names, the sensor's resolution read-only, refusals.
folder="$work/2000"
device='tovi:usb\vid_7a1c&pid_2000\a2000'
SANE_CONFIG_DIR="$folder" scanimage -d "$device" -A > "$work/options.txt" 2>&1 ||
    fail "the option list"
for option in "--mode Gray" "--depth 8|16" "--resolution <int> \[1129\] \[read-only\]" \
    "--teeth <string> \[30\]" "--median None|Fast|Thorough" "--posterior-gamma 0..5" \
    "--calibration-factor" "--binned" "--threshold 1..255" "--integration-time 200..1000"; do
    grep -q -- "$option" "$work/options.txt" || fail "no option $option"
done
SANE_CONFIG_DIR="$folder" scanimage -d "$device" --binned=yes -A 2>&1 |
    grep -q -- "--resolution <int> \[564\]" || fail "binning does not halve the resolution"
if SANE_CONFIG_DIR="$folder" scanimage -d "$device" --teeth 33 > /dev/null 2>&1; then
    fail "tooth 33 was taken"
fi
if SANE_CONFIG_DIR="$folder" scanimage -d "$device" --smoothing-mask "0 x 3" > /dev/null 2>&1; then
    fail "a 0 x 3 mask was taken"
fi
if SANE_CONFIG_DIR="$work" scanimage -d "tovi:nothing" > /dev/null 2>&1; then
    fail "a scan without a sensor succeeded"
fi
# saned shares the sensor over the network; SANE's net backend scans from it.
# The net backend reaches saned only on the sane port, 6566: skipped when taken.
if python3 -c "import socket; socket.socket().bind(('127.0.0.1', 6566))" 2>/dev/null; then
    client="$work/net-client"
    mkdir -p "$client"
    echo net > "$client/dll.conf"
    printf 'connect_timeout = 10\n127.0.0.1\n' > "$client/net.conf"
    printf '127.0.0.1\nlocalhost\n' > "$folder/saned.conf"
    SANE_CONFIG_DIR="$folder" timeout 120 saned -l -o -b 127.0.0.1 -p 6566 -e -d 0 \
        > "$work/saned.txt" 2>&1 &
    saned=$!
    # Listening yet? (A probing connection would be the one client it serves.)
    for wait in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
        grep -q ":19A6 00000000:0000 0A" /proc/net/tcp && break
        sleep 0.2
    done
    SANE_CONFIG_DIR="$client" timeout 120 scanimage -d "net:127.0.0.1:$device" --teeth 30 \
        --format=pnm > "$work/net.pnm" 2> "$work/net.txt" || fail "scan through saned: $(cat "$work/net.txt")"
    wait "$saned" || true
    python3 "$here/same-pixels.py" "$work/net.pnm" "$folder/host-8.bmp" ||
        fail "saned's pixels differ from tovi-host's"
else
    echo "the sane port 6566 is taken: the saned scan is skipped"
fi
echo "sane backend: listed, scanned and the same pixels as tovi-host"
