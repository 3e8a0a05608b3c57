#!/usr/bin/env bash
# The headless host beside other IRC clients on the same floods, through the shared
# peer harness: a fake server floods each client and times it until it answers an
# end marker; the null reader is the transport's ceiling.
# Usage: bench/peers.sh BUILD_DIR [CASES] [REPS]
#   BUILD_DIR  a Release build holding velmo-core-cli (make bench-peers makes one)
#   CASES      default privmsg:100000,privmsg:1000000,churn:100000
# PEER_BENCH_DIR names the harness (default ../shared/bench-peers beside the checkout).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:?usage: bench/peers.sh BUILD_DIR [CASES] [REPS]}")
cases=${2:-privmsg:100000,privmsg:1000000,churn:100000}
reps=${3:-3}
harness=${PEER_BENCH_DIR:-../shared/bench-peers}
[ -d "$harness" ] || { echo "peer harness not found: $harness (set PEER_BENCH_DIR)" >&2; exit 1; }

# A writable copy inside the build folder; the peers are Debian packages.
work="$build/bench-peers"
rm -rf "$work" && cp -r "$harness" "$work"
sudo -n true 2>/dev/null && as_root=(sudo -n) || as_root=()
if ! command -v hexchat >/dev/null || ! command -v irssi >/dev/null || ! command -v weechat-headless >/dev/null; then
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    weechat-headless irssi tmux hexchat xvfb xauth imagemagick time gcc libc6-dev >/dev/null
fi
gcc -O2 -Wall -Wextra -o "$work/nullclient" "$work/nullclient.c"

cd "$work"
python3 bench.py --clients null,custom,hexchat,irssi,weechat --custom-name velmo-core-cli \
  --custom-cmd "$work/velmo-client.sh $build/velmo-core-cli {port} {nick}" \
  --cases "$cases" --reps "$reps" --out "$work/results.csv"
python3 summarize.py "$work/results.csv"
