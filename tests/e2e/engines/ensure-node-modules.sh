#!/bin/sh
# Installs the game engines of package-lock.json into node_modules/ unless the locked versions are already there.
# Held under a lock on the lock file, since several build trees may run their e2e tests at once.
set -eu
cd "$(dirname "$0")"
exec flock package-lock.json sh -c '
  if node -e "
    const lock = require(\"./package-lock.json\").packages;
    for (const name of Object.keys(require(\"./package.json\").devDependencies)) {
      let have = \"\";
      try { have = require(\"./node_modules/\" + name + \"/package.json\").version; } catch (e) {}
      if (have !== lock[\"node_modules/\" + name].version) process.exit(1);
    }"; then
    echo "the locked engines are present"
  else
    npm ci --no-audit --no-fund
  fi'
