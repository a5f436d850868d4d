// The page side of the course host: creates controls by class id, gets and puts their
// properties, calls their methods, shows their faces and message boxes, and sends the
// student's input back to them. Served by the host next to the page; import it relatively:
//
//   import { connect, byRef } from "./bridge.js";
//   const course = await connect();
//   const player = await course.create("clsid:D959859E-485F-4C50-9B95-930FB66CB452", element);
//   await player.put("filename", "C:\\zel\\x.wav");
//   const status = await player.get("Status");
//   const fn = byRef("C:\\zel\\x.wav"); await player.call("fileload", fn); fn.value;
//
// Calls of one page run in the order they were made; each answers when the control's call
// ends. A run-time error rejects the promise with a ControlError (number, description).

export class ControlError extends Error {
  constructor(number, description) {
    super(`${description} (${number})`);
    this.number = number;
    this.description = description;
  }
}

// A by-reference argument: after the call its value is the callee's final value.
export function byRef(value) {
  return { byRef: true, value };
}

// The host's interface lives next to this script, wherever the page itself is.
const api = (op) => new URL(`api/${op}`, import.meta.url).href;

function toWire(v) {
  if (v && typeof v === "object" && v.byRef === true) return { byRef: true, value: toWire(v.value) };
  if (v === undefined) return { type: "Empty" };
  return v;
}

function fromWire(v) {
  if (!v) return undefined;
  return v.type === "Empty" ? undefined : v.value;
}

const ICONS = { critical: "\u26D4", exclamation: "\u26A0", question: "\u2753", information: "\u2139" };

class Course {
  constructor(session) {
    this.session = session;
    this.seq = 0;
    this.controls = new Map();
    this.earlyFaces = new Map();  // faces that arrived before their control's creation answered
    this.dialogQueue = [];
    this.events = new EventSource(`${api("events")}?session=${encodeURIComponent(session)}`);
    this.events.addEventListener("face", (e) => this.showFace(JSON.parse(e.data)));
    this.events.addEventListener("dialog", (e) => this.showDialog(JSON.parse(e.data)));
    this.events.addEventListener("dialog-answered", (e) => this.dropDialog(JSON.parse(e.data)));
    this.closed = false;
    window.addEventListener("pagehide", () => this.close());
  }

  async request(op, body) {
    const seq = ++this.seq;
    const res = await fetch(api(op), {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ ...body, session: this.session, seq }),
    });
    const answer = await res.json().catch(() => ({ message: res.statusText }));
    if (!res.ok) throw new ControlError(-res.status, answer.message || res.statusText);
    if (answer.error) {
      const err = new ControlError(answer.error.number, answer.error.description);
      err.args = answer.args;
      throw err;
    }
    return answer;
  }

  // Creates a control by class id ("clsid:...", "{...}") or program id; its face is shown
  // in `element` (an <object> element is replaced by the face).
  async create(classid, element) {
    const { id, face } = await this.request("create", { classid });
    const control = new Control(this, id);
    if (face) control.attachFace(element);
    this.controls.set(id, control);
    if (this.earlyFaces.has(id)) {
      control.showFace(this.earlyFaces.get(id));
      this.earlyFaces.delete(id);
    }
    return control;
  }

  // Creates a control for every <object classid="clsid:..."> of the page; answers them by
  // their element id.
  async createObjects(root = document) {
    const made = {};
    for (const el of root.querySelectorAll("object[classid]")) {
      made[el.id || el.getAttribute("classid")] = await this.create(el.getAttribute("classid"), el);
    }
    return made;
  }

  showFace(f) {
    const control = this.controls.get(f.id);
    if (control) control.showFace(f);
    else this.earlyFaces.set(f.id, f);
  }

  showDialog(d) {
    if (d.answered) return;
    this.dialogQueue.push(d);
    if (this.dialogQueue.length === 1) this.openDialog();
  }

  openDialog() {
    const d = this.dialogQueue[0];
    if (!d) return;
    let box = document.getElementById("course-dialog");
    if (!box) {
      box = document.createElement("dialog");
      box.id = "course-dialog";
      box.innerHTML = `<div class="course-dialog-title"></div>
        <div class="course-dialog-body"><span class="course-dialog-icon"></span>
        <span class="course-dialog-text"></span></div>
        <form method="dialog"><button class="course-dialog-ok" value="1">OK</button></form>`;
      box.addEventListener("cancel", (e) => e.preventDefault());  // Escape does not answer
      document.body.appendChild(box);
    }
    box.dataset.dialog = d.dialog;
    box.dataset.icon = d.icon;
    box.querySelector(".course-dialog-title").textContent = d.title || document.title;
    box.querySelector(".course-dialog-icon").textContent = ICONS[d.icon] || "";
    box.querySelector(".course-dialog-text").textContent = d.text;
    box.onclose = () => {
      this.dialogQueue.shift();
      fetch(api("answer"), {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ session: this.session, dialog: d.dialog, button: 1 }),
      });
      this.openDialog();
    };
    box.showModal();
  }

  dropDialog(d) {
    const box = document.getElementById("course-dialog");
    if (box && box.open && Number(box.dataset.dialog) === d.dialog) {
      box.onclose = () => {
        this.dialogQueue.shift();
        this.openDialog();
      };
      box.close();
    } else {
      this.dialogQueue = this.dialogQueue.filter((q) => q.dialog !== d.dialog);
    }
  }

  close() {
    if (this.closed) return;
    this.closed = true;
    this.events.close();
    navigator.sendBeacon(api("close"), JSON.stringify({ session: this.session }));
  }
}

class Control {
  constructor(course, id) {
    this.course = course;
    this.id = id;
    this.face = null;
  }

  async get(name) {
    return fromWire((await this.course.request("get", { id: this.id, name })).value);
  }

  async put(name, value) {
    await this.course.request("put", { id: this.id, name, value: toWire(value) });
  }

  async call(name, ...args) {
    const answer = await this.course.request("call", { id: this.id, name, args: args.map(toWire) });
    args.forEach((a, i) => {
      if (a && typeof a === "object" && a.byRef === true) a.value = fromWire(answer.args[i]);
    });
    return fromWire(answer.value);
  }

  // Student input as the control's own events (see docs/headless.md).
  event(ev) {
    return this.course.request("event", { id: this.id, event: ev });
  }

  attachFace(element) {
    const img = document.createElement("img");
    img.className = "course-face";
    img.tabIndex = 0;
    img.draggable = false;
    img.alt = "";
    if (element && element.id) img.id = element.id;
    if (element && element.tagName === "OBJECT") element.replaceWith(img);
    else if (element) element.appendChild(img);
    const at = (e) => {
      const r = img.getBoundingClientRect();
      const sx = img.naturalWidth ? img.naturalWidth / r.width : 1;
      const sy = img.naturalHeight ? img.naturalHeight / r.height : 1;
      return { x: (e.clientX - r.left) * sx, y: (e.clientY - r.top) * sy, button: e.button === 2 ? 2 : 1,
               shift: (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) };
    };
    img.addEventListener("pointerdown", (e) => {
      img.focus();
      e.preventDefault();
      this.event({ type: "pointerdown", ...at(e) }).catch(() => {});
    });
    img.addEventListener("pointerup", (e) => this.event({ type: "pointerup", ...at(e) }).catch(() => {}));
    // The focus leaving the control for the page.
    img.addEventListener("blur", () => this.event({ type: "focus", child: "" }).catch(() => {}));
    this.face = img;
  }

  showFace(f) {
    if (!this.face) return;
    this.face.src = `data:image/png;base64,${f.png}`;
    this.face.width = f.width;
    this.face.height = f.height;
    this.face.dataset.version = f.version;
    // A child took the focus (e.g. the strip when playback starts): the page's focus follows,
    // so that clicking elsewhere later takes it away again.
    if (f.focused && document.activeElement !== this.face) this.face.focus({ preventScroll: true });
  }
}

// Opens the page's session. A second page while one is open is refused; a page that has just
// been reloaded waits briefly for its old self to let go.
export async function connect({ dialogs = "wait", patienceMs = 3000 } = {}) {
  const until = Date.now() + patienceMs;
  for (;;) {
    const res = await fetch(api("session"), {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ dialogs }),
    });
    const answer = await res.json().catch(() => ({ message: res.statusText }));
    if (res.ok) return new Course(answer.session);
    if (res.status !== 409 || Date.now() >= until) {
      throw new ControlError(-res.status, answer.message || res.statusText);
    }
    await new Promise((r) => setTimeout(r, 250));
  }
}
