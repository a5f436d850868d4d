// The course page's own figures in Debian's headless chromium (what the page sees, browser
// included), reported, not asserted:
//   - click_play_to_status_ms: the Play button clicked from page script until Status 1 is read
//     back by the page (peer: status_read_ms, a plain read of Status); goal under 20 ms median;
//   - tick_to_face_ms: from the start of the cursor tick that changed the face (host clock) until
//     the new face is decoded in the page (reported through a page binding to this process,
//     which reads the same monotonic clock); goal under 20 ms median.
//
//   node bench/course_page_bench.mjs --host build/host/course_host
// Needs tests/browser's packages (npm ci --prefix tests/browser).
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const require = createRequire(new URL("../tests/browser/package.json", import.meta.url));
const { chromium } = require("playwright-core");
const hostBinary = process.argv[process.argv.indexOf("--host") + 1];
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)] ?? NaN;
const monotonicMs = () => Number(process.hrtime.bigint()) / 1e6;

const work = fs.mkdtempSync(path.join(os.tmpdir(), "coursehost-pagebench-"));
fs.mkdirSync(path.join(work, "cache"));
const n = 11025 * 20;
const wav = Buffer.alloc(44 + n);
wav.write("RIFF", 0); wav.writeUInt32LE(36 + n, 4); wav.write("WAVEfmt ", 8); wav.writeUInt32LE(16, 16);
wav.writeUInt16LE(1, 20); wav.writeUInt16LE(1, 22); wav.writeUInt32LE(11025, 24); wav.writeUInt32LE(11025, 28);
wav.writeUInt16LE(1, 32); wav.writeUInt16LE(8, 34); wav.write("data", 36); wav.writeUInt32LE(n, 40);
for (let i = 0; i < n; i++) wav[44 + i] = Math.round(128 + 100 * Math.sin(i * 0.25));
fs.writeFileSync(path.join(work, "cache", "tone.wav"), wav);

const host = spawn(hostBinary, [], {
  env: { ...process.env, ZEL_REGISTRY: path.join(work, "registry"), ZEL_DRIVE_ROOT: path.join(work, "drives"), ZEL_AUDIO: "virtual" },
  stdio: ["ignore", "pipe", "inherit"],
});
let printed = "";
host.stdout.on("data", (d) => (printed += d));
while (!/Course page: (\S+)/.test(printed)) await new Promise((r) => setTimeout(r, 20));
const address = /Course page: (\S+)/.exec(printed)[1];

const context = await chromium.launchPersistentContext(path.join(work, "profile"), {
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync"],
});
try {
  const page = await context.newPage();
  const faceLatencies = [];
  let recording = false;
  await page.exposeBinding("faceShown", (_, atUs) => {
    if (recording) faceLatencies.push(monotonicMs() - atUs / 1000);
  });
  await page.goto(address);
  await page.waitForFunction(() => window.player);
  await page.evaluate(async (folder) => {
    await player.put("Folderout", folder);
    await player.put("remotefile", "http://127.0.0.1/zel/tone.wav");
    await player.call("getfile");
    const control = course.controls.get(player.id);
    const show = control.showFace.bind(control);
    control.showFace = (f) => {
      show(f);
      control.face.decode().then(() => window.faceShown(f.at), () => {});
    };
  }, path.join(work, "cache") + "/");

  const timings = await page.evaluate(async () => {
    const clickToStatus = [], statusRead = [];
    for (let i = 0; i < 40; i++) {
      let t0 = performance.now();
      await player.get("Status");
      statusRead.push(performance.now() - t0);
      t0 = performance.now();
      await player.event({ type: "click", child: "Command2" });
      const status = await player.get("Status");
      clickToStatus.push(performance.now() - t0);
      if (status !== 1) throw new Error("Status " + status);
      await player.event({ type: "click", child: "Command3" });
    }
    return { clickToStatus, statusRead };
  });

  await page.evaluate(() => player.event({ type: "click", child: "Command2" }));
  recording = true;
  await page.waitForTimeout(4000);
  recording = false;
  await page.evaluate(() => player.event({ type: "click", child: "Command3" }));

  const click = median(timings.clickToStatus);
  const tick = median(faceLatencies);
  console.log(`click_play_to_status_ms median=${click.toFixed(2)} (status_read_ms median=${median(timings.statusRead).toFixed(2)}) goal_met=${click < 20 ? 1 : 0}`);
  console.log(`tick_to_face_ms median=${tick.toFixed(2)} faces=${faceLatencies.length} goal_met=${tick < 20 ? 1 : 0}`);
} finally {
  await context.close().catch(() => {});
  host.kill("SIGTERM");
  fs.rmSync(work, { recursive: true, force: true });
}
