#!/bin/bash
# The sample BBS's Alt-F1: who is on this node, from the door's *N *F *L *T *B codes, and the room
# left on the BBS's disk. Waits for a key, so that the sysop can read it before the door redraws
# its screen.
node=${1:-?} first=${2:-} last=${3:-} minutes=${4:-?} baud=${5:-0}
bbs=$(cd "$(dirname "$0")/.." && pwd)
if [ "$baud" = 0 ]; then link="a local call"; else link="$baud bps"; fi
echo "Node $node: $first $last, $minutes minutes left, $link."
echo
df -h "$bbs"
echo
read -rsn1 -p "Press a key to go back to the door." _ || true
echo
