// The course page in Debian's headless chromium: the player created by class id from an
// <object> element, opened, played, clicked, focused away and made to show a message box;
// pages from elsewhere refused. Screenshots go to the artefacts folder.
//
//   node course_page_test.mjs --host build/host/course_host --artifacts build/artifacts/browser
//
// Exit 0: passed; 1: failed; 77: no browser or no playwright-core here (skipped).
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { once } from "node:events";

import { check, chromiumOrSkip, chromiumPath, eventually, failures, options } from "./harness.mjs";

const args = options();
const hostBinary = args.host;
const artifacts = args.artifacts || path.join(os.tmpdir(), "coursehost-artifacts");
const PLAYER = "clsid:D959859E-485F-4C50-9B95-930FB66CB452";

const chromium = await chromiumOrSkip();

// An 8-bit mono 11025 Hz WAV file of `seconds` of a loud tone.
function wavFile(seconds) {
  const n = 11025 * seconds;
  const b = Buffer.alloc(44 + n);
  b.write("RIFF", 0);
  b.writeUInt32LE(36 + n, 4);
  b.write("WAVEfmt ", 8);
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20);
  b.writeUInt16LE(1, 22);
  b.writeUInt32LE(11025, 24);
  b.writeUInt32LE(11025, 28);
  b.writeUInt16LE(1, 32);
  b.writeUInt16LE(8, 34);
  b.write("data", 36);
  b.writeUInt32LE(n, 40);
  for (let i = 0; i < n; i++) b[44 + i] = Math.round(128 + 100 * Math.sin(i * 0.25));
  return b;
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), "coursehost-browser-"));
fs.mkdirSync(artifacts, { recursive: true });
fs.mkdirSync(path.join(work, "cache"));
fs.writeFileSync(path.join(work, "cache", "tone.wav"), wavFile(3));
// A course's own page, served with --pages under <address>course/, creating by program id.
fs.mkdirSync(path.join(work, "pages"));
fs.writeFileSync(path.join(work, "pages", "lesson.html"), `<!doctype html><title>lesson</title>
<div id="here"></div><script type="module">
  import { connect } from "../bridge.js";
  const course = await connect();
  const player = await course.create("norrel.audiographic", document.getElementById("here"));
  window.lesson = { status: await player.get("Status"), folder: await player.get("Folderin") };
</script>`);

const host = spawn(hostBinary, ["--pages", path.join(work, "pages")], {
  env: { ...process.env, ZEL_REGISTRY: path.join(work, "registry"), ZEL_DRIVE_ROOT: path.join(work, "drives"), ZEL_AUDIO: "virtual" },
  stdio: ["ignore", "pipe", "inherit"],
});
let printed = "";
host.stdout.on("data", (d) => (printed += d));
const address = await eventually(() => /Course page: (\S+)/.exec(printed)?.[1], 10000);
if (!address) {
  console.log("FAIL the host printed no address");
  host.kill();
  process.exit(1);
}
const hostUrl = new URL(address);

// A page of another origin (a second local server) that knows the address, token included.
const foreign = http.createServer((req, res) => {
  res.setHeader("Content-Type", "text/html");
  res.end(`<!doctype html><title>elsewhere</title><script type="module">
    const out = { imported: false, session: null, upload: null };
    try { await import(${JSON.stringify(address + "bridge.js")}); out.imported = true; } catch (e) {}
    try {
      const r = await fetch(${JSON.stringify(address + "api/session")}, { method: "POST", headers: { "Content-Type": "application/json" }, body: "{}" });
      out.session = r.status;
    } catch (e) { out.session = "blocked"; }
    try {
      const r = await fetch(${JSON.stringify(address + "api/call")}, { method: "POST", mode: "no-cors",
        headers: { "Content-Type": "text/plain" },
        body: JSON.stringify({ session: "x", id: 1, name: "Upload", args: ["/etc/passwd", "x"] }) });
      out.upload = r.type;
    } catch (e) { out.upload = "blocked"; }
    window.result = out;
  </script>`);
});
foreign.listen(0, "127.0.0.1");
await once(foreign, "listening");

const context = await chromium.launchPersistentContext(path.join(work, "profile"), {
  executablePath: chromiumPath,
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync"],
});
const shot = (page, name) => page.screenshot({ path: path.join(artifacts, `${name}.png`) });

// Counts the pixels of a colour in a PNG screenshot, decoded by the browser itself.
async function countInShot(page, png, rgb, box) {
  return page.evaluate(async ({ b64, rgb, box }) => {
    const img = new Image();
    img.src = `data:image/png;base64,${b64}`;
    await img.decode();
    const c = new OffscreenCanvas(img.width, img.height).getContext("2d");
    c.drawImage(img, 0, 0);
    const d = c.getImageData(box.x, box.y, box.w, box.h).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] === rgb[0] && d[i + 1] === rgb[1] && d[i + 2] === rgb[2]) n++;
    return n;
  }, { b64: png.toString("base64"), rgb, box });
}
// The columns of the face (as the page shows it) whose top row has a colour.
async function faceColumns(page, rgb) {
  return page.evaluate((rgb) => {
    const img = document.getElementById("player");
    if (!img.naturalWidth) return [];
    const c = new OffscreenCanvas(img.naturalWidth, img.naturalHeight).getContext("2d");
    c.drawImage(img, 0, 0);
    const d = c.getImageData(0, 3, img.naturalWidth, 1).data;
    const out = [];
    for (let x = 0; x < img.naturalWidth; x++) if (d[4 * x] === rgb[0] && d[4 * x + 1] === rgb[1] && d[4 * x + 2] === rgb[2]) out.push(x);
    return out;
  }, rgb);
}

try {
  const page = await context.newPage();
  page.on("pageerror", (e) => console.log("page error:", e.message));
  await page.goto(address);
  await page.waitForFunction(() => window.player && document.getElementById("player")?.naturalWidth > 0);
  check(await page.evaluate(() => document.getElementById("player").tagName === "IMG"), "the <object> became the player's face");

  // Open a local WAV file.
  await page.evaluate(async (file) => {
    await player.put("filename", file);
    await player.call("openit");
  }, path.join(work, "cache", "tone.wav"));
  const face = page.locator("#player");
  await eventually(async () => (await faceColumns(page, [0, 0, 255])).length > 0);
  await page.waitForTimeout(100);
  const opened = await face.screenshot({ path: path.join(artifacts, "opened.png") });
  const bars = await countInShot(page, opened, [0, 255, 0], { x: 0, y: 0, w: 416, h: 120 });
  check(bars > 2000, `the face shows bars (${bars} green pixels)`);

  // Play: Status reads 1 and the cursor moves.
  await page.evaluate(() => player.call("playit"));
  check((await page.evaluate(() => player.get("Status"))) === 1, "Status reads 1 while playing");
  const moved = await eventually(async () => ((await faceColumns(page, [255, 0, 0]))[0] ?? 0) > 5);
  check(moved, "the cursor moves on the face");
  await shot(page, "playing");

  // A click on the strip moves the start marker there.
  const box = await face.boundingBox();
  await page.mouse.click(box.x + 200, box.y + 60);
  const marker = await eventually(async () => {
    const blue = await faceColumns(page, [0, 0, 255]);
    return blue.length && Math.abs(blue[0] - 200) <= 1;
  });
  check(marker, "the start marker moved to the click");
  await shot(page, "clicked");

  // A click elsewhere on the page takes the focus away: playback stops.
  await page.mouse.click(box.x + 600, 20);
  const stopped = await eventually(async () => (await page.evaluate(() => player.get("Status"))) === 0);
  check(stopped, "a click elsewhere stops playback (Status 0)");

  // A missing file: the dialog shows the control's exact text; the call returns once answered.
  await page.evaluate((fn) => {
    window.loadDone = false;
    player.call("fileload", fn).then(() => (window.loadDone = true));
  }, path.join(work, "missing.wav"));
  await page.waitForSelector("#course-dialog[open]");
  const text = await page.textContent("#course-dialog .course-dialog-text");
  check(/^Error opening input file, rc = \d+$/.test(text), `the dialog shows the exact text ("${text}")`);
  await shot(page, "dialog");
  await page.waitForTimeout(150);
  check(!(await page.evaluate(() => window.loadDone)), "the call waits while the dialog is open");
  await page.click("#course-dialog .course-dialog-ok");
  check(await eventually(() => page.evaluate(() => window.loadDone)), "the call returns once the dialog is answered");

  // A second page at once is refused.
  const second = await context.newPage();
  await second.goto(address);
  const refusedText = await eventually(async () => {
    const t = await second.textContent("#state");
    return /Another page/.test(t) && t;
  }, 8000);
  check(!!refusedText, "a second page at once gets a clear refusal");
  await second.close();

  // A page of another origin gets nothing, even knowing the token.
  const other = await context.newPage();
  await other.goto(`http://127.0.0.1:${foreign.address().port}/`);
  const result = await other.waitForFunction(() => window.result).then((h) => h.jsonValue());
  check(!result.imported, "another origin cannot load the bridge");
  check(result.session === "blocked" || result.session === 403, `another origin cannot open a session (${result.session})`);
  check(await page.evaluate(() => player.get("Status")) === 0, "the page's own control is untouched");
  await other.close();

  // Closing the page ends its session: a course's own page can then create by program id.
  await page.close({ runBeforeUnload: true });
  const lessonPage = await context.newPage();
  await lessonPage.goto(address + "course/lesson.html");
  const lesson = await lessonPage.waitForFunction(() => window.lesson, null, { timeout: 10000 }).then((h) => h.jsonValue());
  check(lesson.status === 0 && lesson.folder === "C:\\zel\\student\\", "a course page of its own creates the player by program id after the first page closed");
  await lessonPage.close();

  // Without the token, or with a foreign Host header: 403.
  const raw = (p, headers) => new Promise((resolve) => {
    http.get({ host: "127.0.0.1", port: hostUrl.port, path: p, headers }, (r) => { r.resume(); resolve(r.statusCode); })
      .on("error", () => resolve(0));
  });
  check((await raw("/", {})) === 403, "a request without the token is refused");
  check((await raw(hostUrl.pathname, { Host: `rebound.example:${hostUrl.port}` })) === 403, "a foreign Host header is refused");
  check((await raw(hostUrl.pathname, {})) === 200, "the page itself is served");
} catch (e) {
  console.log("FAIL", e.stack || e);
  failures.push(String(e));
} finally {
  await context.close().catch(() => {});
  foreign.close();
  host.kill("SIGTERM");
  await once(host, "exit").catch(() => {});
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(failures.length ? `${failures.length} check(s) failed` : "all checks passed");
process.exit(failures.length ? 1 : 0);
