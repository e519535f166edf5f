#!/bin/sh
# Installs playwright-core from package-lock.json into node_modules/ unless the locked version is already there.
# Held under a lock on the lock file, since several build trees may run their script tests at once.
set -eu
cd "$(dirname "$0")"
exec flock package-lock.json sh -c '
  wanted=$(node -p "require(\"./package-lock.json\").packages[\"node_modules/playwright-core\"].version")
  have=$(node -p "try { require(\"./node_modules/playwright-core/package.json\").version } catch (e) { \"\" }")
  if [ "$wanted" = "$have" ]; then
    echo "playwright-core $have present"
  else
    npm ci --no-audit --no-fund
  fi'
