#!/usr/bin/env bash
# Runs the game headless with no configuration server and checks what it reported.
set -euo pipefail
game="$1"
script="$2"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
"$game" --headless --script "$script" --data_dir="$data" --server_url=http://127.0.0.1:9/api
grep -q "built-in configuration taken" "$data/quenby-glint.log"
log="$data/analytics.jsonl"
grep -q '"event":"sdk_start","properties":{"sdk_version":"1.4.0"}' "$log"
grep -Eq '"event":"config_game_request","properties":\{"client_time":"[0-9]{12}","language":"[a-z-]+","sim":false\}' "$log"
grep -Eq '"event":"config_request","properties":\{"request_start":"[0-9]{12}"\}' "$log"
if grep -q '"event":"config_game_response"' "$log"; then
  echo "config_game_response must not follow the built-in configuration" >&2
  exit 1
fi
echo "offline start: ok"
