// Course 101, lesson 10: listen, record, compare, hand in.
//
// A model for course pages. The controls do the work; this script only wires the page's
// buttons to their members and shows what they report:
//   1. the teacher's player: `remotefile` + `getfile` (download, then bars), `playit`,
//      `pause`, `stopit`, `setspeed`; a click on the bars sets the start (the control's own);
//   2. the recorder: its own Start, Pause and Stop buttons; the page reads `status` and `sFile`;
//   3. a second player opens `sFile`; both players' `GetLaud` values are plotted as they are;
//   4. `Upload` of `sFile` to the course's FTP server, then the recorder's `saveas` or
//      `delete_temp`.
// The course's servers come from the address: ?web=<address>&ftp=<address> (both default to
// 127.0.0.1).
import { connect, byRef, ControlError } from "../../bridge.js";

// ---- What a course author changes ---------------------------------------------------------
const LESSON = "101_10"; // course 101, lesson 10: hand-ins are named 101_10_<time>.wav
const TEACHER_PATH = "/zel/audios/101_10_ringin.wav"; // on the course's web server (port 80)

// ---- The servers --------------------------------------------------------------------------
// Only a plain host name or IPv4 address is taken from the address bar: the value goes into
// a URL and an FTP login.
function serverParam(name) {
  const value = new URLSearchParams(location.search).get(name);
  if (value === null || value === "") return "127.0.0.1";
  if (/^[A-Za-z0-9]([A-Za-z0-9.-]{0,252})$/.test(value)) return value;
  say(`Ignoring ${name}=${value}: not a host name or address; using 127.0.0.1.`, "error");
  return "127.0.0.1";
}

// ---- Messages for the student --------------------------------------------------------------
const messages = document.getElementById("messages");
function say(text, kind = "info") {
  const line = document.createElement("span");
  line.className = kind;
  line.textContent = text;
  if (messages.dataset.started !== "yes") {
    messages.textContent = "";
    messages.dataset.started = "yes";
  }
  messages.append(line);
  while (messages.childElementCount > 4) messages.firstElementChild.remove();
}

// Runs one action of the page; a failed call of a control is shown, not thrown away.
async function attempt(what, action) {
  try {
    return await action();
  } catch (e) {
    say(`${what} failed: ${e.description ?? e.message}${e.number !== undefined ? ` (${e.number})` : ""}`, "error");
    return undefined;
  }
}

function setState(id, state, text) {
  const out = document.getElementById(id);
  out.dataset.state = state;
  out.textContent = text;
}

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// A time stamp for file names: YYYYMMDD_HHMMSS in local time.
function stamp() {
  const d = new Date();
  const two = (n) => String(n).padStart(2, "0");
  return `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}_${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}`;
}

// ---- Start ---------------------------------------------------------------------------------
const WEB = serverParam("web");
const FTP = serverParam("ftp");

let course;
try {
  course = await connect();
} catch (e) {
  say(`The lesson cannot start: ${e.description ?? e.message}`, "error");
  throw e;
}
// Every <object classid=...> of the page becomes its control (the faces replace them).
const { teacher, recorder, mine } = await course.createObjects();
window.lesson = { course, teacher, recorder, mine }; // for trying things in the console
teacher.face.alt = "The teacher's recording";
recorder.face.alt = "The recorder";
mine.face.alt = "Your recording";
say("Fetching the teacher's recording…");

for (const player of [teacher, mine]) {
  await player.put("ftp_url", `ftp://${FTP}`);
  await player.put("ftp_remotehost", FTP);
}

// Two players on one page share the sound they play: the one opened last. Before playing,
// a player that is not the last opened opens its file again (which also resets its speed).
let opened = null;
const speed = document.getElementById("speed");
async function useSpeed(player) {
  // `setspeed` takes a Double by reference; 1 and 2 would otherwise travel as integers.
  await player.call("setspeed", byRef({ type: "Double", value: Number(speed.value) }));
}
async function ensureOpened(player) {
  if (opened === player) return;
  await player.call("openit");
  opened = player;
  await useSpeed(player);
}

// ---- Step 1: the teacher's recording -------------------------------------------------------
// `getfile` downloads into the player's folder and opens the file when it is complete; the
// drawing of the bars fills the loudness table, so `Con_laudbound` tells the page it is there.
async function fetchTeacher() {
  await teacher.put("remotefile", `http://${WEB}${TEACHER_PATH}`);
  await teacher.call("getfile");
  for (;;) {
    const values = await teacher.get("Con_laudbound");
    if (values !== undefined && values !== null) break;
    await pause(200);
  }
  opened = teacher;
  await useSpeed(teacher);
  setState("teacher-state", "ready", "stopped");
  say("The teacher's recording is ready: press Play.");
  for (const el of document.querySelectorAll('[data-player="teacher"] button, #speed')) el.disabled = false;
}

const players = { teacher, mine };
const actions = {
  play: async (player) => {
    await ensureOpened(player);
    await player.call("playit");
  },
  pause: (player) => player.call("pause"),
  stop: (player) => player.call("stopit"),
};

for (const button of document.querySelectorAll(".transport button")) {
  const player = players[button.closest(".transport").dataset.player];
  const action = button.dataset.action;
  // The player stops when its strip loses the focus to the page (the control's own rule), so
  // these buttons do not take the focus: Pause and Stop then act on a running playback.
  button.addEventListener("mousedown", (e) => e.preventDefault());
  button.addEventListener("click", () => attempt(action, () => actions[action](player)));
}

speed.addEventListener("change", () => attempt("Speed", () => useSpeed(opened ?? teacher)));

// Keyboard: Space plays or pauses, Escape or S stops; the player whose strip has the focus,
// else the teacher's. Keys typed into a form field or on a button are left to it.
document.addEventListener("keydown", (e) => {
  if (e.repeat || e.ctrlKey || e.altKey || e.metaKey) return;
  if (e.target instanceof Element && e.target.closest("input, select, textarea, button, dialog, [contenteditable]")) return;
  const player = mine.face && document.activeElement === mine.face ? mine : teacher;
  if (document.getElementById("teacher-state").dataset.state !== "ready") return;
  if (e.key === " ") {
    e.preventDefault();
    attempt("Play", async () => ((await player.get("Status")) === 1 ? actions.pause(player) : actions.play(player)));
  } else if (e.key === "Escape" || e.key === "s" || e.key === "S") {
    e.preventDefault();
    attempt("Stop", () => actions.stop(player));
  }
});

// ---- Step 2: the recorder ------------------------------------------------------------------
// The student uses the recorder's own buttons; the page watches `status` (refreshed by
// `getstatus`) and, once a recording has ended, its file `sFile`.
const keep = document.getElementById("keep-button");
const discard = document.getElementById("discard-button");
let recording = null; // the finished recording's path
let wasRecording = false;
const STATES = ["stopped", "playing", "paused"];

async function watch() {
  if (document.getElementById("teacher-state").dataset.state === "ready") {
    setState("teacher-state", "ready", STATES[await teacher.get("Status")] ?? "?");
  }
  await recorder.call("getstatus");
  const status = await recorder.get("status");
  if (status === 1 || status === 2) {
    wasRecording = true;
    setState("recording-state", status === 1 ? "recording" : "paused", status === 1 ? "recording…" : "paused");
  } else if (status === 0 && wasRecording) {
    wasRecording = false;
    recording = await recorder.get("sFile");
    setState("recording-state", "done", recording);
    say("Your recording is made: compare it, or hand it in.");
    document.getElementById("compare-button").disabled = false;
    document.getElementById("handin-button").disabled = false;
    keep.hidden = discard.hidden = true;
    setState("handin-state", "none", "not yet");
  }
}
(async () => {
  for (;;) {
    try {
      await watch();
    } catch (e) {
      say(`Watching the controls failed: ${e.description ?? e.message}`, "error");
      if (!(e instanceof ControlError) || e.number < 0) return; // the host or the session is gone
    }
    await pause(300);
  }
})();

// ---- Step 3: compare -----------------------------------------------------------------------
// A player's loudness profile: `GetLaud(i)` for i = 0 .. `Con_laudbound` - 1, as the control
// computed it when it drew the file.
async function profile(player) {
  const count = Number((await player.get("Con_laudbound")) ?? 0);
  return Promise.all(Array.from({ length: count }, (_, i) => player.call("GetLaud", byRef(i))));
}

const SVG = "http://www.w3.org/2000/svg";
function svg(tag, attributes, parent) {
  const el = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(attributes)) el.setAttribute(k, v);
  parent.append(el);
  return el;
}

// Two panels side by side on one scale; each bar is one value, the values are kept on the
// series (data-values) and on each bar (data-value).
function plot(series) {
  const chart = document.getElementById("profiles");
  chart.replaceChildren();
  const top = Math.max(1e-9, ...series.flatMap((s) => s.values));
  const panelWidth = 300, height = 160, gap = 40, base = 180;
  series.forEach((s, k) => {
    const x0 = k * (panelWidth + gap);
    const g = svg("g", { class: `series ${s.name}`, "data-series": s.name, "data-values": JSON.stringify(s.values) }, chart);
    svg("text", { x: x0, y: 14, class: "label" }, g).textContent = s.label;
    svg("line", { x1: x0, y1: base, x2: x0 + panelWidth, y2: base, class: "axis" }, g);
    const w = panelWidth / Math.max(1, s.values.length);
    s.values.forEach((v, i) => {
      const h = (v / top) * height;
      svg("rect", { x: x0 + i * w, y: base - h, width: Math.max(1, w - 1), height: h, "data-value": v }, g);
    });
  });
}

document.getElementById("compare-button").addEventListener("click", () =>
  attempt("Compare", async () => {
    await mine.put("filename", recording);
    opened = null;
    await ensureOpened(mine);
    const [t, s] = await Promise.all([profile(teacher), profile(mine)]);
    plot([
      { name: "teacher", label: "Teacher", values: t },
      { name: "student", label: "You", values: s },
    ]);
    for (const el of document.querySelectorAll('[data-player="mine"] button')) el.disabled = false;
    document.getElementById("profiles").dataset.state = "drawn";
    say("Compare the two profiles; play yours with Play mine.");
  }),
);

// ---- Step 4: hand in -----------------------------------------------------------------------
// `Upload` waits until the transfer has ended. Then the student keeps a copy (`saveas` moves
// the recording to a name of the lesson) or discards it (`delete_temp`).
document.getElementById("handin-button").addEventListener("click", (e) =>
  attempt("Hand-in", async () => {
    e.target.disabled = true;
    const target = `${LESSON}_${stamp()}.wav`;
    setState("handin-state", "sending", `sending ${target}…`);
    await teacher.call("Upload", byRef(recording), byRef(target));
    setState("handin-state", "sent", `handed in as ${target}`);
    say(`Handed in as ${target}. Keep a copy, or discard it.`);
    keep.hidden = discard.hidden = false;
  }).finally(() => {
    if (document.getElementById("handin-state").dataset.state !== "sent") e.target.disabled = false;
  }),
);

function finished(state, text) {
  keep.hidden = discard.hidden = true;
  document.getElementById("compare-button").disabled = true;
  setState("recording-state", state, text);
}

keep.addEventListener("click", () =>
  attempt("Keep", async () => {
    const folder = await recorder.get("FolderStudent");
    const copy = `${folder}${LESSON}_${stamp()}.wav`;
    await recorder.call("saveas", byRef(copy));
    // `saveas` reports nothing: the player's `checkfilesize` tells whether the copy is there.
    if ((await teacher.call("checkfilesize", copy)) > 0) {
      finished("kept", copy);
      say(`Your recording is kept as ${copy}.`);
    } else {
      say(`Your recording could not be kept as ${copy}.`, "error");
    }
  }),
);

discard.addEventListener("click", () =>
  attempt("Discard", async () => {
    await recorder.call("delete_temp", byRef(recording));
    finished("discarded", "discarded");
    say("Your recording was discarded.");
  }),
);

await attempt("Fetching the teacher's recording", fetchTeacher);
