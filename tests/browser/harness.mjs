// What the browser tests share: their command-line options, Debian's chromium through
// playwright-core (or a skip, exit 77, when either is missing), and the checks they report.
import fs from "node:fs";

// "--name value" pairs of the command line, as an object.
export function options(argv = process.argv.slice(2)) {
  return Object.fromEntries(
    argv.reduce((acc, a, i, all) => (a.startsWith("--") ? [...acc, [a.slice(2), all[i + 1]]] : acc), []),
  );
}

export const chromiumPath = process.env.CHROMIUM || "/usr/bin/chromium";

// playwright-core's chromium launcher; exits 77 (skipped) when the browser or the package is missing.
export async function chromiumOrSkip() {
  let chromium;
  try {
    ({ chromium } = await import("playwright-core"));
  } catch {
    console.log("SKIP: playwright-core is not installed (npm ci in tests/browser)");
    process.exit(77);
  }
  if (!fs.existsSync(chromiumPath)) {
    console.log(`SKIP: no browser at ${chromiumPath}`);
    process.exit(77);
  }
  return chromium;
}

// Each check prints a line; the failed ones are kept for the summary and the exit status.
export const failures = [];
export function check(ok, what) {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
  if (!ok) failures.push(what);
  return ok;
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `fn` until it answers something true or `ms` have passed; answers its last value.
export async function eventually(fn, ms = 4000, every = 25) {
  const until = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v || Date.now() > until) return v;
    await sleep(every);
  }
}
