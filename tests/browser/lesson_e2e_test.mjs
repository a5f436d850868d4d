// The example lesson from start to end, as a student goes through it: ./run.sh starts the web
// server, the FTP server and the course host in a private network namespace; Debian's headless
// chromium opens the lesson, watches the teacher's download, plays, clicks, records from the
// virtual input, compares and hands in. Screenshots of every step go to the artefacts folder.
//
//   node lesson_e2e_test.mjs --run ./run.sh --build build --artifacts build/artifacts/lesson
//
// Exit 0: passed; 1: failed; 77: no browser, no playwright-core or no unshare here (skipped).
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

import { check, chromiumOrSkip, chromiumPath, eventually as poll, failures, options, sleep } from "./harness.mjs";

const args = options();
const runScript = path.resolve(args.run || "run.sh");
const buildDir = path.resolve(args.build || "build");
const artifacts = path.resolve(args.artifacts || path.join(buildDir, "artifacts", "lesson"));

const chromium = await chromiumOrSkip();

// The servers hold fixed loopback ports (80, 21): the whole test runs in a network namespace
// of its own, browser included.
if (process.env.ZEL_LESSON_TEST_NETNS !== "1") {
  const inner = spawnSync(
    "unshare",
    ["-n", "sh", "-c", 'ip link set lo up && exec "$0" "$@"', process.execPath, ...process.argv.slice(1)],
    { stdio: "inherit", env: { ...process.env, ZEL_LESSON_TEST_NETNS: "1" } },
  );
  if (inner.error?.code === "ENOENT") {
    console.log("SKIP: no unshare here");
    process.exit(77);
  }
  process.exit(inner.status ?? 1);
}

const eventually = (fn, ms = 5000) => poll(fn, ms, 50);

// A WAV file as the recorder writes it: RIFF/WAVE, PCM mono 11025 Hz 8-bit, a data chunk
// running to the end of the file. Answers what is wrong, or the samples.
function parseRecording(b) {
  if (b.length < 44 || b.toString("latin1", 0, 4) !== "RIFF" || b.toString("latin1", 8, 12) !== "WAVE") return { error: "not RIFF/WAVE" };
  if (b.readUInt32LE(4) !== b.length - 8) return { error: `RIFF size ${b.readUInt32LE(4)}, file ${b.length}` };
  let at = 12;
  let fmt = null;
  while (at + 8 <= b.length) {
    const id = b.toString("latin1", at, at + 4);
    const size = b.readUInt32LE(at + 4);
    if (id === "fmt ") {
      fmt = { tag: b.readUInt16LE(at + 8), channels: b.readUInt16LE(at + 10), rate: b.readUInt32LE(at + 12), bits: b.readUInt16LE(at + 22) };
    } else if (id === "data") {
      if (!fmt) return { error: "data before fmt" };
      if (fmt.tag !== 1 || fmt.channels !== 1 || fmt.rate !== 11025 || fmt.bits !== 8) return { error: `format ${JSON.stringify(fmt)}` };
      if (size + (size & 1) !== b.length - (at + 8)) return { error: `data size ${size}, header ${at + 8}, file ${b.length}` };
      return { samples: b.subarray(at + 8) };
    }
    at += 8 + size + (size & 1);
  }
  return { error: "no data chunk" };
}

// A Windows-form path of the controls under the drive root: C:\a\b -> <root>/c/a/b.
function driveFile(root, winPath) {
  const m = /^([A-Za-z]):[\\/](.*)$/.exec(winPath || "");
  return m ? path.join(root, m[1].toLowerCase(), ...m[2].split(/[\\/]/)) : null;
}

function refused(port) {
  return new Promise((resolve) => {
    const s = net.connect({ host: "127.0.0.1", port });
    s.on("connect", () => { s.destroy(); resolve(false); });
    s.on("error", () => resolve(true));
  });
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), "lesson-e2e-"));
fs.chmodSync(work, 0o755); // the web server's workers read the teacher's recording under it
const lessonDir = path.join(work, "lesson");
fs.rmSync(artifacts, { recursive: true, force: true }); // this run's pictures only
fs.mkdirSync(artifacts, { recursive: true });

const run = spawn(runScript, [], {
  cwd: path.dirname(runScript),
  env: { ...process.env, ZEL_RUN_SKIP_SETUP: "1", ZEL_BUILD_DIR: buildDir, ZEL_LESSON_DIR: lessonDir },
  stdio: ["ignore", "pipe", "inherit"],
});
let printed = "";
run.stdout.on("data", (d) => {
  printed += d;
  process.stdout.write(`run.sh: ${d}`);
});
const runExit = new Promise((resolve) => run.on("exit", (code, signal) => resolve({ code, signal })));

let context;
let page;
try {
  const ready = await eventually(() => /^Ready\. Press Ctrl-C to stop\.$/m.test(printed), 45000);
  if (!check(ready, "run.sh says it is ready")) throw new Error("run.sh did not get ready");
  const lessonUrl = /^Lesson: (\S+)$/m.exec(printed)?.[1];
  const courseUrl = /^Course page: (\S+)$/m.exec(printed)?.[1];
  check(!!lessonUrl && !!courseUrl && lessonUrl.startsWith(`${courseUrl}course/lesson/index.html`),
        `the lesson's address lies under the course page (${lessonUrl})`);

  context = await chromium.launchPersistentContext(path.join(work, "profile"), {
    executablePath: chromiumPath,
    headless: true,
    viewport: { width: 900, height: 1000 },
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
  page = await context.newPage();
  page.on("pageerror", (e) => check(false, `no error in the page (${e.message})`));
  const shot = (name, full = false) => page.screenshot({ path: path.join(artifacts, `${name}.png`), fullPage: full });
  // Every face the teacher's player shows, in order, from the first one on.
  // And every failure the page reports to the student.
  await page.addInitScript(() => {
    window.teacherFaces = [];
    window.reportedErrors = [];
    new MutationObserver((changes) => {
      for (const c of changes) {
        if (c.type === "attributes" && c.target.id === "teacher" && c.target.src) window.teacherFaces.push(c.target.src);
        for (const n of c.addedNodes) if (n.classList?.contains("error")) window.reportedErrors.push(n.textContent);
      }
    }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ["src"] });
  });
  const noDialog = async (when) => {
    const text = await page.locator("#course-dialog[open] .course-dialog-text").textContent({ timeout: 50 }).catch(() => null);
    return check(text === null, `no message box ${when}${text ? ` ("${text}")` : ""}`);
  };

  // ---- 1. Listen: the download shows its progress, then the bars.
  // Over loopback the whole file arrives within one tick of the download monitor; a link of
  // 2 Mbit/s (in this test's own namespace, only while the page loads) lets the progress show.
  const slowLink = spawnSync("tc", ["qdisc", "add", "dev", "lo", "root", "tbf", "rate", "2mbit", "burst", "80kb", "latency", "2s"]);
  check(slowLink.status === 0, `the loopback link is slowed for the download (${slowLink.stderr || slowLink.error || "tc"})`);
  await page.goto(lessonUrl);
  await page.waitForSelector('#teacher-state[data-state="ready"]', { timeout: 20000 });
  if (slowLink.status === 0) spawnSync("tc", ["qdisc", "del", "dev", "lo", "root"]);
  await noDialog("after the download");
  await shot("1-downloaded");
  // Each face sorted into: progress (a green bar and percentage over the white strip), bars
  // (black bars on the green strip), or other.
  const looks = await page.evaluate(async () => {
    const out = [];
    for (const src of window.teacherFaces) {
      const img = new Image();
      img.src = src;
      await img.decode();
      const c = new OffscreenCanvas(img.width, img.height).getContext("2d");
      c.drawImage(img, 0, 0);
      const d = c.getImageData(3, 3, img.width - 6, 112).data;
      let white = 0, green = 0, black = 0;
      for (let i = 0; i < d.length; i += 4) {
        const [r, g, b] = [d[i], d[i + 1], d[i + 2]];
        if (r === 255 && g === 255 && b === 255) white++;
        else if (r === 0 && g === 255 && b === 0) green++;
        else if (r === 0 && g === 0 && b === 0) black++;
      }
      const n = d.length / 4;
      const progress = green > 20 && white > n / 20 && black < 20;
      const bars = green > n / 4 && black > 500 && white < n / 20;
      out.push(progress ? "progress" : bars ? "bars" : "other");
    }
    return out;
  });
  const frames = await page.evaluate(() => window.teacherFaces);
  frames.forEach((src, i) => fs.writeFileSync(path.join(artifacts, `1-teacher-face-${i}-${looks[i]}.png`),
                                               Buffer.from(src.split(",")[1], "base64")));
  const firstBars = looks.indexOf("bars");
  check(looks.indexOf("progress") !== -1 && looks.indexOf("progress") < firstBars,
        `the strip shows the download's progress, then bars (${looks.join(" ")})`);
  check(firstBars !== -1 && looks.at(-1) === "bars", "the strip ends with the bars");

  // Pixels of the teacher's face as shown now: the columns whose row y has a colour.
  const columns = (rgb, y = 3) => page.evaluate(({ rgb, y }) => {
    const img = document.getElementById("teacher");
    const c = new OffscreenCanvas(img.naturalWidth, img.naturalHeight).getContext("2d");
    c.drawImage(img, 0, 0);
    const d = c.getImageData(0, y, img.naturalWidth, 1).data;
    const out = [];
    for (let x = 0; x < img.naturalWidth; x++) if (d[4 * x] === rgb[0] && d[4 * x + 1] === rgb[1] && d[4 * x + 2] === rgb[2]) out.push(x);
    return out;
  }, { rgb, y });
  const RED = [255, 0, 0], BLUE = [0, 0, 255];
  const status = () => page.evaluate(() => window.lesson.teacher.get("Status"));

  // Play (at a speed of the page's choice): Status 1 and the cursor moves.
  await page.selectOption("#speed", "0.75");
  await page.click('[data-player="teacher"] [data-action="play"]');
  check(await eventually(async () => (await status()) === 1), "Play sets Status 1");
  const at0 = (await columns(RED))[0] ?? 0;
  const moved = await eventually(async () => ((await columns(RED))[0] ?? 0) > at0 + 5);
  check(moved, "the cursor moves while playing");
  check(await eventually(async () => (await page.textContent("#teacher-state")) === "playing"), "the page shows the player's state");
  await shot("2-playing");

  // A click on the strip moves the start there; playback goes on from it.
  const face = await page.locator("#teacher").boundingBox();
  await page.mouse.click(face.x + 200, face.y + 60);
  check(await eventually(async () => {
    const blue = await columns(BLUE);
    return blue.length > 0 && Math.abs(blue[0] - 200) <= 1;
  }), "a click on the strip moves the start marker there");
  check(await eventually(async () => ((await columns(RED))[0] ?? 0) > 201), "the cursor runs on from the new start");
  check((await status()) === 1, "playback goes on from the new start");
  await shot("3-start-moved");

  // A click elsewhere on the page stops playback.
  await page.mouse.click(face.x + 300, 30);
  check(await eventually(async () => (await status()) === 0), "a click elsewhere on the page stops playback");

  // Keyboard: Space plays, Space again pauses, Escape stops.
  const keys = [[" ", 1], [" ", 2], ["Space", 1], ["Escape", 0]];
  for (const [key, expected] of keys) {
    await page.keyboard.press(key);
    check(await eventually(async () => (await status()) === expected), `key ${JSON.stringify(key)} gives Status ${expected}`);
  }

  // ---- 2. Record: a few seconds from the virtual input, with the recorder's own buttons.
  const rec = await page.locator("#recorder").boundingBox();
  await page.mouse.click(rec.x + 35, rec.y + 155); // "Start"
  await page.waitForSelector('#recording-state[data-state="recording"]', { timeout: 5000 });
  await sleep(3500);
  await shot("4-recording");
  await page.mouse.click(rec.x + 109, rec.y + 155); // "Stop"
  await page.waitForSelector('#recording-state[data-state="done"]', { timeout: 5000 });
  await noDialog("after recording");
  const sFile = await page.textContent("#recording-state");
  const drive = path.join(lessonDir, "drive");
  const recorded = driveFile(drive, sFile);
  check(!!recorded && recorded.startsWith(path.join(drive, "c", "zel", "student") + path.sep) && fs.existsSync(recorded),
        `the recording is in the student's folder (${sFile})`);
  const recording = recorded && fs.existsSync(recorded) ? fs.readFileSync(recorded) : Buffer.alloc(0);
  const wav = parseRecording(recording);
  if (check(!wav.error, `the recording is a well-formed WAV file${wav.error ? ` (${wav.error})` : ""}`)) {
    check(wav.samples.length >= 2 * 11025, `it holds a few seconds (${(wav.samples.length / 11025).toFixed(1)} s)`);
    const loud = wav.samples.filter((s) => Math.abs(s - 128) > 16).length;
    check(loud > 2000, `it is not silence (${loud} samples away from 128 by more than 16)`);
  }

  // ---- 3. Compare: two series, GetLaud's values of each player.
  await page.click("#compare-button");
  await page.waitForSelector('#profiles[data-state="drawn"]', { timeout: 10000 });
  await noDialog("after comparing");
  await shot("5-compared");
  const plotted = await page.evaluate(() => [...document.querySelectorAll("#profiles [data-series]")].map((g) => ({
    name: g.dataset.series,
    values: JSON.parse(g.dataset.values),
    bars: [...g.querySelectorAll("rect")].map((r) => ({ value: Number(r.dataset.value), height: r.height.baseVal.value })),
  })));
  check(plotted.map((s) => s.name).join() === "teacher,student", `the plot has the two series (${plotted.map((s) => s.name)})`);
  const fromControls = await page.evaluate(async () => {
    const read = async (p) => {
      const n = await p.get("Con_laudbound");
      const out = [];
      for (let i = 0; i < n; i++) out.push(await p.call("GetLaud", { byRef: true, value: i }));
      return out;
    };
    return { teacher: await read(window.lesson.teacher), student: await read(window.lesson.mine) };
  });
  const top = Math.max(...plotted.flatMap((s) => s.values));
  const tallest = Math.max(...plotted.flatMap((s) => s.bars.map((b) => b.height)));
  for (const s of plotted) {
    const expected = fromControls[s.name] || [];
    check(expected.length > 0 && JSON.stringify(s.values) === JSON.stringify(expected),
          `the ${s.name} series holds GetLaud's ${expected.length} values`);
    check(s.values.some((v) => v > 0), `the ${s.name} series is not flat`);
    check(s.bars.length === s.values.length &&
          s.bars.every((b, i) => b.value === s.values[i] && Math.abs(b.height / tallest - b.value / top) < 1e-6),
          `the ${s.name} bars are drawn to those values`);
  }

  // ---- 4. Hand in: the file arrives byte for byte; then the student keeps a copy.
  await page.click("#handin-button");
  await page.waitForSelector('#handin-state[data-state="sent"]', { timeout: 15000 });
  await noDialog("after the hand-in");
  const target = /handed in as (\S+)$/.exec(await page.textContent("#handin-state"))?.[1];
  const arrived = target && path.join(lessonDir, "ftp", target);
  check(!!target && /^101_10_\d{8}_\d{6}\.wav$/.test(target), `the hand-in has the lesson's name (${target})`);
  check(!!arrived && fs.existsSync(arrived) && fs.readFileSync(arrived).equals(recording) && recording.length > 0,
        "the hand-in arrives byte-identical on the FTP server");
  await shot("6-handed-in");

  await page.click("#keep-button");
  await page.waitForSelector('#recording-state[data-state="kept"]', { timeout: 5000 });
  const kept = driveFile(drive, await page.textContent("#recording-state"));
  check(!!kept && fs.existsSync(kept) && fs.readFileSync(kept).equals(recording), "the kept copy is the recording");
  check(!fs.existsSync(recorded), "the recording itself is gone after keeping the copy");
  const errors = await page.evaluate(() => window.reportedErrors);
  check(errors.length === 0, `the page reported no failed call (${errors.join("; ")})`);
  await page.mouse.move(0, 0);
  await shot("lesson", true);

  // Server addresses from the page's own address are checked: anything but a host name or an
  // address is refused with a message, and the default server is used.
  const odd = new URL(lessonUrl);
  odd.searchParams.set("web", "127.0.0.1/x HTTP/1.0\r\nX-Odd: 1");
  await page.goto(odd.href);
  await page.waitForSelector('#teacher-state[data-state="ready"]', { timeout: 10000 });
  check(/^Ignoring web=/.test((await page.evaluate(() => window.reportedErrors)).join()),
        "an odd web server address is refused with a message");
  check((await page.evaluate(() => window.lesson.teacher.get("remotefile"))) === "http://127.0.0.1/zel/audios/101_10_ringin.wav",
        "the teacher's recording then comes from the default server");
} catch (e) {
  console.log("FAIL", e.stack || e);
  failures.push(String(e));
  if (page) {
    console.log("the page says:", await page.textContent("#messages").catch(() => "?"));
    await page.screenshot({ path: path.join(artifacts, "failed.png"), fullPage: true }).catch(() => {});
  }
} finally {
  await context?.close().catch(() => {});
  run.kill("SIGINT");
  const exit = await Promise.race([runExit, sleep(15000).then(() => null)]);
  check(exit && exit.code === 0, `run.sh stops with 0 on SIGINT (${JSON.stringify(exit)})`);
  if (!exit) run.kill("SIGKILL");
  check((await refused(80)) && (await refused(21)), "nothing listens on the web and FTP ports afterwards");
  if (failures.length) {
    // What the servers logged, for the failure's artefacts.
    fs.cpSync(path.join(lessonDir, "run"), path.join(artifacts, "run"), { recursive: true, force: true });
  }
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(failures.length ? `${failures.length} check(s) failed` : "all checks passed");
process.exit(failures.length ? 1 : 0);
