// Chat ingest and render benchmark in Chromium, run by hand:
//   node bench/page/chat-bench.mjs [rounds]
// Prints each figure beside a naive baseline measured in the same page and run:
// the same rows as plain text through textContent. Every figure is given as wall
// time inside the page and as CPU time of the page's main thread (DevTools'
// ThreadTime), which other programs competing for the processor barely move.
// First, in this process, the formatter alone on the same lines, beside the
// previous multi-pass formatter kept in previous-formatter.mjs.
import { readFile } from "node:fs/promises";
import {
  preparePage,
  startServer,
  launchBrowser,
  openChat,
  emit,
} from "../../ui/testing/page-harness.js";
import { DEMO_LINES, demoUsers } from "../../ui/testing/demo-scenario.js";
import { formatIrcText } from "../../ui/src/ground/text/irc-format.js";
import { compileEmoteSet } from "../../ui/src/ground/text/emote-set.js";
import { knownNames } from "../../ui/src/ground/text/mentions.js";
import { getNickColor } from "../../ui/src/model/nick-color.js";
import { findMentions } from "../../ui/src/ground/text/mention-match.js";
import { createPreviousFormatter } from "./previous-formatter.mjs";

const rounds = Number(process.argv[2] ?? 7);
const INGEST_LINES = 10_000;
const RENDER_ROWS = 1000;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// Lines as the core sends them: colours, links, emote codes, mentions of listed nicks.
function lines(channel, count, start) {
  return Array.from({ length: count }, (_, i) => {
    const [nick, text] = DEMO_LINES[i % DEMO_LINES.length];
    const payload = {
      connection_id: 1,
      channel,
      nick,
      text: `${text} @Anna ${i}`,
      time: "20:15",
      type: "normal",
    };
    return [
      "irc-message",
      { ...payload, ts: start + i * 1000, msgid: `${channel}-${start}-${i}` },
    ];
  });
}

// Runs fn in the page; returns {wall, cpu} in milliseconds.
async function measure(page, cdp, fn, arg) {
  const threadTime = async () =>
    (await cdp.send("Performance.getMetrics")).metrics.find(
      (m) => m.name === "ThreadTime",
    ).value;
  const before = await threadTime();
  const wall = await page.evaluate(fn, arg);
  const cpu = ((await threadTime()) - before) * 1000;
  return { wall, cpu };
}

function ingestEvents() {
  const t0 = performance.now();
  window.__emit(window.__batch);
  return performance.now() - t0;
}

function ingestBaseline() {
  const kept = [];
  const t0 = performance.now();
  for (const [, p] of window.__batch) {
    const row = document.createElement("div");
    row.textContent = `${p.time} ${p.nick}: ${p.text}`;
    kept.push(row);
  }
  window.__keep = kept;
  return performance.now() - t0;
}

function renderTab(target) {
  const tab = document.querySelector(`#channelList [data-target="${target}"]`);
  const view = document.getElementById("chatContainer");
  const t0 = performance.now();
  tab.click();
  void view.scrollHeight; // style and layout included
  return performance.now() - t0;
}

function renderBaseline() {
  const view = document.getElementById("chatContainer");
  const t0 = performance.now();
  const fragment = document.createDocumentFragment();
  for (const text of window.__texts) {
    const row = document.createElement("div");
    row.textContent = text;
    fragment.append(row);
  }
  view.append(fragment);
  view.scrollTop = view.scrollHeight;
  void view.scrollHeight;
  return performance.now() - t0;
}

// Both renders start from an empty view, so neither pays for removing the other's rows.
function emptyView() {
  const view = document.getElementById("chatContainer");
  window.__texts ??= [];
  if (view.querySelector(".chat-msg"))
    window.__texts = [...view.children].map((row) => row.textContent);
  view.textContent = "";
  void view.scrollHeight;
}

// The formatter alone: a row's body (colours, links, emotes, mentions) for each
// line, against the previous formatter on the same lines, alternating rounds.
async function formatterFigures() {
  const catalogue = JSON.parse(
    await readFile(new URL("../../ui/emotes.json", import.meta.url), "utf8"),
  );
  const names = knownNames([...demoUsers(), { nick: "Ich" }], "Ich");
  const context = {
    emotes: compileEmoteSet(catalogue.emotes, "emote://localhost/"),
    names,
    ownNick: "Ich",
    nickColor: getNickColor,
  };
  const previous = createPreviousFormatter({
    map: catalogue.emotes,
    baseUrl: "emote://localhost/",
    names,
    ownNick: "Ich",
    nickColor: getNickColor,
  });
  const texts = lines("#format", INGEST_LINES, 0).map(([, p]) => p.text);
  const settings = { ircColors: true, emotesEnabled: true };
  const current = (text) => formatIrcText(text, settings, context);
  const old = (text) => previous(text, settings);
  const mismatched = texts.filter((text) => current(text) !== old(text)).length;
  const time = (format) => {
    let size = 0;
    const t0 = performance.now();
    for (const text of texts) size += format(text).length;
    const ms = performance.now() - t0;
    if (size === 0) throw new Error("nothing formatted");
    return ms;
  };
  const now = [];
  const before = [];
  for (let r = 0; r < rounds + 2; r += 1) {
    now.push(time(current));
    before.push(time(old));
  }
  // The first two rounds warm the compiler up and are not counted.
  return {
    now: median(now.slice(2)),
    before: median(before.slice(2)),
    mismatched,
  };
}

// A hostile line of 16 000 near-mentions: the scan must stay linear. Baseline: a
// line of the same length with nothing that looks like a mention.
function mentionScanFigures() {
  const names = knownNames([...demoUsers(), { nick: "anna" }], "Ich");
  const hostile = `${"@x ".repeat(16000)}@anna`;
  const plain = `${"xx ".repeat(16000)}@anna`;
  const time = (text) => {
    const t0 = performance.now();
    if (findMentions(text, names, true).length !== 1)
      throw new Error("mention not found");
    return performance.now() - t0;
  };
  const hostileMs = [];
  const plainMs = [];
  for (let r = 0; r < rounds + 2; r += 1) {
    hostileMs.push(time(hostile));
    plainMs.push(time(plain));
  }
  return {
    hostile: median(hostileMs.slice(2)),
    plain: median(plainMs.slice(2)),
  };
}

// A flood into the tab on screen, as the window's bridge hands it over: batches
// of JSON text, each parsed and delivered at once, with a turn of the event loop
// between them; the time until the last line is on screen, and the longest
// delivery (what input waits for at most). Baseline: the same batches as plain
// text rows in a view capped at the same 1000 rows.
async function floodIntoView({ batches, plain }) {
  const view = document.getElementById("chatContainer");
  const yieldTurn = () => new Promise((resolve) => setTimeout(resolve, 0));
  const t0 = performance.now();
  let longest = 0;
  for (const text of batches) {
    const a = performance.now();
    const events = JSON.parse(text);
    if (plain) {
      const fragment = document.createDocumentFragment();
      for (const [, p] of events) {
        const row = document.createElement("div");
        row.className = "msg-text";
        row.textContent = p.text;
        fragment.append(row);
      }
      view.append(fragment);
      while (view.childElementCount > 1000) view.firstElementChild.remove();
      view.scrollTop = view.scrollHeight;
    } else {
      window.__emit(events);
    }
    longest = Math.max(longest, performance.now() - a);
    await yieldTurn();
  }
  for (;;) {
    const texts = view.querySelectorAll(".msg-text");
    const last = texts[texts.length - 1];
    if (last?.textContent === "ENDE-DER-FLUT") break;
    await new Promise((resolve) => setTimeout(resolve, 2));
  }
  void view.scrollHeight;
  return { wall: performance.now() - t0, longest };
}

function floodBatches(channel, lines, perBatch) {
  const batches = [];
  for (let start = 0; start < lines; start += perBatch) {
    const events = Array.from(
      { length: Math.min(perBatch, lines - start) },
      (_, k) => {
        const i = start + k;
        const [nick, text] = DEMO_LINES[i % DEMO_LINES.length];
        const last = i === lines - 1;
        return [
          "irc-message",
          {
            connection_id: 1,
            channel,
            nick,
            text: last ? "ENDE-DER-FLUT" : `${text} ${i}`,
            time: "20:15",
            type: "normal",
          },
        ];
      },
    );
    batches.push(JSON.stringify(events));
  }
  return batches;
}

const perSecond = (count, ms) =>
  `${Math.round((count * 1000) / ms).toLocaleString("en-US")} lines/s`;

const formatter = await formatterFigures();
console.log(
  `[node] formatter, ${INGEST_LINES} row bodies: ${perSecond(INGEST_LINES, formatter.now)}   previous multi-pass formatter: ${perSecond(INGEST_LINES, formatter.before)}   ratio ${(formatter.now / formatter.before).toFixed(2)}; ${formatter.mismatched} rows differ`,
);

const scan = mentionScanFigures();
console.log(
  `[node] mention scan of a 48 KB line: 16000 near-mentions ${scan.hostile.toFixed(2)} ms   same length without: ${scan.plain.toFixed(2)} ms   ratio ${(scan.hostile / scan.plain).toFixed(2)}`,
);

const built = await preparePage();
const server = await startServer(built.dir);
const browser = await launchBrowser();
try {
  const catalogue = await (await fetch(`${server.url}emotes.json`)).json();
  const page = await openChat(browser.context, server.url, {
    responses: {
      load_emotes: {
        value: { ...catalogue, base_url: `${server.url}emotes-demo/` },
      },
    },
  });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  await page.waitForTimeout(300);
  await emit(
    page,
    [
      "irc-status",
      {
        connection_id: 1,
        connected: true,
        connecting: false,
        nick: "Ich",
        host: "bench",
      },
    ],
    ...["#a", "#b"].map((channel) => [
      "irc-names",
      { connection_id: 1, channel, users: demoUsers() },
    ]),
  );

  // Ingest: events into a background tab through the bridge, filter and store.
  // The batch is parsed beforehand, as the shell hands the page one JSON text.
  const ingest = [];
  const ingestBase = [];
  for (let r = 0; r < rounds; r += 1) {
    const text = JSON.stringify(
      lines(`#ingest${r}`, INGEST_LINES, Date.now() - 3_600_000),
    );
    await page.evaluate((t) => {
      window.__batch = JSON.parse(t);
    }, text);
    ingest.push(await measure(page, cdp, ingestEvents));
    ingestBase.push(await measure(page, cdp, ingestBaseline));
  }

  // Full render: switching between two tabs of 1000 formatted rows each.
  const start = Date.now() - 7_200_000;
  await emit(
    page,
    ...lines("#a", RENDER_ROWS, start),
    ...lines("#b", RENDER_ROWS, start),
  );
  const render = [];
  const renderBase = [];
  let shown = null;
  for (let r = 0; r < rounds; r += 1) {
    await page.evaluate(emptyView);
    render.push(await measure(page, cdp, renderTab, r % 2 ? "#a" : "#b"));
    shown ??= await page.evaluate(() => ({
      rows: document.querySelectorAll("#chatContainer .chat-msg").length,
      emotes: document.querySelectorAll("#chatContainer .chat-emote").length,
      mentions: document.querySelectorAll("#chatContainer .msg-mention").length,
    }));
    await page.evaluate(emptyView);
    renderBase.push(await measure(page, cdp, renderBaseline));
  }

  const figure = (runs, kind) => median(runs.map((m) => m[kind]));
  const us = (ms) => `${((ms * 1000) / INGEST_LINES).toFixed(2)} µs/line`;
  console.log(
    `rounds: ${rounds} (medians); a render shows ${shown.rows} rows, ${shown.emotes} emotes, ${shown.mentions} mentions`,
  );
  for (const kind of ["wall", "cpu"]) {
    const i = figure(ingest, kind);
    const ib = figure(ingestBase, kind);
    const f = figure(render, kind);
    const fb = figure(renderBase, kind);
    console.log(
      `[${kind}] ingest into a background tab: ${us(i)}, ${perSecond(INGEST_LINES, i)}   baseline: ${us(ib)}, ${perSecond(INGEST_LINES, ib)}   ratio ${(i / ib).toFixed(2)} (target ≤ 2)`,
    );
    console.log(
      `[${kind}] full render of ${RENDER_ROWS} rows: ${f.toFixed(1)} ms, ${perSecond(RENDER_ROWS, f)}   baseline: ${fb.toFixed(1)} ms, ${perSecond(RENDER_ROWS, fb)}   ratio ${(f / fb).toFixed(2)} (target ≤ 3); ${(f / (RENDER_ROWS / 100)).toFixed(2)} ms per 100 rows (target < 16.7)`,
    );
  }
  // A flood into the tab on screen, beside plain rows under the same cap.
  const FLOOD_LINES = 100_000;
  const FLOOD_BATCH = 10_000;
  await emit(page, [
    "irc-names",
    { connection_id: 1, channel: "#flut", users: demoUsers() },
  ]);
  await emit(page, ...lines("#flut", 1, Date.now()));
  await page.evaluate(() =>
    document.querySelector('#channelList [data-target="#flut"]').click(),
  );
  const batches = floodBatches("#flut", FLOOD_LINES, FLOOD_BATCH);
  const flood = await page.evaluate(floodIntoView, { batches, plain: false });
  await page.evaluate(emptyView);
  const floodBase = await page.evaluate(floodIntoView, {
    batches,
    plain: true,
  });
  console.log(
    `[wall] flood of ${FLOOD_LINES} lines into the tab on screen (batches of ${FLOOD_BATCH}): ${perSecond(FLOOD_LINES, flood.wall)}, longest delivery ${flood.longest.toFixed(0)} ms   baseline: ${perSecond(FLOOD_LINES, floodBase.wall)}, longest ${floodBase.longest.toFixed(0)} ms   ratio ${(flood.wall / floodBase.wall).toFixed(2)}`,
  );
  if (page.errors.length) console.log("page errors:", page.errors.map(String));
} finally {
  await browser.close();
  await server.close();
  await built.cleanup();
}
