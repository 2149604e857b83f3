// Start-up failures of the setup hook end the process with their text. (A
// memory database that cannot be opened is not one: ai_memory_damaged.test.mjs.)
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { APP } from "./lib.mjs";

const ROOT = process.env.KZ_E2E_ROOT;

function start(env, cwd) {
  const runtime = mkdtempSync(join(ROOT, "run-"));
  chmodSync(runtime, 0o700);
  return spawnSync(APP, [], { env: { ...process.env, XDG_RUNTIME_DIR: runtime, ...env }, cwd, timeout: 20000, encoding: "utf8" });
}

test("setup failures end start-up with their text", () => {
  const base = mkdtempSync(join(ROOT, "startup-"));
  const blocked = join(base, "blocked");
  mkdirSync(blocked);
  // A file where the data folder should be.
  writeFileSync(join(blocked, "cc.quarnfeld.KestrovaneDezar"), "");
  const cases = [
    // no absolute base for the data folder
    [{ HOME: "relative-home", XDG_DATA_HOME: "relative-data" }, /^Failed to setup app: unknown path$/m],
    [{ HOME: join(base, "home"), XDG_DATA_HOME: blocked }, /^Failed to setup app: File exists: .*KestrovaneDezar$/m],
  ];
  for (const [env, message] of cases) {
    const r = start(
      { XDG_CONFIG_HOME: join(base, "config"), XDG_CACHE_HOME: join(base, "cache"), ...env },
      base,
    );
    assert.equal(r.status, 1, r.stderr);
    assert.match(r.stderr, message);
  }
});
