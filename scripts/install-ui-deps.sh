#!/usr/bin/env bash
# Installs the front end's npm packages from the committed package-lock.json, only when
# ui/node_modules is missing or older than the lock file. Needs no standard input.
set -euo pipefail
cd "$(dirname "$0")/../ui"
marker=node_modules/.package-lock.json
if [ -f "$marker" ] && [ ! package-lock.json -nt "$marker" ]; then
  exit 0
fi
echo "Installing the front end's npm packages"
# Packages already in npm's cache are taken from it without asking the registry about each.
npm ci --prefer-offline --no-audit --no-fund </dev/null
